// Reports driven by a project script, read back from the PDF they write: a template with the
// script's data and variables, the output in batch mode, misuse and the formats this version
// cannot write as script errors, the project's frxReportBeforePrint changing what prints, and
// SQLExecute inside a report on the application's connection.
#include "core/RunMode.h"
#include "reports/ReportFunctions.h"
#include "reports/designer/ReportDesigner.h"
#include "script/lib/FunctionLibrary.h"
#include "support/ReportFixtures.h"
#include "support/ScriptProjectFixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

using orvanta::script::Value;

const QByteArray Tables = "[people]\n-name=TEXT\n-city=TEXT\n";
const QString Rows = QStringLiteral("INSERT INTO %1 (name, city) VALUES ('Ann', 'Paris'), ('Bob', 'Rome')");

// The project's routines; each test adds its own frxReportBeforePrint, or none.
const char *Library = R"(
var Kept: TfrxReportComponent;
    Seen: string;
    SqlErrors: string;

function OnSQLException(Sender: TObject; Msg, SQL: string): Boolean;
begin
  SqlErrors := SqlErrors + Msg + ';';
  Result := False;
end;

function NewReport(Template: string): TfrxReport;
var Q: TDataSet;
    D: TfrxDBDataset;
begin
  SQLQuery('SELECT name, city FROM people ORDER BY name', Q);
  D := TfrxDBDataset.Create(nil);
  D.UserName := 'People';
  D.DataSet := Q;
  Result := TfrxReport.Create(nil);
  if not Result.LoadFromFile(Template) then
    raise Exception.Create('not loaded: ' + Template);
  Result.DataSets.Add(D);
end;

function ExportPdf(Template, Pdf: string): Boolean;
var R: TfrxReport;
    F: TfrxPDFExport;
begin
  R := NewReport(Template);
  R.Variables['Greeting'] := '''Hello from the script''';
  F := TfrxPDFExport.Create(nil);
  F.FileName := Pdf;
  F.ShowDialog := False;
  Result := False;
  if R.PrepareReport then
    Result := R.Export(F);
  F.Free;
  R.Free;
end;

procedure Show(Template: string);
begin
  NewReport(Template).ShowReport;
end;

procedure PrintIt(Template: string);
begin
  NewReport(Template).Print;
end;

function Design(Template, Pdf: string): Boolean;
var R: TfrxReport;
    F: TfrxPDFExport;
begin
  R := NewReport(Template);
  R.DesignReport;
  F := TfrxPDFExport.Create(nil);
  F.FileName := Pdf;
  F.ShowDialog := False;
  Result := R.PrepareReport and R.Export(F);
end;

function ExportAs(Kind, Template, Path: string): Boolean;
var F: TfrxCustomExportFilter;
begin
  if Kind = 'BASE' then F := TfrxCustomExportFilter.Create(nil);
  if Kind = 'RTF' then F := TfrxRTFExport.Create(nil);
  if Kind = 'XLS' then F := TfrxXLSExport.Create(nil);
  if Kind = 'HTML' then F := TfrxHTMLExport.Create(nil);
  if Kind = 'ODT' then F := TfrxODTExport.Create(nil);
  if Kind = 'ODS' then F := TfrxODSExport.Create(nil);
  if Kind = 'JPEG' then F := TfrxJPEGExport.Create(nil);
  if Kind = 'TIFF' then F := TfrxTIFFExport.Create(nil);
  F.FileName := Path;
  Result := NewReport(Template).Export(F);
end;

procedure FreedReport(Template: string);
var R: TfrxReport;
begin
  R := NewReport(Template);
  R.Free;
  R.PrepareReport;
end;

procedure DataSetsOfFreedReport(Template: string);
var R: TfrxReport;
    S: TfrxReportDataSets;
begin
  R := NewReport(Template);
  S := R.DataSets;
  R.Free;
  S.Clear;
end;

