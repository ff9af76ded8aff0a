// The key lists of the field controls, labels, containers and the static picture. Each
// kind reads its own keys in order; the loader then applies the keys every kind shares.
#include "loader/ComponentKinds.h"

#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbGroupBox.h"
#include "controls/TdbImage.h"
#include "controls/TdbLabel.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbPanel.h"
#include "controls/TdbTabSheet.h"
#include "loader/ComboBoxKind.h"
#include "loader/ComponentLoader.h"
#include "loader/FormsLoader.h"
#include "loader/GridKind.h"
#include "loader/MapKind.h"
#include "loader/StoredFileKinds.h"

#include <QTabWidget>

namespace {

using C = ComponentKind;

// Shared by the edit and the memo.
const FormValue::EnumNames CharCaseNames = {{"ecNormal", 0}, {"ecUpperCase", 1}, {"ecLowerCase", 2}};

// The event keys shared by the edit, the edit counter and the memo.
const std::initializer_list<const char *> EditEvents = {
    "dbOnChange", "dbOnClick",     "dbOnDoubleClick", "dbOnEnter",      "dbOnExit",      "dbOnKeyDown", "dbOnKeyPress",
    "dbOnKeyUp",  "dbOnMouseDown", "dbOnMouseEnter",  "dbOnMouseLeave", "dbOnMouseMove", "dbOnMouseUp"};
// The event keys shared by the label and the image.
const std::initializer_list<const char *> LabelEvents = {"dbOnClick",      "dbOnDoubleClick", "dbOnMouseDown",
                                                         "dbOnMouseEnter", "dbOnMouseLeave",  "dbOnMouseMove",
                                                         "dbOnMouseUp"};

// The search operator of an edit: "(" and ")" stand for "<" and ">".
QString filterOf(const QString &text, const QStringList &allowed)
{
    // Example: "(=" becomes "<=", which is allowed. "))" becomes ">>", which is not, so the result
    // is "=". Empty text also gives "=".
    QString f = text;
    f.replace(QLatin1Char('('), QLatin1Char('<'));
    f.replace(QLatin1Char(')'), QLatin1Char('>'));
    return allowed.contains(f) ? f : QStringLiteral("=");
}

// Edits also allow the two text patterns and "<>". The date lists hold comparisons only, so a
// pattern on a date control falls back to "=".
const QStringList EditFilters = {"=", ">", ">=", "<", "<=", "%s%", "s%", "<>"};
const QStringList DateFilters = {"=", ">", ">=", "<", "<="};

void readButton(KeyReader &r, QWidget *w)
{
    // Every action button's click runs the main form's dispatcher, whoever clicks it.
    auto *button = static_cast<TdbButton *>(w);
    // The hook is looked up at click time, not at load time; when none is set, a click does
    // nothing here.
    QObject::connect(button, &TdbButton::OnClick, button, [button] {
        if (const auto &clicked = CurrentLoaderHooks().buttonClicked)
            clicked(button);
    });
    r.enumeration("Style", {{"bsPushButton", 0}, {"bsCommandLink", 1}, {"bsSplitButton", 2}}, 0);
    r.text("Caption");
    r.text("dbIconName");
    r.geometry();
    // With the key absent the action is 1, adbSearch.
    const int action = r.enumeration("dbActionType",
                                     {{"adbNone", 0},
                                      {"adbSearch", 1},
                                      {"adbNewRecord", 2},
                                      {"adbSaveRecord", 3},
                                      {"adbShowRecord", 4},
                                      {"adbDelete", 5},
                                      {"adbSQL", 6},
                                      {"adbReportNoSQL", 7},
                                      {"adbReport", 8},
                                      {"adbShowForm", 9},
                                      {"adbCloseForm", 10},
                                      {"adbGridToExcel", 11}},
                                     1);
    // The two report actions (7, 8) and save (3) get dbGeneralTableId -1.
    if (action == 7 || action == 8 || action == 3)
        r.setValue("dbGeneralTableId", -1);
    r.boolean("Cancel", false);
    r.boolean("Default", false);
    // The default is the widget's present dbReportOpenIn, so a missing key keeps what the widget
    // already has.
    r.enumeration("dbReportOpenIn",
                  {{"rpoPreview", 0},
                   {"rpoPrint", 1},
                   {"rpoPrintQuick", 2},
                   {"rpoExcel", 3},
                   {"rpoWord", 4},
                   {"rpoPDF", 5},
                   {"rpoHTML", 6},
                   {"rpoODT", 7},
                   {"rpoODS", 8},
                   {"rpoJPEG", 9},
                   {"rpoTIFF", 10},
                   {"rpoDesigner", 11}},
                  w->property("dbReportOpenIn").toInt());
    r.texts({"dbGeneralTable", "dbListControls", "dbListFields", "dbListFieldsNames", "dbListFooters",
             "dbResultControl", "dbFormName"});
    // Stored SQL holds line breaks as the four characters \r\n; each such pair becomes a real CR
    // LF before the value is set.
    QString sql = r.attr("dbSQL");
    sql.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
    r.setValue("dbSQL", sql);
    r.texts({"dbCustomOrderBy", "dbSortField"});
    r.exactTrue("dbSortAsc");
    r.exactTrue("dbConfirmDelete");
    r.boolean("dbCloseFormAfterSave", true);
    r.boolean("dbCheckNotNull", true);
    r.text("dbReportFile");
    r.enumeration("ImageAlignment", {{"iaLeft", 0}, {"iaRight", 1}, {"iaTop", 2}, {"iaCenter", 4}}, 0);
    r.text("CommandLinkHint");
    r.boolean("WordWrap", false);
    r.texts({"dbOnClick", "dbOnAfterClick", "dbOnEnter", "dbOnExit", "dbOnKeyDown", "dbOnKeyPress", "dbOnKeyUp",
             "dbOnMouseDown", "dbOnMouseEnter", "dbOnMouseLeave", "dbOnMouseMove", "dbOnMouseUp"});
}

// Text is set to empty first and read again later in this list, after the other keys.
void readEdit(KeyReader &r, QWidget *w)
{
    r.geometry();
    r.setValue("Text", QString());
    r.boolean("ReadOnly", false);
    r.boolean("NumbersOnly", false);
    r.boolean("dbCurrency", false);
    r.integer("dbAccuracy", 2);
    r.texts({"dbPrefix", "dbSuffix"});
    r.boolean("dbThousandSeparator", false);
    r.text("dbDefaultValue");
    r.text("dbEditMask");
    r.text("dbIncremSearch");
    // The operator is normalised against the edit list; an unknown one becomes "=".
    r.setValue("dbFilter", filterOf(r.attr("dbFilter"), EditFilters));
    r.texts({"dbTable", "dbField"});
    r.boolean("AutoSelect", true);
    r.boolean("AutoSize", true);
    r.enumeration("CharCase", CharCaseNames, 0);
    r.integer("MaxLength", 0);
    // Only the first character is kept; empty text stays empty.
    r.setValue("PasswordChar", r.attr("PasswordChar").left(1));
    r.text("TextHint");
    r.text("Text");
    r.texts(EditEvents);
}

void readEditCount(KeyReader &r, QWidget *w)
{
    r.geometry();
    // Unlike the plain edit, ReadOnly defaults to true here.
    r.boolean("ReadOnly", true);
    r.text("dbTable");
    r.integer("dbBeginValue", 0);
    r.setValue("Text", QString());
    r.boolean("AutoSelect", true);
    r.boolean("AutoSize", true);
    r.texts(EditEvents);
}

void readMemo(KeyReader &r, QWidget *w)
{
    r.geometry();
    r.boolean("ReadOnly", false);
    r.text("dbDefaultValue");
    r.setValue("Text", QString());
    r.texts({"dbTable", "dbField"});
    r.enumeration("CharCase", CharCaseNames, 0);
    r.boolean("HideSelection", true);
    r.integer("MaxLength", 0);
    r.enumeration("ScrollBars", {{"ssNone", 0}, {"ssHorizontal", 1}, {"ssVertical", 2}, {"ssBoth", 3}}, 0);
    r.text("Text");
    r.boolean("WantReturns", true);
    r.boolean("WantTabs", false);
    r.boolean("WordWrap", true);
    r.texts(EditEvents);
}

void readCheckBox(KeyReader &r, QWidget *w)
{
    r.geometry();
    r.text("Caption");
    r.texts({"dbIncremSearch", "dbTable", "dbField"});
    r.exactTrue("AllowGrayed");
    // The default state read from the file is also set as the box's State.
    const int state = r.enumeration("dbDefaultState", {{"cbUnchecked", 0}, {"cbChecked", 1}, {"cbGrayed", 2}}, 0);
    r.setValue("State", state);
    r.boolean("WordWrap", false);
    // Only the exact value taLeftJustify gives 0; any other value, or none, gives 1.
    r.setValue("Alignment", r.attr("Alignment") == QLatin1String("taLeftJustify") ? 0 : 1);
    r.texts({"dbOnClick", "dbOnEnter", "dbOnExit", "dbOnKeyDown", "dbOnKeyPress", "dbOnKeyUp", "dbOnMouseDown",
             "dbOnMouseEnter", "dbOnMouseLeave", "dbOnMouseMove", "dbOnMouseUp"});
}

void readDateTimePicker(KeyReader &r, QWidget *w)
{
    r.geometry();
    r.text("Kind", "dbKind");
    r.text("Format");
    r.setValue("dbFilter", filterOf(r.attr("dbFilter"), DateFilters));
    const QString df = r.attr("DateFormat");
    // Only the two known names are converted (dfShort 0, dfLong 1); any other value is left as it
    // stands.
    if (df == QLatin1String("dfShort") || df == QLatin1String("dfLong"))
        r.setValue("DateFormat", df == QLatin1String("dfLong") ? 1 : 0);
    const QString dm = r.attr("DateMode");
    // Likewise dmComboBox gives 0 and dmUpDown 1; other values are left alone.
    if (dm == QLatin1String("dmComboBox") || dm == QLatin1String("dmUpDown"))
        r.setValue("DateMode", dm == QLatin1String("dmUpDown") ? 1 : 0);
    r.texts({"dbTable", "dbField", "dbCalendarControl", "dbIncremSearch"});
    // The default from the file also becomes the picker's Checked state.
    const bool checked = r.boolean("dbDefaultChecked", false);
    r.setValue("Checked", checked);
    r.enumeration("CalAlignment", {{"dtaLeft", 0}, {"dtaRight", 1}}, 0);
    r.boolean("ShowCheckbox", true);
    r.texts({"dbOnChange", "dbOnClick", "dbOnCloseUp", "dbOnDropDown", "dbOnEnter", "dbOnExit", "dbOnKeyDown",
             "dbOnKeyPress", "dbOnKeyUp", "dbOnMouseEnter", "dbOnMouseLeave"});
}

void readMonthCalendar(KeyReader &r, QWidget *w)
{
    r.geometry();
    // The calendar takes its operator from the date list, like the picker.
    r.setValue("dbFilter", filterOf(r.attr("dbFilter"), DateFilters));
    r.texts({"dbTable", "dbField", "dbIncremSearch"});
    r.boolean("AutoSize", false);
    r.integer("BorderWidth", 0);
    r.integer("MaxSelectRange", 31);
    r.boolean("MultiSelect", false);
    r.boolean("ShowToday", true);
    r.boolean("ShowTodayCircle", true);
    r.boolean("WeekNumbers", false);
    r.texts({"dbOnClick", "dbOnDoubleClick", "dbOnEnter", "dbOnExit", "dbOnKeyDown", "dbOnKeyPress", "dbOnKeyUp",
             "dbOnMouseEnter", "dbOnMouseLeave"});
}

void readLabel(KeyReader &r, QWidget *)
{
    // AutoSize and WordWrap come before the name and geometry in this kind's order.
    r.boolean("AutoSize", false);
    r.boolean("WordWrap", false);
    r.name();
    r.text("Caption");
    r.geometry();
    r.enumeration("Layout", {{"tlTop", 0}, {"tlCenter", 1}, {"tlBottom", 2}}, 0);
    r.boolean("Transparent", true);
    r.texts(LabelEvents);
}

void readPanel(KeyReader &r, QWidget *w)
{
    r.geometry();
    // Panels and group boxes never take keyboard focus.
    w->setFocusPolicy(Qt::NoFocus);
    // Caption is cleared first and read again below, after the bevel and border widths.
    r.setValue("Caption", QString());
    r.boolean("AutoSize", false);
    r.integer("BevelWidth", 0);
    r.integer("BorderWidth", 0);
    r.text("Caption");
    r.boolean("ShowCaption", false);
    // With the key absent the alignment is 2, taVerticalCenter.
    r.enumeration("VerticalAlignment", {{"taAlignTop", 0}, {"taAlignBottom", 1}, {"taVerticalCenter", 2}}, 2);
    r.texts({"dbOnClick", "dbOnDoubleClick", "dbOnEnter", "dbOnExit", "dbOnMouseDown", "dbOnMouseEnter",
             "dbOnMouseLeave", "dbOnMouseMove", "dbOnMouseUp", "dbOnResize"});
}

void readGroupBox(KeyReader &r, QWidget *w)
{
    r.name();
    r.text("Caption");
    r.geometry();
    w->setFocusPolicy(Qt::NoFocus);
    r.texts({"dbOnClick", "dbOnDoubleClick", "dbOnEnter", "dbOnExit", "dbOnMouseDown", "dbOnMouseEnter",
             "dbOnMouseLeave", "dbOnMouseMove", "dbOnMouseUp"});
}

void readPageControl(KeyReader &r, QWidget *w)
{
    r.name();
    // Geometry is set straight from the four keys before the other keys; a missing or unreadable
    // value is 0. Example: Width -5 gives 0, since negative sizes are clamped.
    const int left = FormValue::toInteger(r.attr("Left"), 0), top = FormValue::toInteger(r.attr("Top"), 0);
    const int width = FormValue::toInteger(r.attr("Width"), 0), height = FormValue::toInteger(r.attr("Height"), 0);
    w->setGeometry(left, top, qMax(0, width), qMax(0, height));
    r.enumeration("Style", {{"tsTabs", 0}, {"tsButtons", 1}, {"tsFlatButtons", 2}}, 0);
    r.enumeration("TabPosition", {{"tpTop", 0}, {"tpBottom", 1}, {"tpLeft", 2}, {"tpRight", 3}}, 0);
    r.geometry(); // dbAnchors, on the final geometry
    r.boolean("HotTrack", false);
    r.boolean("Multiline", false);
    r.boolean("RaggedRight", false);
    r.boolean("ScrollOpposite", false);
    r.integer("TabIndex", 0, "dbTabIndex");
    r.texts({"dbOnChange", "dbOnChanging", "dbOnEnter", "dbOnExit", "dbOnMouseDown", "dbOnMouseEnter", "dbOnMouseLeave",
             "dbOnMouseMove", "dbOnMouseUp", "dbOnResize"});
}

// Pages end at the position their PageIndex (kept in Tag) asks for, whatever the file order.
void orderPages(QTabWidget *tabs)
{
    // For each position k from 0 up, a page whose Tag is k but sits elsewhere is moved to k,
    // keeping its tab text and visibility. Example: pages with Tags 1, 0 move to 0, 1 when k is 0,
    // and k = 1 then finds its page in place. A page whose Tag matches no position stays where the
    // moves push it.
    for (int k = 0; k < tabs->count(); ++k) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *page = tabs->widget(i);
            if (page->property("Tag").toInt() == k && i != k) {
                const QString text = tabs->tabText(i);
                const bool visible = tabs->isTabVisible(i);
                tabs->removeTab(i);
                tabs->insertTab(k, page, text);
                tabs->setTabVisible(k, visible);
                break;
            }
        }
        // Each pass also makes k the current page, so the last page is current when the loop ends.
        tabs->setCurrentIndex(k);
    }
}

