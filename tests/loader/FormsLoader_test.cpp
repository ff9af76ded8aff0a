// forms.xml: form keys, component keys, value rules, nesting, tab order and bad files.
#include "loader/FormsLoader.h"
#include "app/TfrmMainVorn.h"
#include "controls/TAForm.h"
#include "loader/Anchors.h"
#include "loader/FormValue.h"
#include "settings/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh main window and scripted dialogs. ResetPlayerState runs on both sides of
// the test, so forms built by one test are not found by form() in the next.
class FormsLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is reset before any window is made, so the test starts from the same cleared
        // state whatever ran before it.
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        main = std::make_unique<TfrmMainVorn>();
    }
    void TearDown() override
    {
        // The main window is destroyed before the shared state is reset, which is the reverse of
        // the order SetUp builds them in.
        main.reset();
        ResetPlayerState();
    }
    // Loads a forms.xml text; returns the error text (empty on success).
    QString load(const QByteArray &xml)
    {
        // Every call rewrites the same forms.xml, so a second load in one test replaces the first
        // file. project.path() is joined to the file name with no separator, so it has to end with
        // one already.
        project.write(QStringLiteral("forms.xml"), xml);
        QString error;
        // The return value is ignored: callers judge success only by whether the error text is
        // empty.
        LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error);
        return error;
    }
    // This is a linear search of TAForm::allForms() by object name. The first match wins, and
    // nullptr means no form of that name was built; the tests rely on that to check that a form is
    // absent.
    TAForm *form(const QString &name) const
    {
        for (TAForm *f : TAForm::allForms())
            if (f->objectName() == name)
                return f;
        return nullptr;
    }
    // It returns nullptr when the form is missing, or when no child of that name and type exists.
    // findChild searches recursively, so a nested control such as chk inside grp inside pnl is
    // found by its name alone.
    template<class T = QWidget> T *control(const QString &formName, const QString &name) const
    {
        TAForm *f = form(formName);
        return f ? f->findChild<T *>(name) : nullptr;
    }

    ScriptedDialogs *dialogs = nullptr;
    TestProject project;
    std::unique_ptr<TfrmMainVorn> main;
};

// For toInteger, "$FFFFFFFF" wraps to -1 as a 32-bit value and "-$10" gives -16. Text out of int
// range ("99999999999"), a fraction, a bare "$" or empty text all give the default.
TEST(FormValueRules, ConversionsFallBackToDefaults)
{
    using namespace FormValue;
    struct IntCase {
        const char *text;
        int def;
        int expected;
    } ints[] = {
        {"12", 0, 12}, {"-7", 0, -7}, {"+3", 0, 3},  {"$FF", 0, 255},       {"$FFFFFFFF", 0, -1}, {"-$10", 0, -16},
        {"", 5, 5},    {"abc", 5, 5}, {"1.5", 5, 5}, {"99999999999", 5, 5}, {"$", 5, 5},
    };
    for (const auto &c : ints)
        EXPECT_EQ(toInteger(QString::fromLatin1(c.text), c.def), c.expected) << c.text;
    struct BoolCase {
        const char *text;
        bool def;
        bool expected;
    } bools[] = {
        {"1", false, true},    {"0", true, false},     {"true", false, true},
        {"TRUE", false, true}, {"False", true, false}, {"yes", true, true},
        {"yes", false, false}, {"", true, true},       {"-2", false, true},
    };
    for (const auto &c : bools)
        EXPECT_EQ(toBoolean(QString::fromLatin1(c.text), c.def), c.expected) << c.text;
    // exactTrue matches only "True" in that exact case. toEnum is case-sensitive too, so
    // "podesigned" misses and returns the default 4.
    EXPECT_TRUE(exactTrue(QStringLiteral("True")));
    EXPECT_FALSE(exactTrue(QStringLiteral("true")));
    EXPECT_EQ(toEnum(QStringLiteral("poDesigned"), {{"poDesigned", 0}, {"poScreenCenter", 4}}, 4), 0);
    EXPECT_EQ(toEnum(QStringLiteral("podesigned"), {{"poDesigned", 0}, {"poScreenCenter", 4}}, 4), 4);

    // Each name's bit is set by its position in the list: biSystemMenu 1, biMinimize 2, biMaximize
    // 4, biHelp 8. Empty text uses the default, 1+2 = 3. Names match case-insensitively with
    // spaces allowed (1+8 = 9). Space-separated names without brackets also work (2+4 = 6). A
    // missing closing bracket still gives 8, but one unknown name makes the whole set 0.
    const QStringList icons = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
    const QString def = QStringLiteral("[biSystemMenu,biMinimize]");
    struct SetCase {
        const char *text;
        unsigned expected;
    } sets[] = {
        {"", 3},
        {"[]", 0},
        {"[biMaximize]", 4},
        {" [ bisystemmenu , BIHELP ]", 9},
        {"biMinimize biMaximize", 6},
        {"[biSystemMenu,biBogus]", 0},
        {"[biHelp", 8},
    };
    for (const auto &c : sets)
        EXPECT_EQ(toSet(QString::fromLatin1(c.text), icons, def), c.expected) << c.text;
}