procedure FreedDataSet(Template: string);
var R: TfrxReport;
    Q: TDataSet;
    D: TfrxDBDataset;
begin
  R := NewReport(Template);
  SQLQuery('SELECT name FROM people', Q);
  D := TfrxDBDataset.Create(nil);
  D.DataSet := Q;
  R.DataSets.Add(D);
  Q.Free;
  R.PrepareReport;
end;

procedure ForeignFilter(Template: string);
var L: TStringList;
begin
  L := TStringList.Create;
  NewReport(Template).Export(TfrxCustomExportFilter(L));
end;

procedure ForeignDataSet(Template: string);
var L: TStringList;
begin
  L := TStringList.Create;
  NewReport(Template).DataSets.Add(TfrxDataSet(L));
end;

procedure NoFileName(Template: string);
var F: TfrxPDFExport;
begin
  F := TfrxPDFExport.Create(nil);
  F.ShowDialog := False;
  NewReport(Template).Export(F);
end;

procedure NoTemplate(Template: string);
begin
  TfrxReport.Create(nil).PrepareReport;
end;

function UseKept: string;
begin
  Result := Kept.Name;
end;

function GetSeen: string;
begin
  Result := Seen;
end;

function GetSqlErrors: string;
begin
  Result := SqlErrors;
end;
)";

// A template of our own: the title, a variable, a header and the people.
const char *Template = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0" ScriptLanguage="PascalScript" ScriptText.Text="%1">
  <Datasets><item DataSetName="People"/></Datasets>
  <Variables><item Name="Greeting" Value="'template greeting'"/></Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="148" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="ReportTitle1" Height="50" Top="10" Width="718">
      <TfrxMemoView Name="Title" Left="0" Top="0" Width="700" Height="20" Text="People list"/>
      <TfrxMemoView Name="Hello" Left="0" Top="24" Width="700" Height="20" Text="[Greeting]"/>
    </TfrxReportTitle>
    <TfrxPageHeader Name="PageHeader1" Height="20" Top="70" Width="718">
      <TfrxMemoView Name="HName" Left="0" Top="0" Width="300" Height="18" Text="Name"/>
      <TfrxMemoView Name="HCity" Left="300" Top="0" Width="300" Height="18" Text="City"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Height="20" Top="100" Width="718" DataSet="People" DataSetName="People">
      <TfrxMemoView Name="MName" Left="0" Top="0" Width="300" Height="18" Text="[People.&#34;name&#34;]"/>
      <TfrxMemoView Name="MCity" Left="300" Top="0" Width="300" Height="18" Text="[People.&#34;city&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

class ReportScript : public ScriptProjectFixture {
protected:
    void SetUp() override
    {
        ScriptProjectFixture::SetUp();
        if (IsSkipped())
            return;
        RegisterReportFunctions();
        InstallReportSqlExecutor();
    }
    // The project with `hook` (frxReportBeforePrint, or nothing) and a template named
    // people.fr3 in its Report folder, whose report script is `reportScript`.
    void open(const char *hook, const QString &reportScript = QStringLiteral("begin end."))
    {
        const std::string source = std::string(Library) + hook + "\nbegin\nend.\n";
        QString escaped = reportScript.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("&#13;&#10;")).replace(QLatin1Char('\''), "&#39;");
        project.write(QStringLiteral("Report/people.fr3"), QString::fromUtf8(Template).arg(escaped).toUtf8());
        dialogs->shown.clear();
        if (!opened) {
            opened = true;
            openProject(Tables, QStringLiteral("people"), Rows, {}, source.c_str());
            return;
        }
        // The same tables and rows, a new script.
        project.write(QStringLiteral("Script/script.pas"), QByteArray::fromStdString(source));
        OpenScriptedForms(project.path(), main, script, &app);
        ASSERT_TRUE(script->RunScript()) << dialogs->texts().join(u'\n').toStdString();
    }
    int count(const QString &where)
    {
        auto rs = db().query(QStringLiteral("SELECT COUNT(*) FROM people WHERE ") + where);
        return rs && !rs->eof() ? rs->value(0).toInt() : -1;
    }
    Value text(const QString &s) { return Value::string(s.toStdU16String()); }
    bool opened = false;
    // Exports people.fr3 through the script and reads the PDF back (empty when it failed).
    QString exportedText(bool expectExported = true)
    {
        const QString pdf = dir.path() + QStringLiteral("/out.pdf");
        QFile::remove(pdf);
        const Value ok = run("ExportPdf", {text(QStringLiteral("people.fr3")), text(pdf)});
        EXPECT_TRUE(script->engine().lastError().ok) << script->engine().lastError().message;
        EXPECT_EQ(ok.toBool(), expectExported) << dialogs->texts().join(u'\n').toStdString();
        return QFileInfo::exists(pdf) ? PdfLines(PdfPages(pdf).join(u'\n')).join(u'\n') : QString();
    }
};