void readTabSheet(KeyReader &r, QWidget *w)
{
    // A QTabWidget keeps its pages inside an internal stacked widget, so the page control is the
    // sheet's grandparent.
    auto tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
    r.name();
    const QString caption = r.text("Caption");
    r.integer("PageIndex", 0, "Tag");
    // The page is disabled only when dbEnabled is exactly False.
    w->setEnabled(r.attr("dbEnabled") != QLatin1String("False"));
    if (tabs) {
        const int i = tabs->indexOf(w);
        if (i >= 0)
            tabs->setTabText(i, caption);
        // Pages are reordered as each sheet is read, so the sheet's index is looked up again
        // before its visibility is set.
        orderPages(tabs);
        const bool visible = r.boolean("TabVisible", true);
        const int j = tabs->indexOf(w);
        if (j >= 0)
            tabs->setTabVisible(j, visible);
    } else {
        // With no page control the key is still read, but no tab is changed.
        r.boolean("TabVisible", true);
    }
    r.texts({"dbOnEnter", "dbOnExit", "dbOnMouseDown", "dbOnMouseEnter", "dbOnMouseLeave", "dbOnMouseMove",
             "dbOnMouseUp", "dbOnResize"});
}

void readImage(KeyReader &r, QWidget *)
{
    r.name();
    r.text("dbFileName");
    r.exactTrue("Proportional");
    r.exactTrue("Stretch");
    r.exactTrue("Transparent");
    r.geometry();
    r.boolean("AutoSize", false);
    r.boolean("Center", false);
    r.texts(LabelEvents);
}

