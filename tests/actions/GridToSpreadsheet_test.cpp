// The "Grid to spreadsheet" button: a searched grid is clicked out to an .xlsx file, which is
// read back with python3's zipfile to check what a spreadsheet program would show: the
// captions, the texts as the grid shows them (all as text, never formulas), the hidden key
// column left out, the grey caption row, borders and shrink-to-fit. Then the hand-over to the
// desktop, batch mode, and the quiet and loud ways the action ends.
#include "actions/GridToExcelAction.h"
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/RunMode.h"
#include "db/Schema.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Tables = "[customers]\n-name=TEXT\n_balance=CURRENCY\n@1balance=\"(EUR )\"\n@3balance=2\n"
                          "_vip=BOOLEAN\n";

// The search button fills the grid with three fields sorted by name, and the export button reads
// the same grid; the escaped line break in the second caption reaches the sheet as "Balance\nEUR",
// and edName gives the wrong-control case a control that is not a grid.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='700' Height='500'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='100' Height='22'/>"
    "<TdbStringGrid Name='grid' Left='8' Top='120' Width='600' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='400' Top='8' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='customers' dbListFields='customers.name,customers.balance,customers.vip'"
    " dbListFieldsNames='Name,Balance\\r\\nEUR,VIP' dbSortField='customers.name' dbSortAsc='True'/>"
    "<TdbButton Name='btnExport' Left='400' Top='40' Width='80' Height='25' dbResultControl='grid'"
    " dbActionType='adbGridToExcel'/>"
    "</frmMain></main>";

// Prints the first sheet as JSON: one list per sheet row (rows and columns without a cell
// are filled in as "missing"), each cell with its text, what kind of value it holds, and the
// fill, borders and shrink-to-fit of its style.
const char *ReadXlsx = R"PY(
import sys, zipfile, json, re
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
def texts(node):
    return ''.join(t.text or '' for t in node.iter(M + 't'))
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    shared = [texts(si) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall(M + 'si')]
styles = ET.fromstring(z.read('xl/styles.xml'))
fills = []
for f in styles.find(M + 'fills').findall(M + 'fill'):
    p = f.find(M + 'patternFill')
    fg = p.find(M + 'fgColor') if p is not None else None
    solid = p is not None and p.get('patternType') == 'solid'
    fills.append(fg.get('rgb', '') if solid and fg is not None else '')
borders = []
for b in styles.find(M + 'borders').findall(M + 'border'):
    borders.append(','.join((b.find(M + side).get('style') or 'none') if b.find(M + side) is not None else 'none'
                            for side in ('left', 'right', 'top', 'bottom')))
xfs = []
for xf in styles.find(M + 'cellXfs').findall(M + 'xf'):
    a = xf.find(M + 'alignment')
    xfs.append({'fill': fills[int(xf.get('fillId', '0'))], 'borders': borders[int(xf.get('borderId', '0'))],
                'shrink': a is not None and a.get('shrinkToFit') in ('1', 'true')})
def column(ref):
    n = 0
    for ch in re.match('[A-Z]+', ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n - 1
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
rows = []
for row in sheet.find(M + 'sheetData').findall(M + 'row'):
    r = int(row.get('r')) - 1
    while len(rows) <= r:
        rows.append([])
    for c in row.findall(M + 'c'):
        i = column(c.get('r'))
        while len(rows[r]) <= i:
            rows[r].append({'kind': 'missing'})
        t, v = c.get('t'), c.find(M + 'v')
        cell = dict(xfs[int(c.get('s', '0'))])
        if c.find(M + 'f') is not None:
            cell.update(kind='formula', text='')
        elif t == 's':
            cell.update(kind='string', text=shared[int(v.text)])
        elif t == 'inlineStr':
            cell.update(kind='string', text=texts(c.find(M + 'is')))
        elif v is None:
            cell.update(kind='blank', text='')
        else:
            cell.update(kind='value', text=v.text)
        rows[r][i] = cell
widths = [float(c.get('width')) for c in sheet.iter(M + 'col')]
print(json.dumps({'rows': rows, 'widths': widths}))
)PY";

// One cell as the script reports it: kind is "string", "blank", "value", "formula" or "missing",
// and borders joins the left, right, top and bottom styles with commas, such as
// "thin,thin,thin,thin".
struct Cell {
    QString kind, text, fill, borders;
    bool shrink = false;
};
struct Sheet {
    QList<QList<Cell>> rows;
    // Counts the sheet's col elements; their widths themselves are not kept.
    int widths = 0;
    // A row number past the end gives an empty list, because QList::value returns a default-built
    // row.
    QStringList row(int r) const
    {
        QStringList out;
        for (const Cell &c : rows.value(r))
            out << c.text;
        return out;
    }
};