TEST_P(ReportScript, ScriptExportsItsDataAndVariablesToPdf)
{
    open("");
    const QString pdf = exportedText();
    QString missing;
    EXPECT_TRUE(ContainsInOrder(pdf,
                                {QStringLiteral("People list"), QStringLiteral("Hello from the script"),
                                 QStringLiteral("Name"), QStringLiteral("City"), QStringLiteral("Ann"),
                                 QStringLiteral("Paris"), QStringLiteral("Bob"), QStringLiteral("Rome")},
                                &missing))
        << missing.toStdString() << "\n"
        << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("template greeting")));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'\n').toStdString();
}

TEST_P(ReportScript, EveryFilterWritesItsFormat)
{
    open("");
    struct Case {
        const char *kind, *file;
        QByteArray magic; // how the file begins
    };
    const Case cases[] = {
        {"XLS", "out.xlsx", "PK"},
        {"ODS", "out.ods", "PK"},
        {"ODT", "out.odt", "PK"},
        {"RTF", "out.rtf", "{\\rtf1"},
        {"HTML", "out.html", "<!DOCTYPE html>"},
        {"JPEG", "out.jpg", "\xFF\xD8\xFF"},
        {"TIFF", "out.tif", "II*"},
    };
    for (const Case &c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.file);
        EXPECT_TRUE(
            run("ExportAs", {text(QLatin1String(c.kind)), text(QStringLiteral("people.fr3")), text(path)}).toBool())
            << c.kind << ": " << script->engine().lastError().message << dialogs->texts().join(u'\n').toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.kind;
        EXPECT_TRUE(f.read(c.magic.size()) == c.magic) << c.kind;
    }
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'\n').toStdString();
}

TEST_P(ReportScript, ProjectTemplateLoadsFromTheTestTemplates)
{
    // A template of the report tests, by its full path: its dataset is named in the template
    // and comes from the script under that name.
    open("");
    const QString path = QStringLiteral(ORVANTA_SOURCE_DIR "/tests/reports/templates/list.fr3");
    const QString pdf = dir.path() + QStringLiteral("/list.pdf");
    EXPECT_TRUE(run("ExportPdf", {text(path), text(pdf)}).toBool())
        << script->engine().lastError().message << dialogs->texts().join(u'\n').toStdString();
    const QString all = PdfLines(PdfPages(pdf).join(u'\n')).join(u'\n');
    EXPECT_TRUE(ContainsInOrder(all,
                                {QStringLiteral("People list"), QStringLiteral("Ann"), QStringLiteral("Paris"),
                                 QStringLiteral("Bob"), QStringLiteral("Rome"), QStringLiteral("Page 1 of 1")}))
        << all.toStdString();
}

