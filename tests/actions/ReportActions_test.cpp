// The report buttons on both databases, driven through the button dispatcher: the report of
// a search (its query text, the search values as variables, the edit's report rules), the
// report of the button's own SQL (escaped values, the record chosen in a grid), the record
// form saved first, a missing template, and formats this version does not write. Reports go
// to PDF files, read back with poppler's pdftotext.
#include "actions/OnButtonClick.h"
#include "actions/ShowRecord.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbStringGridEx.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/DialectFixture.h"

#include <QFile>
#include <QLocale>
#include <QProcess>

namespace {

const QByteArray Tables = "[cities]\nisdictionary=1\n-name=TEXT\n"
                          "[customers]\n-name=TEXT\n>id_cities=cities\n_vip=BOOLEAN\n_balance=REAL\n";

// One line per record: the city, the name and the VIP flag; the search value of edName as a
// variable in the title.
const QByteArray Template =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<TfrxReport Version=\"6.0\" ScriptLanguage=\"PascalScript\">"
    "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\""
    " TopMargin=\"10\" BottomMargin=\"10\">"
    "<TfrxReportTitle Name=\"Title\" Height=\"24\" Top=\"10\" Width=\"718\">"
    "<TfrxMemoView Name=\"T\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"20\" Text=\"Search: [edName]|\"/>"
    "</TfrxReportTitle>"
    "<TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"50\" Width=\"718\" DataSet=\"Report\""
    " DataSetName=\"Report\">"
    "<TfrxMemoView Name=\"L\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"18\""
    " Text=\"[Report.&#34;cities.name&#34;] / [Report.&#34;customers.name&#34;] / [Report.&#34;customers.vip&#34;]\"/>"
    "</TfrxMasterData></TfrxReportPage></TfrxReport>";

// The button's own SQL lists names only.
const QByteArray NamesTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<TfrxReport Version=\"6.0\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
    "<TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"50\" Width=\"718\" DataSet=\"Report\""
    " DataSetName=\"Report\">"
    "<TfrxMemoView Name=\"N\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"18\" Text=\"name=[Report.&#34;name&#34;]\"/>"
    "</TfrxMasterData></TfrxReportPage></TfrxReport>";

const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='600' Height='400'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='100' Height='22' dbTable='customers' dbField='name'"
    " dbFilter='%s%'/>"
    "<TdbEdit Name='edBalance' Left='8' Top='40' Width='100' Height='22' dbTable='customers' dbField='balance'"
    " dbFilter='&gt;'/>"
    "<TdbStringGrid Name='grid' Left='0' Top='100' Width='400' Height='200'/>"
    "<TdbButton Name='btnSearch' Left='420' Top='0' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='customers' dbListFields='customers.name' dbSortField='customers.name' dbSortAsc='True'/>"
    "<TdbButton Name='btnList' Left='420' Top='30' Width='80' Height='25' dbActionType='adbReportNoSQL'"
    " dbReportFile='list.fr3' dbReportOpenIn='rpoPDF' dbGeneralTable='customers'"
    " dbListFields='cities.name,customers.name,customers.vip' dbListControls='edName,edBalance'"
    " dbSortField='customers.name' dbSortAsc='True'/>"
    "<TdbButton Name='btnOwn' Left='420' Top='60' Width='80' Height='25' dbActionType='adbReport'"
    " dbReportFile='names.fr3' dbReportOpenIn='rpoPDF'"
    " dbSQL=\"SELECT name FROM customers WHERE name LIKE '%{edName}%' ORDER BY name\"/>"
    "<TdbButton Name='btnChosen' Left='420' Top='90' Width='80' Height='25' dbActionType='adbReport'"
    " dbReportFile='names.fr3' dbReportOpenIn='rpoPDF' dbResultControl='grid'"
    " dbSQL='SELECT name FROM customers WHERE id = $id'/>"
    "<TdbButton Name='btnMissing' Left='420' Top='120' Width='80' Height='25' dbActionType='adbReport'"
    " dbReportFile='nowhere.fr3' dbSQL='SELECT 1'/>"
    "<TdbButton Name='btnSheet' Left='420' Top='150' Width='80' Height='25' dbActionType='adbReport'"
    " dbReportFile='names.fr3' dbReportOpenIn='rpoExcel' dbSQL='SELECT name FROM customers'/>"
    "</frmMain>"
    "<frmCustomer Caption='Customer' Width='500' Height='300'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='customers' dbField='name'/>"
    "<TdbButton Name='btnSave' Left='300' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='customers' dbListControls='edName'/>"
    "<TdbButton Name='btnPrint' Left='300' Top='40' Width='80' Height='25' dbActionType='adbReportNoSQL'"
    " dbReportFile='list.fr3' dbReportOpenIn='rpoPDF' dbGeneralTable='customers' dbParentTable='customers'"
    " dbListFields='cities.name,customers.name,customers.vip'/>"
    "</frmCustomer></main>";

class ReportActions : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        if (IsSkipped())
            return;
        QLocale::setDefault(QLocale::c());
        createTables(Tables);
        project.write(QStringLiteral("Report/list.fr3"), Template);
        project.write(QStringLiteral("Report/names.fr3"), NamesTemplate);
        project.write(QStringLiteral("forms.xml"), Forms);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        db().exec(QStringLiteral("INSERT INTO %1 (name) VALUES ('Kyiv')").arg(q("cities")));
        db().exec(QStringLiteral("INSERT INTO %1 (name, id_cities, vip, balance) VALUES ('Ann', 1, 1, 12.5),"
                                 " ('Bob', NULL, 0, 3), ('O''Brien', 1, NULL, 7)")
                      .arg(q("customers")));
    }
    void TearDown() override
    {
        SetModalHook(nullptr);
        main.reset();
        for (const QString &f : written)
            QFile::remove(f);
        QLocale::setDefault(QLocale::system());
        DialectFixture::TearDown();
    }
    TAForm *form(const char *name)
    {
        for (TAForm *f : TAForm::allForms())
            if (f->objectName() == QLatin1String(name))
                return f;
        return nullptr;
    }
    template<class T = TdbButton> T *on(const char *formName, const char *name)
    {
        TAForm *f = form(formName);
        return f ? f->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Clicks the button and returns the text of the PDF it handed to the desktop; empty when
    // it handed over none.
    QString clickForPdf(const char *formName, const char *name)
    {
        const qsizetype before = dialogs->shown.size();
        OnButtonClick(on(formName, name));
        for (qsizetype i = before; i < dialogs->shown.size(); ++i)
            if (dialogs->shown[i].kind == QLatin1String("desktop")) {
                const QString path = dialogs->shown[i].text;
                written << path;
                QProcess p;
                p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
                p.waitForFinished(30000);
                return QString::fromUtf8(p.readAllStandardOutput());
            }
        return QString();
    }
    QStringList lines(const QString &text, const QString &marker)
    {
        QStringList out;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.contains(marker))
                out << l.simplified();
        return out;
    }
    std::unique_ptr<TfrmMainVorn> main;
    QStringList written;
};