QWidget *makeTabSheet(QWidget *parent)
{
    // The sheet starts without a parent; addTab then places it inside the page control with empty
    // tab text, which readTabSheet later replaces with the Caption.
    auto sheet = new TdbTabSheet(nullptr);
    if (auto tabs = qobject_cast<QTabWidget *>(parent))
        tabs->addTab(sheet, QString());
    else
        sheet->setParent(parent);
    return sheet;
}

} // namespace

void RegisterBuiltInComponentKinds()
{
    // The static flag makes every later call return at once, so each kind is registered only once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const unsigned all = C::Visible | C::CursorBiDi | C::Hint;
    // Input controls add alignment, bevel, border style and colour to the keys shared by all
    // kinds.
    const unsigned input = all | C::Font | C::TabStop | C::Alignment | C::Bevel | C::BorderStyle | C::Color;

    RegisterComponentKind(ControlKind<TdbButton>("TdbButton", readButton, all | C::Font | C::TabStop));
    RegisterComponentKind(ControlKind<TdbEdit, ChangeEvent<TdbEdit>>("TdbEdit", readEdit, input));
    RegisterComponentKind(ControlKind<TdbEditCount, ChangeEvent<TdbEditCount>>("TdbEditCount", readEditCount, input));
    RegisterComponentKind(ControlKind<TdbMemo, ChangeEvent<TdbMemo>>("TdbMemo", readMemo, input));
    RegisterComponentKind(ControlKind<TdbCheckBox>("TdbCheckBox", readCheckBox, all | C::Font | C::TabStop));
    RegisterComponentKind(
        ControlKind<TdbDateTimePicker, ChangeEvent<TdbDateTimePicker>, DropDownEvents<TdbDateTimePicker>>(
            "TdbDateTimePicker", readDateTimePicker, all | C::Font | C::TabStop | C::Bevel));
    RegisterComponentKind(ControlKind<TdbMonthCalendar>("TdbMonthCalendar", readMonthCalendar, all | C::TabStop));

    ComponentKind label = ControlKind<TdbLabel>("TdbLabel", readLabel, all | C::Font | C::Alignment | C::Color);
    label.windowed = false;
    label.scriptParent = "TControl";
    label.colorOnWindow = true;
    label.defaultColor = -16777201; // clBtnFace
    RegisterComponentKind(label);

    ComponentKind panel = ControlKind<TdbPanel>("TdbPanel", readPanel, input);
    panel.colorOnWindow = true;
    panel.defaultColor = -16777201;
    panel.defaultBevelInner = 0;  // bvNone
    panel.defaultBevelOuter = 2;  // bvRaised
    panel.defaultBorderStyle = 0; // bsNone
    RegisterComponentKind(panel);

    RegisterComponentKind(ControlKind<TdbGroupBox>("TdbGroupBox", readGroupBox, all | C::Font | C::TabStop));
    RegisterComponentKind(ControlKind<TdbPageControl, ChangeEvent<TdbPageControl>>("TdbPageControl", readPageControl,
                                                                                   all | C::Font | C::TabStop));
    // A page takes only the cursor and hint keys, not Visible; its visibility is set through its
    // tab instead.
    ComponentKind sheet = ControlKind<TdbTabSheet>("TdbTabSheet", readTabSheet, C::CursorBiDi | C::Hint);
    sheet.create = makeTabSheet; // a page joins its page control
    RegisterComponentKind(sheet);

    ComponentKind image = ControlKind<TdbImage>("TdbImage", readImage, all);
    image.windowed = false;
    image.scriptParent = "TControl";
    RegisterComponentKind(image);

    // The grid, combo box, map and stored-file kinds register after the built-in ones.
    RegisterGridKind();
    RegisterComboBoxKind();
    RegisterMapKind();
    RegisterStoredFileKinds();
}