// Runs the script with python3 -c, passing the file as its first argument; if python3 does not
// finish within 120 s or exits with an error, a non-fatal failure is recorded and an empty sheet
// is returned, so the caller's row-count assertions fail as well.
Sheet readSheet(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(ReadXlsx), path});
    const bool finished = python.waitForFinished(120000);
    const QByteArray out = python.readAllStandardOutput();
    Sheet sheet;
    if (!finished || python.exitCode() != 0) {
        ADD_FAILURE() << "reading " << path.toStdString() << " failed: " << python.readAllStandardError().toStdString();
        return sheet;
    }
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    for (const QJsonValue &row : doc.value(QStringLiteral("rows")).toArray()) {
        QList<Cell> cells;
        for (const QJsonValue &v : row.toArray()) {
            const QJsonObject o = v.toObject();
            // The values are listed in the order of Cell's fields, since the aggregate is built by
            // position.
            cells.append({o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("text")).toString(),
                          o.value(QStringLiteral("fill")).toString(), o.value(QStringLiteral("borders")).toString(),
                          o.value(QStringLiteral("shrink")).toBool()});
        }
        sheet.rows.append(cells);
    }
    sheet.widths = int(doc.value(QStringLiteral("widths")).toArray().size());
    return sheet;
}

class GridToSpreadsheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        // Exports go under the temporary folder; point it at a folder of this test.
        hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // The folder the export is expected to create beneath the temporary folder; exports() and
        // the folder test below both rely on this path.
        exportFolder = QDir(tmp.path()).filePath(QStringLiteral("orvanta-export"));

        // The database lives in its own temporary folder, apart from the one TMPDIR points at.
        SQLConnection().open(dbDir.path() + QStringLiteral("/t.db"), true);
        project.write(QStringLiteral("tables.ini"), Tables);
        for (const QString &sql : SqliteDialect().createTables(project.path() + QStringLiteral("tables.ini")))
            SQLConnection().exec(sql);
        main = std::make_unique<TfrmMainVorn>();
        AppContext &app = *main->context();
        app.ProjectFolder = project.path();
        app.connection = &SQLConnection();
        app.schema = Schema::Load(project.path() + QStringLiteral("tables.ini"));
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        grid = main->findChild<TdbStringGridEx *>(QStringLiteral("grid"));
        search = main->findChild<TdbButton *>(QStringLiteral("btnSearch"));
        exportButton = main->findChild<TdbButton *>(QStringLiteral("btnExport"));
        ASSERT_TRUE(grid && search && exportButton);
        // Makes sure the loader turned the button's action attribute into the grid-export action
        // before any test clicks it.
        ASSERT_EQ(exportButton->dbActionType, int(adbGridToExcel));
    }
    void TearDown() override
    {
        main.reset();
        ResetPlayerState();
        if (hadTmp)
            qputenv("TMPDIR", oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    void insert(const QVariant &name, const QVariant &balance, const QVariant &vip)
    {
        // Named parameters carry the values; a null QVariant inserts NULL, which the grid shows as
        // an empty text.
        SQLConnection().exec(QStringLiteral("INSERT INTO \"customers\" (name, balance, vip) VALUES (:n, :b, :v)"),
                             {{QStringLiteral("n"), name}, {QStringLiteral("b"), balance}, {QStringLiteral("v"), vip}});
    }
    void insertCustomers()
    {
        // Sorted by name these come out as " padded ", "=SUM(A1)", "Grin…", "Smith", because a
        // space sorts before '=', and '=' before any letter; the rows cover kept spaces,
        // formula-like text, a character outside the BMP with XML specials, NULLs and numbers.
        insert(QStringLiteral(" padded "), QVariant(), QVariant());
        insert(QStringLiteral("=SUM(A1)"), 100, 0);
        insert(QStringLiteral("Grin \U0001F600 <&>"), QVariant(), 1);
        insert(QStringLiteral("Smith"), 12.5, 1);
    }
    QStringList exports() const
    {
        // Only .xlsx files of the export folder, sorted by name; an absent folder gives an empty
        // list.
        return QDir(exportFolder).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    }
    // The path the button handed to the desktop (the last one).
    QString openedPath() const
    {
        // The last desktop entry wins; an empty path means nothing was handed to the desktop.
        QString path;
        for (const ShownBox &b : dialogs->shown)
            if (b.kind == QLatin1String("desktop"))
                path = b.text;
        return path;
    }

    QTemporaryDir dbDir, tmp;
    TestProject project;
    bool hadTmp = false;
    QByteArray oldTmp;
    QString exportFolder;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<TfrmMainVorn> main;
    TdbStringGridEx *grid = nullptr;
    TdbButton *search = nullptr;
    TdbButton *exportButton = nullptr;
};

// Answers every "open with the desktop" with "no application for that".
class NoApplicationDialogs : public ScriptedDialogs {
public:
    bool openWithDesktop(const QString &path) override
    {
        // The base call records the path as a desktop entry before failure is reported.
        ScriptedDialogs::openWithDesktop(path);
        return false;
    }
};

TEST_F(GridToSpreadsheet, WritesCaptionsAndShownTextsAsTextWithTheirFormatting)
{
    insertCustomers();
    OnButtonClick(search);
    // Four rows, one per customer, with the hidden fourth column holding the record ids.
    ASSERT_EQ(grid->rowCount(), 4);
    ASSERT_TRUE(grid->isColumnHidden(3)); // the record ids

    OnButtonClick(exportButton);
    // One entry only, the hand-over to the desktop: a successful export shows no message box.
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("desktop"));
    const QString path = openedPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(exportFolder).absoluteFilePath());
    // The name is the form's name, the grid's name, a group of eight digits and one of six, then
    // an optional counter, as in frmMain-grid-12345678-123456-2.xlsx.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^frmMain-grid-\\d{8}-\\d{6}(-\\d+)?\\.xlsx$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << path.toStdString();

    const Sheet sheet = readSheet(path);
    // Five rows: the caption row and one per customer.
    ASSERT_EQ(sheet.rows.size(), 5);
    EXPECT_EQ(sheet.row(0), (QStringList{"Name", "Balance\nEUR", "VIP"}));
    EXPECT_EQ(sheet.row(1), (QStringList{" padded ", "", ""}));
    // A vip of 0 shows as the language's "No", while the NULL vip of the first row stays empty.
    EXPECT_EQ(sheet.row(2), (QStringList{"=SUM(A1)", "EUR 100.00", Lang().No}));
    EXPECT_EQ(sheet.row(3), (QStringList{QStringLiteral("Grin \U0001F600 <&>"), "", Lang().Yes}));
    EXPECT_EQ(sheet.row(4), (QStringList{"Smith", "EUR 12.50", Lang().Yes}));
    EXPECT_EQ(sheet.widths, 3);

    for (int r = 0; r < sheet.rows.size(); ++r) {
        // Three columns only: the key column never reaches the sheet.
        ASSERT_EQ(sheet.rows[r].size(), 3) << "row " << r;
        for (int c = 0; c < 3; ++c) {
            const Cell &cell = sheet.rows[r][c];
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            // Text stays text ("=SUM(A1)" is no formula, "100" no number); empty cells exist
            // as blanks so that the borders close around the whole range.
            EXPECT_EQ(cell.kind, cell.text.isEmpty() ? QStringLiteral("blank") : QStringLiteral("string"));
            EXPECT_EQ(cell.borders, QStringLiteral("thin,thin,thin,thin"));
            EXPECT_TRUE(cell.shrink);
            // Only the caption row carries a fill; the data rows have no solid fill.
            EXPECT_EQ(cell.fill, r == 0 ? QStringLiteral("FFC8C8C8") : QString());
        }
    }
}