TEST_P(ReportActions, ReportOfTheSearch)
{
    on<TdbEdit>("frmMain", "edName")->setText(QStringLiteral("n"));
    const QString text = clickForPdf("frmMain", "btnList");
    // Ann and O'Brien contain an "n"; the boolean reads as the language's words, NULL as nothing.
    EXPECT_EQ(lines(text, QStringLiteral(" / ")),
              (QStringList{QStringLiteral("Kyiv / Ann / ") + Lang().Yes, QStringLiteral("Kyiv / O'Brien /")}));
    EXPECT_TRUE(text.contains(QStringLiteral("Search: n|"))) << text.toStdString();
    const QString sql = on("frmMain", "btnList")->dbGetSqlStatement;
    EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT DISTINCT ") + q("cities") + QLatin1Char('.') + q("name")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral(" LEFT OUTER JOIN ") + q("cities"))) << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" LIKE '%n%' ORDER BY ") + q("customers") + QLatin1Char('.') + q("name")
                             + QStringLiteral(" ASC")))
        << sql.toStdString();
}

// A comparison needs a whole number in a report: 2.5 is refused, the edit emptied, and the
// report runs without that condition.
TEST_P(ReportActions, ADecimalUnderAComparisonIsRefused)
{
    on<TdbEdit>("frmMain", "edBalance")->setText(QStringLiteral("2.5"));
    const QString text = clickForPdf("frmMain", "btnList");
    EXPECT_TRUE(dialogs->texts().contains(QStringLiteral("\"2.5\" ") + Lang().Not_a_number));
    EXPECT_TRUE(on<TdbEdit>("frmMain", "edBalance")->text().isEmpty());
    EXPECT_EQ(lines(text, QStringLiteral(" / ")).size(), 3);

    on<TdbEdit>("frmMain", "edBalance")->setText(QStringLiteral("5"));
    EXPECT_EQ(lines(clickForPdf("frmMain", "btnList"), QStringLiteral(" / ")).size(), 2); // Ann 12.5, O'Brien 7
}