TEST_P(ReportScript, BatchModeWritesPreviewAndPrintAsPdf)
{
    open("");
    RunMode::set({true, false});
    for (const char *routine : {"Show", "PrintIt"}) {
        dialogs->shown.clear();
        run(routine, {text(QStringLiteral("people.fr3"))});
        ASSERT_TRUE(script->engine().lastError().ok) << routine << ": " << script->engine().lastError().message;
        ASSERT_EQ(dialogs->shown.size(), 1) << routine << ": " << dialogs->texts().join(u'\n').toStdString();
        EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("desktop")) << routine;
        const QString pdf = dialogs->shown[0].text;
        EXPECT_TRUE(pdf.endsWith(QStringLiteral(".pdf"))) << routine;
        EXPECT_TRUE(PdfPages(pdf).join(u'\n').contains(QStringLiteral("People list"))) << routine;
        QFile::remove(pdf);
    }
}

TEST_P(ReportScript, DesignReportGoesOnWithTheTemplateAsDesigned)
{
    // The designer opens modally on the script's template, showing its file; what the person
    // changes there is what the report prints afterwards.
    open("");
    RunMode::set({false, false});
    QString shownFile;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<reports::designer::ReportDesigner *>(w); d && d->isVisible()) {
                shownFile = d->document().fileName();
                reports::Node *title = d->document().root().findByName(u"Title");
                if (title)
                    d->document().change(QStringLiteral("edit"),
                                         {{title, QStringLiteral("Text"), QStringLiteral("Designed title")}});
                d->done(QDialog::Accepted);
            }
    });
    const QString pdf = dir.path() + QStringLiteral("/designed.pdf");
    EXPECT_TRUE(run("Design", {text(QStringLiteral("people.fr3")), text(pdf)}).toBool())
        << script->engine().lastError().message << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(shownFile.endsWith(QStringLiteral("Report/people.fr3"))) << shownFile.toStdString();
    const QString all = PdfLines(PdfPages(pdf).join(u'\n')).join(u'\n');
    EXPECT_TRUE(ContainsInOrder(all, {QStringLiteral("Designed title"), QStringLiteral("Ann")})) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("People list")));
}