TEST_F(FormsLoaderTest, FormKeysAndDefaults)
{
    ASSERT_EQ(load("<main>"
                   "<frmMain Caption='Main' Width='500' Height='300' ScriptEnabled='1'"
                   "  Directives='{$MySQL disable_connectdialog}' dbOnShow='MainShow' AlphaBlend='True' "
                   "AlphaBlendValue='128'/>"
                   "<frmPlain/>"
                   "<frmSized Sizeable='True' BorderStyle='bsDialog' Directives='{$MySQL disable_connectdialog}'/>"
                   "<frmTool BorderStyle='bsSizeToolWin' BorderIcons='[]' MinimizeToTray='1' Position='poDesigned'/>"
                   "</main>"),
              QString());
    // The first child of main is applied to the existing main window rather than to a new form, so
    // the window takes that element's name.
    EXPECT_EQ(main->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Main"));
    EXPECT_EQ(main->clientSize(), QSize(500, 300));
    EXPECT_TRUE(main->context()->ScriptEnabled);
    EXPECT_TRUE(main->context()->ConnectDialogDisabled);
    EXPECT_EQ(main->dbOnShow, QStringLiteral("MainShow"));
    // An AlphaBlendValue of 128 becomes an opacity of 128/255, about 0.502.
    EXPECT_NEAR(main->windowOpacity(), 128 / 255.0, 0.01);
    EXPECT_TRUE(main->Scaled); // the main form scales by default

    // A form with no keys is created hidden at 640x480 with Position 4, which is the
    // poScreenCenter value in the enum test above.
    TAForm *plain = form(QStringLiteral("frmPlain"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(plain->clientSize(), QSize(640, 480));
    EXPECT_EQ(plain->Position, 4);
    EXPECT_FALSE(plain->Scaled);
    EXPECT_EQ(plain->property("BorderStyle").toInt(), 1);   // bsSingle
    EXPECT_EQ(plain->property("BorderIcons").toUInt(), 3u); // system menu and minimise
    // Equal minimum and maximum sizes keep the user from resizing the form.
    EXPECT_EQ(plain->minimumSize(), plain->maximumSize());  // a single border is not sizeable
    EXPECT_TRUE(plain->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(plain->windowFlags() & Qt::WindowMaximizeButtonHint);

    TAForm *sized = form(QStringLiteral("frmSized"));
    // The icons were not given, so the default 3 is used and the maximise bit 4 is added because
    // the form is sizeable: 7.
    EXPECT_EQ(sized->property("BorderStyle").toInt(), 2); // Sizeable wins over bsDialog
    EXPECT_EQ(sized->property("BorderIcons").toUInt(), 7u);
    EXPECT_NE(sized->minimumSize(), sized->maximumSize());
    EXPECT_TRUE(sized->windowFlags() & Qt::WindowMaximizeButtonHint);

    TAForm *tool = form(QStringLiteral("frmTool"));
    EXPECT_EQ(tool->property("BorderStyle").toInt(), 1); // size-tool window without Sizeable: single
    // BorderIcons='[]' is the empty set, so even the close button hint is dropped.
    EXPECT_EQ(tool->property("BorderIcons").toUInt(), 0u);
    EXPECT_FALSE(tool->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tool->MinimizeToTray);
    EXPECT_EQ(tool->Position, 0);
}

TEST_F(FormsLoaderTest, DirectivesCountOnlyOnTheFirstFormWithScriptEnabled)
{
    // The same Directives text that set ConnectDialogDisabled in the previous test has no effect
    // here because ScriptEnabled is not set.
    ASSERT_EQ(load("<main><frmMain Directives='{$MySQL disable_connectdialog}'/></main>"), QString());
    EXPECT_FALSE(main->context()->ScriptEnabled);
    EXPECT_FALSE(main->context()->ConnectDialogDisabled);
}

TEST_F(FormsLoaderTest, ComponentKeysNestingAndTabOrder)
{
    ASSERT_EQ(load(R"(<main><frmMain/>
<frmEdit Width="400" Height="300">
  <TdbButton Name="b2" TabOrder="2" TabStop="True" Caption="Two"/>
  <TdbButton Name="b1" TabOrder="1" TabStop="True" dbSQL="SELECT 1\r\nFROM t" dbActionType="adbSaveRecord"/>
  <TdbButton Name="b3" TabStop="true"/>
  <TdbEdit Name="edName" Left="10" Top="20" Width="100" Height="21" AutoSize="False" dbFilter="(=" dbTable="customers" dbField="name"
           FontHeight="" FontSize="20" dbVisible="false" Text="hello"/>
  <TdbEdit Name="edLike" dbFilter="like"/>
  <TdbDateTimePicker Name="dt" dbFilter="&lt;&gt;" Kind="dtkDate"/>
  <TdbPanel Name="pnl" Left="5" Top="5" Width="200" Height="100" dbAnchors="2222">
    <TdbGroupBox Name="grp" Caption="Group" Left="2" Top="2" Width="150" Height="80">
      <TdbCheckBox Name="chk" Caption="VIP" Alignment="taLeftJustify"/>
    </TdbGroupBox>
  </TdbPanel>
  <TdbLabel Name="lbl" Caption="Label">
    <TdbEdit Name="insideLabel"/>
  </TdbLabel>
  <Unknown Name="nothing"><TdbEdit Name="lost"/></Unknown>
  <TdbTabSheet Name="orphanSheet"/>
  <TdbPageControl Name="pages" Left="0" Top="120" Width="300" Height="150" TabIndex="1">
    <TdbTabSheet Name="second" Caption="Second" PageIndex="1"><TdbEdit Name="onSecond"/></TdbTabSheet>
    <TdbTabSheet Name="first" Caption="First" PageIndex="0" dbEnabled="false"/>
  </TdbPageControl>
</frmEdit></main>)"),
              QString());
    TAForm *f = form(QStringLiteral("frmEdit"));
    ASSERT_TRUE(f);
    // Tab order: 1, 2, then the one without a number.
    QWidget *b1 = control(QStringLiteral("frmEdit"), QStringLiteral("b1"));
    QWidget *b2 = control(QStringLiteral("frmEdit"), QStringLiteral("b2"));
    ASSERT_TRUE(b1 && b2);
    EXPECT_EQ(b1->nextInFocusChain(), b2);
    // In the raw string, the file holds a literal backslash-r backslash-n. The expected value
    // holds real CR and LF, so the loader turns those escapes into a line break.
    EXPECT_EQ(b1->property("dbSQL").toString(), QStringLiteral("SELECT 1\r\nFROM t"));
    EXPECT_EQ(b1->property("dbActionType").toInt(), 3);
    // A missing dbGeneralTableId reads as -1.
    EXPECT_EQ(b1->property("dbGeneralTableId").toInt(), -1);
    EXPECT_EQ(b2->property("dbActionType").toInt(), 1); // missing: search
    // TabStop in lower case ("true") does not count as set, so b3 gets no tab focus. b1 and b2 use
    // "True" and take part in the tab order.
    EXPECT_EQ(control(QStringLiteral("frmEdit"), QStringLiteral("b3"))->focusPolicy() & Qt::TabFocus, 0);

    QWidget *ed = control(QStringLiteral("frmEdit"), QStringLiteral("edName"));
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->geometry(), QRect(10, 20, 100, 21));
    // The dbFilter value "(=" is stored as "<=". Further down, "like" on an edit and "<>" (written
    // as entities) on a date picker both come out as "=".
    EXPECT_EQ(ed->property("dbFilter").toString(), QStringLiteral("<="));
    EXPECT_EQ(ed->property("dbTable").toString(), QStringLiteral("customers"));
    EXPECT_EQ(ed->font().pixelSize(), 11); // present but empty FontHeight gives -11 whatever FontSize says
    // dbVisible='false' leaves the edit hidden.
    EXPECT_TRUE(ed->isHidden());
    EXPECT_EQ(ed->property("Text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(control(QStringLiteral("frmEdit"), QStringLiteral("edLike"))->property("dbFilter").toString(),
              QStringLiteral("="));
    EXPECT_EQ(control(QStringLiteral("frmEdit"), QStringLiteral("dt"))->property("dbFilter").toString(),
              QStringLiteral("="));

    // Nesting: the check box lives in the group box inside the panel.
    QWidget *chk = control(QStringLiteral("frmEdit"), QStringLiteral("chk"));
    ASSERT_TRUE(chk);
    EXPECT_EQ(chk->parentWidget()->objectName(), QStringLiteral("grp"));
    EXPECT_EQ(chk->parentWidget()->parentWidget()->objectName(), QStringLiteral("pnl"));
    // An Alignment of taLeftJustify is stored as 0.
    EXPECT_EQ(chk->property("Alignment").toInt(), 0);
    // Labels hold nothing; unknown elements and sheets outside page controls create nothing.
    EXPECT_FALSE(control(QStringLiteral("frmEdit"), QStringLiteral("insideLabel")));
    EXPECT_FALSE(control(QStringLiteral("frmEdit"), QStringLiteral("lost")));
    EXPECT_FALSE(control(QStringLiteral("frmEdit"), QStringLiteral("orphanSheet")));

    // Pages follow PageIndex, not file order; TabIndex picks the page shown.
    auto pages = control<QTabWidget>(QStringLiteral("frmEdit"), QStringLiteral("pages"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("first"));
    EXPECT_EQ(pages->tabText(0), QStringLiteral("First"));
    EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("second"));
    // TabIndex counts after the PageIndex reordering, so 1 selects "second". The dbEnabled='false'
    // on "first" disables page 0.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(pages->widget(0)->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("frmEdit"), QStringLiteral("onSecond")));

    // Anchored on all four sides: the panel stretches with the form.
    QWidget *pnl = control(QStringLiteral("frmEdit"), QStringLiteral("pnl"));
    // frmEdit has a single border, which makes its minimum and maximum sizes equal. Lifting both
    // limits lets resize() take effect.
    f->setMinimumSize(0, 0);
    f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    f->show();
    f->resize(500, 360);
    QApplication::processEvents();
    // The form grows from 400x300 to 500x360, that is by 100 and 60. The panel anchored on all
    // sides grows from 200x100 to 300x160, and its top-left corner stays at 5,5.
    EXPECT_EQ(pnl->geometry(), QRect(5, 5, 300, 160));
    // b1 has no Left or Top keys, so it sits at 0,0 and does not move.
    EXPECT_EQ(b1->geometry().topLeft(), QPoint(0, 0)); // not anchored: stays
}

TEST_F(FormsLoaderTest, BadFilesAndNamesKeepWhatWasBuilt)
{
    struct Case {
        const char *xml;
        const char *errorPart;
        const char *builtForm; // a form that must still exist
    } cases[] = {
        {"<main><frmMain/><frmA/>", "not a valid forms file", nullptr},
        {"just text", "not a valid forms file", nullptr},
        {"<main><frmMain/><frmA><TdbEdit Name='x'/><TdbEdit Name='x'/></frmA></main>", "already exists", "frmA"},
        {"<main><frmMain/><frmB><TdbEdit Name='1bad'/></frmB><frmC/></main>", "not a valid component name", "frmB"},
    };
    // Each case starts from a fresh main window, and load() overwrites forms.xml. frmC never
    // exists in any case: loading stops at the first error, so no form after the bad component is
    // built. Forms made before the error, like frmA and frmB, stay.
    for (const Case &c : cases) {
        main = std::make_unique<TfrmMainVorn>();
        const QString error = load(c.xml);
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << c.xml << " -> " << error.toStdString();
        if (c.builtForm)
            EXPECT_TRUE(form(QString::fromLatin1(c.builtForm))) << c.xml;
        EXPECT_FALSE(form(QStringLiteral("frmC")));
    }
    // An empty main element leaves the main window as it is.
    main = std::make_unique<TfrmMainVorn>();
    EXPECT_EQ(load("<main/>"), QString());
    // The window keeps its own object name because no form element was applied to it.
    EXPECT_EQ(main->objectName(), QStringLiteral("frmMainVorn"));
}

TEST_F(FormsLoaderTest, ScalingMultipliesGeometryAndFontsOnce)
{
    ASSERT_EQ(load("<main><frmMain Width='200' Height='100'>"
                   "<TdbEdit Name='e' Left='10' Top='10' Width='100' Height='20' AutoSize='False' FontSize='9' "
                   "dbAnchors='2222'/>"
                   "</frmMain></main>"),
              QString());
    QWidget *e = main->findChild<QWidget *>(QStringLiteral("e"));
    ASSERT_TRUE(e);
    // The pixel size before scaling is taken as the base, so the check below can show the font is
    // scaled once and not twice.
    const int px = e->font().pixelSize();
    // The size limits are lifted before scaling, so the new client size is not clamped.
    main->setMinimumSize(0, 0);
    main->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ScaleForm(main.get(), 1.5);
    // Every value is multiplied by 1.5: 10 becomes 15, 100 becomes 150 and 20 becomes 30. The form
    // itself goes from 200x100 to 300x150.
    EXPECT_EQ(e->geometry(), QRect(15, 15, 150, 30));
    EXPECT_EQ(e->font().pixelSize(), qRound(px * 1.5));
    EXPECT_EQ(main->clientSize(), QSize(300, 150));
    // Anchors measure from the scaled place.
    main->show();
    // Widening the client area by 30 widens the anchored edit from its scaled 150 to 180, not from
    // the file's 100 to 130.
    main->setClientSize(330, 150);
    QApplication::processEvents();
    EXPECT_EQ(e->width(), 180);
}

} // namespace