// The button's own SQL takes the form's values escaped, so a quote in a search text is a
// quote, not the end of the literal.
TEST_P(ReportActions, ReportOfTheButtonsSql)
{
    on<TdbEdit>("frmMain", "edName")->setText(QStringLiteral("O'B"));
    EXPECT_EQ(lines(clickForPdf("frmMain", "btnOwn"), QStringLiteral("name=")),
              QStringList{QStringLiteral("name=O'Brien")});
    on<TdbEdit>("frmMain", "edName")->setText(QStringLiteral("x' OR 'a'='a"));
    EXPECT_TRUE(lines(clickForPdf("frmMain", "btnOwn"), QStringLiteral("name=")).isEmpty());
}

TEST_P(ReportActions, RecordChosenInAGrid)
{
    // An empty grid: the user is asked to choose, and no report is made.
    EXPECT_TRUE(clickForPdf("frmMain", "btnChosen").isEmpty());
    EXPECT_TRUE(dialogs->texts().contains(Lang().Please_select_record_in_grid));

    OnButtonClick(on("frmMain", "btnSearch"));
    auto *grid = on<TdbStringGridEx>("frmMain", "grid");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->selectRow(1); // Bob
    EXPECT_EQ(lines(clickForPdf("frmMain", "btnChosen"), QStringLiteral("name=")),
              QStringList{QStringLiteral("name=Bob")});
}

// On a record form the record is saved first, and a report of the form's own table shows
// that record only.
TEST_P(ReportActions, RecordFormIsSavedFirst)
{
    TAForm *f = form("frmCustomer");
    ASSERT_NE(f, nullptr);
    QStringList printed;
    QString shownName;
    SetModalHook([&](TAForm *) {
        auto *name = on<TdbEdit>("frmCustomer", "edName");
        shownName = name->text();
        name->setText(QStringLiteral("Robert"));
        printed = lines(clickForPdf("frmCustomer", "btnPrint"), QStringLiteral(" / "));
    });
    ShowRecord(f, QStringLiteral("customers"), 2);
    SetModalHook(nullptr);
    EXPECT_EQ(shownName, QStringLiteral("Bob"));
    EXPECT_EQ(printed, QStringList{QStringLiteral("/ Robert / ") + Lang().No});
    auto rs = db().query(QStringLiteral("SELECT name FROM %1 WHERE id = 2").arg(q("customers")));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Robert"));
}

TEST_P(ReportActions, MissingTemplateAndASpreadsheetOutput)
{
    OnButtonClick(on("frmMain", "btnMissing"));
    EXPECT_TRUE(dialogs->texts().contains(Lang().Report_file_not_found + QStringLiteral(":\r") + project.path()
                                          + QStringLiteral("Report/nowhere.fr3")));
    // rpoExcel: a spreadsheet in a temporary file, opened afterwards, holding the rows.
    const qsizetype before = dialogs->shown.size();
    OnButtonClick(on("frmMain", "btnSheet"));
    ASSERT_EQ(dialogs->shown.size(), before + 1) << dialogs->texts().join(u'\n').toStdString();
    const ShownBox opened = dialogs->shown.back();
    EXPECT_EQ(opened.kind, QStringLiteral("desktop"));
    EXPECT_TRUE(opened.text.endsWith(QStringLiteral(".xlsx"))) << opened.text.toStdString();
    written << opened.text;
    QProcess unzip;
    unzip.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                "print(z.read('xl/sharedStrings.xml').decode())"),
                 opened.text});
    unzip.waitForFinished(30000);
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(strings.contains(QStringLiteral("Bob"))) << strings.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ReportActions, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "MySQL" : "SQLite"; });

} // namespace