TEST_P(ReportScript, MisuseAndMissingFormatsAreScriptErrors)
{
    open("");
    struct Case {
        const char *routine;
        const char *kind; // the filter of ExportAs
        const char *errorClass;
        const char *inMessage;
    };
    const Case cases[] = {
        {"ExportAs", "BASE", "Exception", "writes nothing"},
        {"FreedReport", nullptr, "EAccessViolation", ""},
        {"DataSetsOfFreedReport", nullptr, "EAccessViolation", ""},
        {"FreedDataSet", nullptr, "EAccessViolation", "no longer exists"},
        {"ForeignFilter", nullptr, "EInvalidCast", "TfrxCustomExportFilter"},
        {"ForeignDataSet", nullptr, "EInvalidCast", "TfrxDBDataset"},
        {"NoFileName", nullptr, "Exception", "FileName"},
        {"NoTemplate", nullptr, "Exception", "LoadFromFile"},
    };
    for (const Case &c : cases) {
        std::vector<Value> args;
        if (c.kind)
            args.push_back(text(QString::fromLatin1(c.kind)));
        args.push_back(text(QStringLiteral("people.fr3")));
        if (c.kind)
            args.push_back(text(QStringLiteral("/tmp/never-written")));
        run(c.routine, args);
        const auto &err = script->engine().lastError();
        const std::string what = std::string(c.routine) + (c.kind ? std::string(" ") + c.kind : std::string());
        EXPECT_FALSE(err.ok) << what;
        EXPECT_EQ(err.className, c.errorClass) << what << ": " << err.message;
        EXPECT_NE(err.message.find(c.inMessage), std::string::npos) << what << ": " << err.message;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/never-written")));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'\n').toStdString();
}

TEST_P(ReportScript, BeforePrintHookOfTheProject)
{
    struct Case {
        const char *name;
        const char *hook;
        bool exported;
        QStringList present, absent;
        const char *seen;   // what the hook noted, in order
        const char *dialog; // part of the error box; none when empty
    };
    const Case cases[] = {
        {"no hook", "", true, {"People list", "Name", "City", "Ann", "Rome"}, {}, "", ""},
        {"changes objects",
         R"(procedure frxReportBeforePrint(Sender: TfrxReportComponent);
            begin
              if Sender.Name = 'Title' then Sender.Text := 'Changed by the project';
              if Sender.Name = 'HCity' then Sender.Visible := False;
              if Sender.Name = 'MName' then TfrxMemoView(Sender).Text := '<' + Sender.Text + '>';
              if (Sender.Name = 'Title') or (Sender.Name = 'MasterData1') then
                Seen := Seen + Sender.Name + ':' + Sender.ClassName + ';';
              Kept := Sender;
            end;)",
         true,
         {"Changed by the project", "Name", "<Ann>", "Paris", "<Bob>", "Rome"},
         {"People list", "City"},
         "Title:TfrxMemoView;MasterData1:TfrxMasterData;MasterData1:TfrxMasterData;",
         ""},
        {"raises",
         R"(procedure frxReportBeforePrint(Sender: TfrxReportComponent);
            begin
              if Sender.Name = 'MName' then raise Exception.Create('no names today');
            end;)",
         false,
         {},
         {},
         "",
         "no names today"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.hook);
        const QString pdf = exportedText(c.exported);
        for (const QString &s : c.present)
            EXPECT_TRUE(pdf.contains(s)) << s.toStdString() << " in\n" << pdf.toStdString();
        for (const QString &s : c.absent)
            EXPECT_FALSE(pdf.contains(s)) << s.toStdString() << " in\n" << pdf.toStdString();
        EXPECT_EQ(call("GetSeen"), QString::fromLatin1(c.seen));
        if (*c.dialog) {
            ASSERT_EQ(dialogs->shown.size(), 1);
            EXPECT_TRUE(dialogs->shown[0].text.contains(QString::fromLatin1(c.dialog)))
                << dialogs->shown[0].text.toStdString();
            EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("frxReportBeforePrint")));
        } else {
            EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'\n').toStdString();
        }
        if (*c.seen) {
            // The object handed to the hook lives only for its call.
            run("UseKept");
            const auto &err = script->engine().lastError();
            EXPECT_EQ(err.className, "EAccessViolation");
            EXPECT_NE(err.message.find("no longer valid"), std::string::npos) << err.message;
        }
    }
}

TEST_P(ReportScript, SQLExecuteInAReportRunsOnTheApplicationsConnection)
{
    struct Case {
        const char *statement;
        bool errorBox;
    };
    const Case cases[] = {
        {"INSERT INTO people (name, city) VALUES ('Cy', 'Oslo')", false},
        {"INSERT INTO nowhere (name) VALUES ('Cy')", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        open("",
             QStringLiteral("begin\n  SQLExecute('%1');\nend.")
                 .arg(QString::fromLatin1(c.statement).replace(QLatin1Char('\''), QStringLiteral("''"))));
        const int before = count(QStringLiteral("name = 'Cy'"));
        const QString pdf = exportedText();
        EXPECT_TRUE(pdf.contains(QStringLiteral("People list")));
        EXPECT_EQ(count(QStringLiteral("name = 'Cy'")), before + (c.errorBox ? 0 : 1));
        // No OnSQLException for reports: the box, and on its default Yes the statement.
        EXPECT_EQ(call("GetSqlErrors"), QString());
        if (c.errorBox) {
            ASSERT_EQ(dialogs->shown.size(), 2) << dialogs->texts().join(u'\n').toStdString();
            EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Script: \rSQLExecute")))
                << dialogs->shown[0].text.toStdString();
            EXPECT_EQ(dialogs->shown[1].text, QString::fromLatin1(c.statement));
        } else {
            EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(u'\n').toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ReportScript, ReportScript, ::testing::Values(false, true), DialectName);

} // namespace