TEST_F(GridToSpreadsheet, EmptyResultsAndMovedColumnsExportAsShown)
{
    // A search without rows still gives the caption row.
    OnButtonClick(search);
    ASSERT_EQ(grid->rowCount(), 0);
    OnButtonClick(exportButton);
    Sheet sheet = readSheet(openedPath());
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.row(0), (QStringList{"Name", "Balance\nEUR", "VIP"}));

    insertCustomers();
    OnButtonClick(search);
    // The section moves on screen only, and the export follows that visual order.
    grid->horizontalHeader()->moveSection(2, 0); // VIP dragged to the front
    dialogs->shown.clear();
    OnButtonClick(exportButton);
    sheet = readSheet(openedPath());
    ASSERT_EQ(sheet.rows.size(), 5);
    EXPECT_EQ(sheet.row(0), (QStringList{"VIP", "Name", "Balance\nEUR"}));
    EXPECT_EQ(sheet.row(4), (QStringList{Lang().Yes, "Smith", "EUR 12.50"}));
}

TEST_F(GridToSpreadsheet, EveryExportGetsAFileOfItsOwn)
{
    insertCustomers();
    OnButtonClick(search);
    OnButtonClick(exportButton);
    const QString first = openedPath();
    // A second export within the same second gets the counter suffix, so both files exist side by
    // side.
    OnButtonClick(exportButton); // very likely within the same second
    const QString second = openedPath();
    EXPECT_NE(first, second);
    EXPECT_EQ(exports().size(), 2);
    EXPECT_EQ(readSheet(first).rows.size(), 5);
    EXPECT_EQ(readSheet(second).rows.size(), 5);
}

TEST_F(GridToSpreadsheet, WithoutAnApplicationTheUserLearnsWhereTheFileIs)
{
    insertCustomers();
    OnButtonClick(search);
    auto *noApp = new NoApplicationDialogs;
    // install takes ownership of noApp; the raw pointer stays for reading its entries, and the
    // fixture's dialogs points at it too so that openedPath reads the new recorder.
    Dialogs::install(std::unique_ptr<Dialogs>(noApp));
    dialogs = noApp;

    // The action still returns true when no application opens the file, and then tells where the
    // file was written.
    EXPECT_TRUE(GridToExcelAction(exportButton));
    ASSERT_EQ(noApp->shown.size(), 2);
    const QString path = noApp->shown[0].text;
    EXPECT_EQ(noApp->shown[0].kind, QStringLiteral("desktop"));
    EXPECT_EQ(noApp->shown[1].kind, QStringLiteral("message"));
    EXPECT_EQ(noApp->shown[1].icon, Dialogs::Information);
    EXPECT_TRUE(noApp->shown[1].text.contains(path)) << noApp->shown[1].text.toStdString();
    EXPECT_EQ(readSheet(path).rows.size(), 5); // the file stays
}

TEST_F(GridToSpreadsheet, BatchModePrintsThePathAndOpensNothing)
{
    insertCustomers();
    OnButtonClick(search);
    RunMode::set({true, false});
    // Batch dialogs are installed together with the batch run mode; stderr is captured to check
    // the one line written.
    Dialogs::install(std::make_unique<BatchDialogs>());
    testing::internal::CaptureStderr();
    const bool goOn = GridToExcelAction(exportButton);
    const QString out = QString::fromUtf8(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(goOn);
    ASSERT_EQ(exports().size(), 1);
    const QString path = QFileInfo(QDir(exportFolder).filePath(exports().first())).absoluteFilePath();
    // The one line a job reads: nothing else is printed, no box is answered.
    EXPECT_EQ(out, QStringLiteral("written: ") + path + QLatin1Char('\n'));
    EXPECT_EQ(readSheet(path).row(4), (QStringList{"Smith", "EUR 12.50", Lang().Yes}));
}

TEST_F(GridToSpreadsheet, NothingToExportEndsQuietlyButAWrongControlIsReported)
{
    // Before the first search the grid has no columns.
    struct Case {
        const char *resultControl;
        bool searched;
        bool errorBox;
    };
    // Empty and unknown control names end silently; an existing control that is not a grid gives
    // one error box naming it.
    const Case cases[] = {
        {"grid", false, false},                                                    // no visible columns yet
        {"noSuchControl", true, false}, {"", true, false}, {"edName", true, true}, // a control, but not a grid
        {"btnSearch", true, true},
    };
    insertCustomers();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resultControl);
        // The first case runs before any search, so the grid still has no columns; every later
        // case searches first.
        if (c.searched)
            OnButtonClick(search);
        dialogs->shown.clear();
        exportButton->dbResultControl = QString::fromLatin1(c.resultControl);
        // Every case returns false and writes no file.
        EXPECT_FALSE(GridToExcelAction(exportButton));
        EXPECT_TRUE(exports().isEmpty());
        if (!c.errorBox) {
            EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(dialogs->shown.size(), 1);
        EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Error);
        EXPECT_TRUE(dialogs->shown[0].text.contains(QString::fromLatin1(c.resultControl)));
    }
}

TEST_F(GridToSpreadsheet, AFolderThatCannotBeMadeIsReportedWithItsPath)
{
    insertCustomers();
    OnButtonClick(search);
    // A file where the export folder should be.
    QFile blocker(exportFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(GridToExcelAction(exportButton));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QDir::toNativeSeparators(exportFolder)))
        << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(grid->rowCount(), 4); // the grid is untouched

    // Once the way is clear the same button works.
    ASSERT_TRUE(QFile::remove(exportFolder));
    dialogs->shown.clear();
    EXPECT_TRUE(GridToExcelAction(exportButton));
    EXPECT_EQ(exports().size(), 1);
}

TEST_F(GridToSpreadsheet, TextsLongerThanACellHoldAreShortenedWithANotice)
{
    // A cell holds 32,767 characters; the cut never splits a character outside the BMP.
    QString longText(32766, QLatin1Char('x'));
    longText += QStringLiteral("\U0001F600 and more");
    insert(longText, 1, 1);
    OnButtonClick(search);
    EXPECT_TRUE(GridToExcelAction(exportButton));
    // Two entries: the warning about the shortened text, then the hand-over to the desktop.
    ASSERT_EQ(dialogs->shown.size(), 2) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Warning);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("shortened")));
    const Sheet sheet = readSheet(openedPath());
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.row(1).value(0), QString(32766, QLatin1Char('x')));
    // A balance of 1 shows with two decimals as "EUR 1.00"; only the name column was shortened.
    EXPECT_EQ(sheet.row(1).value(1), QStringLiteral("EUR 1.00"));
}

} // namespace
