// Reports for project scripts:
//
//   Q := nil;
//   SQLQuery('SELECT name, city FROM people', Q);
//   D := TfrxDBDataset.Create(nil);
//   D.UserName := 'People';
//   D.DataSet := Q;
//   R := TfrxReport.Create(nil);
//   R.LoadFromFile('list.fr3');          // as given, else in the project or its Report folder
//   R.DataSets.Add(D);
//   R.Variables['Title'] := '''Customers''';
//   F := TfrxPDFExport.Create(nil);
//   F.FileName := 'C:\out\list.pdf';
//   F.ShowDialog := False;
//   if R.PrepareReport then R.Export(F);  // or R.ShowReport, R.Print
//
// Objects a script creates belong to it: Free deletes them, the engine deletes what is left.
// Every handler first makes sure its object is one of ours and alive, since a script can
// hand any object to any member through a cast.
//
// What a report run finds wrong (the template, its script, a cancelled run) is told to the
// user as the report buttons tell it, and the member answers False; what the script does
// wrong (no template, a dead object, a format this version cannot write) is a script error
// it can catch.
//
// DesignReport opens the report designer on the report's template and goes on with what the
// designer left. The formats other than PDF are not in this version: exporting through the
// other filters is a script error naming the format.
#include "script/host/ReportClasses.h"
#include "script/host/MemberTable.h"
#include "script/host/TScript.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "core/ScriptSeam.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFunctions.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/export/ReportExport.h"
#include "reports/preview/ReportOutput.h"
#include "script/lib/DataSetClasses.h"
#include "settings/AppContext.h"

#include <QFileInfo>
#include <QLocale>
#include <unordered_map>
#include <vector>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// ---- the objects

struct ScriptReport;

// The object behind a report's DataSets property, embedded in its ScriptReport so it lives and
// dies with it; it is entered in live() as Kind::DataSets when the report is created, but gets a
// handle only on the first read of DataSets.
struct ReportDataSetsObject {
    ScriptReport *report = nullptr;
};

struct DBDataSet {
    QString userName;
    // A handle, not a pointer: the script may free its data set at any time, so each use
    // re-resolves it (ScriptDataSetOf, isValid) and a dead one is caught there.
    uint32_t dataSet = 0; // the script's TDataSet; 0 = none
};

// One script TfrxReport. It does not own the DBDataSets it lists: freeDBDataSet removes a dying
// dataset from every report. prepared tells whether the engine's pages still match the template,
// datasets and variables, so LoadFromFile, DataSets.Add/Clear, setting a variable and a designer
// reload all set it back to false.
struct ScriptReport {
    reports::ReportEngine engine;
    QString fileName;
    bool prepared = false;
    std::vector<DBDataSet *> dataSets;
    // handDataSets withdraws these names before handing the current datasets, so a dataset removed
    // since the last prepare does not stay in the engine.
    QStringList handedNames; // the dataset names given to the engine by the last prepare
    // Its address is the live() key that dataSetsOwner checks, and its back pointer is how
    // DataSets members find their report.
    ReportDataSetsObject dataSetsObject{this};
    // 0 until DataSets is first read; freeReport invalidates it so the script's handle cannot
    // reach the embedded object after the report is deleted.
    uint32_t dataSetsHandle = 0;
};

// The state of any export filter object; createFilter picks format and kind from the class being
// constructed. exportReport reads fileName, defaultPath, showDialog and openAfterExport.
struct ExportFilter {
    const char *format = "PDF"; // as the user reads it
    // exportReport sends -1 through the engine's own PDF writer, refuses -2 with a script error,
    // and casts any other value to reports::ExportFormat.
    int kind = -1;              // -1 PDF, -2 the base filter (writes nothing), else a reports::ExportFormat
    QString fileName, defaultPath;
    bool showDialog = true, openAfterExport = false, showProgress = true, overwritePrompt = false;
    // Reached by scripts only through TfrxJPEGExport's SeparateFiles property.
    bool separateFiles = false;
};

// The state of a TfrxDesigner: two directory texts that the script sets and reads back through
// OpenDir and SaveDir.
struct Designer {
    QString openDir, saveDir;
};

// Handles reach any object a script passes, so a pointer is taken for one of ours only when it
// is known to be one, of the kind the member needs.
enum class Kind { Report, DataSets, DBDataSet, Filter, Designer, Printing };

// A function-local static, so it exists on first use and is shared by every engine. Keys are the
// addresses of objects this file created, plus printing objects while beforePrint runs; each is
// erased when its object goes, so an address found here with the right kind is a live object of
// that kind.
std::unordered_map<const void *, Kind> &live()
{
    static std::unordered_map<const void *, Kind> objects;
    return objects;
}

// A null pointer lands on end(). A live object of another kind fails too: a report's DataSets
// object is Kind::DataSets, so passing it to a TfrxReport member raises EInvalidCast rather than
// being cast to a ScriptReport.
template<typename T> T *ours(void *p, Kind kind, const char *className)
{
    auto it = p ? live().find(p) : live().end();
    if (it == live().end() || it->second != kind)
        throw ScriptError(std::string("A ") + className + " object is required", "EInvalidCast");
    return static_cast<T *>(p);
}

// Three separate failures for an argument: not an object or nil is EInvalidCast; a handle that no
// longer resolves is EAccessViolation; a live object of the wrong kind is EInvalidCast again
// through ours.
template<typename T> T *argOf(HostCall &c, size_t i, Kind kind, const char *className)
{
    const Value &v = c.args.at(i);
    if (!v.isObject() || v.toHandle() == 0)
        throw ScriptError(std::string("A ") + className + " object is required", "EInvalidCast");
    void *p = c.engine.resolve(v.toHandle());
    if (!p)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return ours<T>(p, kind, className);
}

// The instance of the call, checked the same way as an argument; the class name only words the
// error.
ScriptReport *reportOf(HostCall &c) { return ours<ScriptReport>(c.instance, Kind::Report, "TfrxReport"); }
DBDataSet *dbDataSetOf(HostCall &c) { return ours<DBDataSet>(c.instance, Kind::DBDataSet, "TfrxDBDataset"); }
ExportFilter *filterOf(HostCall &c) { return ours<ExportFilter>(c.instance, Kind::Filter, "TfrxCustomExportFilter"); }
Designer *designerOf(HostCall &c) { return ours<Designer>(c.instance, Kind::Designer, "TfrxDesigner"); }
// Printing objects are entered in live() only for the length of one frxReportBeforePrint call, so
// a handle the script kept past it fails here.
reports::PrintingObject *printingOf(HostCall &c)
{
    return ours<reports::PrintingObject>(c.instance, Kind::Printing, "TfrxReportComponent");
}

// Reports speak to the user over the main form.
QWidget *owner() { return TAForm::mainForm(); }

// The engine's deleter for a report. Both the report and its embedded DataSets object leave
// live(), and the DataSets handle is invalidated, before the memory goes; the DBDataSets it lists
// are left alone, as they belong to the script.
void freeReport(Engine &e, ScriptReport *r)
{
    live().erase(r);
    live().erase(&r->dataSetsObject);
    if (r->dataSetsHandle)
        e.invalidate(r->dataSetsHandle);
    delete r;
}

// A dataset that goes leaves every report that had it.
void freeDBDataSet(DBDataSet *d)
{
    // Erased first, so the scan below visits only reports. The scan then drops the dataset from
    // every report's list, leaving no report with a dangling pointer; its cost grows with the
    // number of live objects.
    live().erase(d);
    for (auto &[p, kind] : live())
        if (kind == Kind::Report) {
            // live() keys are const void *, so the report is recovered by casting the constness
            // away.
            auto &list = static_cast<ScriptReport *>(const_cast<void *>(p))->dataSets;
            list.erase(std::remove(list.begin(), list.end(), d), list.end());
        }
    delete d;
}

// The deleter for kinds that nothing else points at, used here for Designer and ExportFilter.
template<typename T> void freeSimple(void *p)
{
    live().erase(p);
    delete static_cast<T *>(p);
}

// ---- TfrxReport

void createReport(HostCall &c)
{
    // AOwner is not read. The DataSets object is entered now, while its handle is made later by
    // getDataSets.
    auto *r = new ScriptReport;
    live().emplace(r, Kind::Report);
    live().emplace(&r->dataSetsObject, Kind::DataSets);
    // The deleter needs the engine to invalidate the DataSets handle, so a pointer to it is
    // captured.
    Engine *engine = &c.engine;
    c.result = Value::object(c.engine.registerObject(
        r, "TfrxReport", [engine](void *p) { freeReport(*engine, static_cast<ScriptReport *>(p)); }));
}

// A relative name that is not found as given is looked for in the project and its Report
// folder, where the report buttons keep their templates.
QString templatePath(QString name)
{
    // Backslashes become slashes, and an empty, absolute or already existing name is returned as
    // it is.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || QFileInfo(name).isAbsolute() || QFileInfo(name).isFile())
        return name;
    const QString project = TAForm::contextOf(TAForm::mainForm()).ProjectFolder;
    if (project.isEmpty())
        return name;
    // Candidates are plain concatenations: with a project folder 'C:/p/' and the name 'list.fr3'
    // they are 'C:/p/list.fr3' and then 'C:/p/Report/list.fr3'.
    for (const QString &candidate : {project + name, project + QStringLiteral("Report/") + name})
        if (QFileInfo(candidate).isFile())
            return candidate;
    // Not found anywhere: the name comes back unchanged and the caller's own isFile check decides
    // what follows.
    return name;
}

// A missing file answers False, or raises EFOpenError naming the text the script gave when
// ExceptionIfNotFound is True. A file the engine cannot load raises its message. On success
// FileName becomes the resolved path, which DesignReport later opens and reloads.
void loadFromFile(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    const QString given = qstr(c.args.at(0));
    const QString path = templatePath(given);
    if (!QFileInfo(path).isFile()) {
        if (c.args.size() > 1 && c.args[1].toBool())
            throw ScriptError(("Report file not found: " + given).toStdString(), "EFOpenError");
        c.result = Value::boolean(false);
        return;
    }
    QString error;
    if (!r->engine.loadFromFile(path, &error))
        throw ScriptError(error.toStdString());
    r->fileName = path;
    r->prepared = false;
    c.result = Value::boolean(true);
}

// The name is used as given, with no template lookup, and FileName keeps its old value.
void saveToFile(HostCall &c)
{
    QString error;
    if (!reportOf(c)->engine.saveToFile(qstr(c.args.at(0)), &error))
        throw ScriptError(error.toStdString(), "EFCreateError");
}

// The script's data as the report reads it: a copy of the rows as they are now, so the data
// set may move or go while the report runs.
std::shared_ptr<reports::BufferedDataSet> snapshot(const ScriptDataSet &set)
{
    // A column is numeric when every non-null value in it is an integer or double type. Traced:
    // values 1 and 2.5 give true; 1 then 'x' give false, and a later number cannot set it back,
    // because once seen[i] holds the old flag is and-ed in. A column that is null in every row
    // stays false.
    std::vector<bool> numeric(size_t(set.names.size()), false);
    std::vector<bool> seen(numeric.size(), false);
    for (const auto &row : set.rows)
        for (size_t i = 0; i < row.size() && i < numeric.size(); ++i) {
            const QVariant &v = row[i];
            if (v.isNull() || !v.isValid())
                continue;
            const int t = v.typeId();
            const bool number = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double
                || t == QMetaType::UInt || t == QMetaType::ULongLong;
            numeric[i] = (seen[i] ? numeric[i] : true) && number;
            seen[i] = true;
        }
    auto data = std::make_shared<reports::BufferedDataSet>(set.names, numeric);
    for (const auto &row : set.rows) {
        std::vector<QVariant> cells(row.begin(), row.end());
        cells.resize(size_t(set.names.size()));
        data->appendRow(std::move(cells));
    }
    return data;
}

// A dataset without a user name is the report's main data, "Report", as for the buttons.
QString dataSetName(const DBDataSet &d)
{
    // Blank or spaces-only names become "Report"; ' People ' becomes 'People'.
    return d.userName.trimmed().isEmpty() ? QStringLiteral("Report") : d.userName.trimmed();
}

// Names handed by the last prepare are withdrawn first, then each dataset that has a data set
// attached is handed a fresh snapshot under its name; datasets with none are skipped. A freed data
// set stops the loop with EAccessViolation, and handedNames already covers every name handed
// before that point.
void handDataSets(HostCall &c, ScriptReport *r)
{
    for (const QString &name : r->handedNames)
        r->engine.setDataSet(name, nullptr);
    r->handedNames.clear();
    for (DBDataSet *d : r->dataSets) {
        if (!d->dataSet)
            continue;
        ScriptDataSet *set = ScriptDataSetOf(c.engine, Value::object(d->dataSet));
        if (!set)
            throw ScriptError(
                ("The data set of the report dataset '" + dataSetName(*d) + "' no longer exists").toStdString(),
                "EAccessViolation");
        r->engine.setDataSet(dataSetName(*d), snapshot(*set));
        r->handedNames << dataSetName(*d);
    }
}

// A missing template is the script's error; problems found while preparing are left to
// PrepareReportPages, whose False answer becomes prepared. The ClearLastReport argument is not
// read.
bool prepare(HostCall &c, ScriptReport *r)
{
    if (!r->engine.reportTemplate())
        throw ScriptError("The report has no template: load one with LoadFromFile first");
    handDataSets(c, r);
    r->prepared = PrepareReportPages(r->engine, owner());
    return r->prepared;
}

void prepareReport(HostCall &c) { c.result = Value::boolean(prepare(c, reportOf(c))); }

// The same template check and dataset handover as prepare, but preparing and previewing in one
// step; prepared takes that step's result and nothing is returned to the script.
void showReport(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    if (!r->engine.reportTemplate())
        throw ScriptError("The report has no template: load one with LoadFromFile first");
    handDataSets(c, r);
    r->prepared = PrepareAndPreviewReport(r->engine, owner());
}

// Pages already prepared are shown again without a new run; otherwise a failed prepare skips the
// preview.
void showPreparedReport(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    if (r->prepared || prepare(c, r))
        ShowOrPrintReport(r->engine, rpoPreview, owner());
}

void printReport(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    // Short-circuit: printing is not attempted when preparation fails, and the answer is then
    // False.
    c.result = Value::boolean((r->prepared || prepare(c, r)) && ShowOrPrintReport(r->engine, rpoPrint, owner()));
}

// The filter is checked before anything runs, so the base filter fails without preparing the
// report. The result is set to False first, so a failed prepare, a cancelled dialog or a failed
// write each leave it False.
void exportReport(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    ExportFilter *f = argOf<ExportFilter>(c, 0, Kind::Filter, "TfrxCustomExportFilter");
    if (f->kind == -2)
        throw ScriptError("TfrxCustomExportFilter writes nothing: export with one of its descendants "
                          "(TfrxPDFExport, TfrxXLSExport, ...)");
    c.result = Value::boolean(false);
    if (!r->prepared && !prepare(c, r))
        return;
    const auto format = reports::ExportFormat(f->kind);
    QString path = f->fileName;
    // With no FileName, ShowDialog decides: False is a script error, True asks the user. For the
    // PDF filter the dialog title is 'Export to PDF' and the pattern 'PDF files (*.pdf)'; other
    // formats take their extension from reports::ExportExtension.
    if (path.isEmpty()) {
        if (!f->showDialog)
            throw ScriptError("The export filter has no FileName");
        const QString extension = f->kind == -1 ? QStringLiteral("pdf") : reports::ExportExtension(format);
        path = Dialogs::instance().saveFileName(
            owner(), QStringLiteral("Export to %1").arg(QLatin1String(f->format)), f->defaultPath,
            QStringLiteral("%1 files (*.%2)").arg(QLatin1String(f->format), extension));
        if (path.isEmpty())
            return; // cancelled
    }
    QString error;
    QStringList written;
    // PDF goes through the engine's exportPdf; other formats write the prepared pages through
    // ExportReport, which lists in written the files it made.
    const bool ok = f->kind == -1 ? r->engine.exportPdf(path, &error)
                                  : reports::ExportReport(r->engine.prepared(), format, path, &error, {}, &written);
    // A failed write is shown to the user in a message box and answered with False, not raised to
    // the script.
    if (!ok) {
        Dialogs::instance().messageBox(owner(), error, QStringLiteral("Error"), Dialogs::Error, Dialogs::Ok);
        return;
    }
    if (f->openAfterExport)
        Dialogs::instance().openWithDesktop(written.isEmpty() ? path : written.first());
    c.result = Value::boolean(true);
}

// The designer opens in the project's Report folder, on the current template only when FileName is
// an existing file. Preview data comes from a dataset named Report, in any letter case, whose data
// set is still alive; a later match replaces an earlier one, and a dead data set is skipped here
// rather than raised as in handDataSets.
void designReport(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    reports::designer::DesignerSetup setup;
    const QString project = TAForm::contextOf(TAForm::mainForm()).ProjectFolder;
    if (!project.isEmpty())
        setup.folder = project + QStringLiteral("Report/");
    if (r->engine.reportTemplate() && QFileInfo(r->fileName).isFile())
        setup.file = r->fileName;
    for (DBDataSet *d : r->dataSets)
        if (d->dataSet && dataSetName(*d).compare(u"Report", Qt::CaseInsensitive) == 0)
            if (ScriptDataSet *set = ScriptDataSetOf(c.engine, Value::object(d->dataSet)))
                setup.data = snapshot(*set);
    const QByteArray design = reports::designer::RunReportDesigner(setup, owner());
    // The report goes on with the template as the designer left it.
    if (!setup.file.isEmpty()) {
        QString error;
        if (r->engine.loadFromData(design, r->fileName, &error))
            r->prepared = false;
    }
}

// The handle is made on first read and made again when the old one is no longer valid; every
// handle points at the same embedded object. No deleter is given, because freeReport frees that
// object together with its report.
void getDataSets(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    if (!r->dataSetsHandle || !c.engine.isValid(r->dataSetsHandle))
        r->dataSetsHandle = c.engine.registerObject(&r->dataSetsObject, "TfrxReportDataSets");
    c.result = Value::object(r->dataSetsHandle);
}

void getFileName(HostCall &c) { c.result = str(reportOf(c)->fileName); }
// Only the text changes; nothing is loaded, but DesignReport uses this name both to open and to
// reload.
void setFileName(HostCall &c) { reportOf(c)->fileName = qstr(c.args.at(0)); }

// Report variables hold expressions, so a text is 'quoted' by the script itself; numbers and
// Booleans become their literals.
QString variableExpression(const Value &v)
{
    if (v.isNull() || v.isUnassigned())
        return QStringLiteral("Null");
    if (v.isBool())
        return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.isInt())
        return QString::number(v.rawInt());
    if (v.isFloat())
        return QLocale::c().toString(v.rawFloat(), 'g', 17);
    return qstr(v);
}

// A single handler serves reading and writing; a write is recognised by the call name ending in
// ".SET". Writing resets prepared, and reading returns the stored expression text, quotes and all.
void variables(HostCall &c)
{
    ScriptReport *r = reportOf(c);
    const QString name = qstr(c.args.at(0));
    if (c.name.ends_with(".SET")) {
        r->engine.setVariable(name, variableExpression(c.args.at(1)));
        r->prepared = false;
    } else {
        c.result = str(r->engine.variable(name));
    }
}

// The signatures as scripts see them, default values included.
const ScriptMember kReportMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createReport),
    ScriptMember::method("function LoadFromFile(const FileName: string; ExceptionIfNotFound: Boolean = False): Boolean",
                         loadFromFile),
    ScriptMember::method("procedure SaveToFile(const FileName: string)", saveToFile),
    ScriptMember::method("function PrepareReport(ClearLastReport: boolean = True): boolean", prepareReport),
    ScriptMember::method("procedure ShowReport(ClearLastReport: Boolean = True)", showReport),
    ScriptMember::method("procedure ShowPreparedReport", showPreparedReport),
    ScriptMember::method("function Print: Boolean", printReport),
    ScriptMember::method("function Export(Filter: TfrxCustomExportFilter): boolean", exportReport),
    ScriptMember::method("procedure DesignReport", designReport),
    ScriptMember::property("DataSets", "TfrxReportDataSets", getDataSets),
    ScriptMember::property("FileName", "String", getFileName, setFileName),
    ScriptMember::indexedWritable("Variables", "String", "Variant", variables),
};

// ---- TfrxReportDataSets

ScriptReport *dataSetsOwner(HostCall &c)
{
    return ours<ReportDataSetsObject>(c.instance, Kind::DataSets, "TfrxReportDataSets")->report;
}

// Adding a dataset that is already listed changes nothing but still resets prepared. The argument
// must be a TfrxDBDataset object, whatever the declared parameter type says.
void addDataSet(HostCall &c)
{
    ScriptReport *r = dataSetsOwner(c);
    DBDataSet *d = argOf<DBDataSet>(c, 0, Kind::DBDataSet, "TfrxDBDataset");
    if (std::find(r->dataSets.begin(), r->dataSets.end(), d) == r->dataSets.end())
        r->dataSets.push_back(d);
    r->prepared = false;
}
// The datasets are only unlisted, not freed: they stay the script's to use or free.
void clearDataSets(HostCall &c)
{
    ScriptReport *r = dataSetsOwner(c);
    r->dataSets.clear();
    r->prepared = false;
}
void dataSetCount(HostCall &c) { c.result = Value::integer(qint64(dataSetsOwner(c)->dataSets.size())); }

const ScriptMember kDataSetsMembers[] = {
    ScriptMember::method("procedure Add(ds: TfrxDataSet)", addDataSet),
    ScriptMember::method("procedure Clear", clearDataSets),
    ScriptMember::property("Count", "Integer", dataSetCount),
};

// ---- TfrxDBDataset

void createDBDataSet(HostCall &c)
{
    // The deleter also removes the dataset from every report that lists it.
    auto *d = new DBDataSet;
    live().emplace(d, Kind::DBDataSet);
    c.result = Value::object(
        c.engine.registerObject(d, "TfrxDBDataset", [](void *p) { freeDBDataSet(static_cast<DBDataSet *>(p)); }));
}
// Destroy is Free under its other name.
void destroyDBDataSet(HostCall &c)
{
    // The script's handle is invalidated before the object is deleted, so later uses of it find a
    // dead object rather than freed memory.
    DBDataSet *d = dbDataSetOf(c);
    c.engine.invalidate(c.self);
    freeDBDataSet(d);
}
void getUserName(HostCall &c) { c.result = str(dbDataSetOf(c)->userName); }
void setUserName(HostCall &c) { dbDataSetOf(c)->userName = qstr(c.args.at(0)); }
void getDataSet(HostCall &c)
{
    DBDataSet *d = dbDataSetOf(c);
    // A data set that has since been freed reads as nil, while its stored handle is kept.
    c.result = Value::object(d->dataSet && c.engine.isValid(d->dataSet) ? d->dataSet : 0);
}
void setDataSet(HostCall &c)
{
    DBDataSet *d = dbDataSetOf(c);
    const Value &v = c.args.at(0);
    // nil, or any non-object value, detaches the data set.
    if (!v.isObject() || v.toHandle() == 0) {
        d->dataSet = 0;
        return;
    }
    // Only a script data set is accepted; the handle is stored rather than a pointer, so each
    // later use resolves it again.
    if (!ScriptDataSetOf(c.engine, v))
        throw ScriptError("A TDataSet object is required", "EInvalidCast");
    d->dataSet = v.toHandle();
}

// Destroy and Free share one handler.
const ScriptMember kDBDataSetMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createDBDataSet),
    ScriptMember::method("procedure Destroy", destroyDBDataSet),
    ScriptMember::method("procedure Free", destroyDBDataSet),
    ScriptMember::property("UserName", "String", getUserName, setUserName),
    ScriptMember::property("DataSet", "TDataSet", getDataSet, setDataSet),
};

// ---- TfrxDesigner

void createDesigner(HostCall &c)
{
    auto *d = new Designer;
    live().emplace(d, Kind::Designer);
    // AOwner is not read; the object is freed through freeSimple.
    c.result = Value::object(c.engine.registerObject(d, "TfrxDesigner", freeSimple<Designer>));
}
void getOpenDir(HostCall &c) { c.result = str(designerOf(c)->openDir); }
void setOpenDir(HostCall &c) { designerOf(c)->openDir = qstr(c.args.at(0)); }
void getSaveDir(HostCall &c) { c.result = str(designerOf(c)->saveDir); }
void setSaveDir(HostCall &c) { designerOf(c)->saveDir = qstr(c.args.at(0)); }

const ScriptMember kDesignerMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createDesigner),
    ScriptMember::property("OpenDir", "String", getOpenDir, setOpenDir),
    ScriptMember::property("SaveDir", "String", getSaveDir, setSaveDir),
};

// ---- the export filters

struct FilterClass {
    const char *name;
    const char *format;
    int kind; // as ExportFilter::kind
};
// Maps each filter class to its user-facing format name and kind; PDF is -1 because the engine
// writes it itself rather than through a reports::ExportFormat.
const FilterClass kFilterClasses[] = {
    {"TfrxPDFExport", "PDF", -1},
    {"TfrxRTFExport", "RTF", int(reports::ExportFormat::Rtf)},
    {"TfrxXLSExport", "Excel", int(reports::ExportFormat::Xlsx)},
    {"TfrxHTMLExport", "HTML", int(reports::ExportFormat::Html)},
    {"TfrxODTExport", "ODT", int(reports::ExportFormat::Odt)},
    {"TfrxODSExport", "ODS", int(reports::ExportFormat::Ods)},
    {"TfrxJPEGExport", "JPEG", int(reports::ExportFormat::Jpeg)},
    {"TfrxTIFFExport", "TIFF", int(reports::ExportFormat::Tiff)},
};

// c.className is the class actually being constructed, so a single constructor serves every filter
// class. An unlisted class keeps the defaults (PDF, -1), the base class becomes -2, and the handle
// is registered under the constructed class name.
void createFilter(HostCall &c)
{
    auto *f = new ExportFilter;
    for (const FilterClass &k : kFilterClasses)
        if (c.className == k.name) {
            f->format = k.format;
            f->kind = k.kind;
        }
    // The base class itself writes nothing.
    if (c.className == "TfrxCustomExportFilter")
        f->format = "the base filter's format", f->kind = -2;
    live().emplace(f, Kind::Filter);
    c.result = Value::object(c.engine.registerObject(f, c.className, freeSimple<ExportFilter>));
}

// Member-pointer templates give one getter and setter per field without writing each by hand.
template<QString ExportFilter::*field> void getText(HostCall &c) { c.result = str(filterOf(c)->*field); }
template<QString ExportFilter::*field> void setText(HostCall &c) { filterOf(c)->*field = qstr(c.args.at(0)); }
template<bool ExportFilter::*field> void getFlag(HostCall &c) { c.result = Value::boolean(filterOf(c)->*field); }
template<bool ExportFilter::*field> void setFlag(HostCall &c) { filterOf(c)->*field = c.args.at(0).toBool(); }

const ScriptMember kFilterMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createFilter),
    ScriptMember::property("FileName", "String", getText<&ExportFilter::fileName>, setText<&ExportFilter::fileName>),
    ScriptMember::property("DefaultPath", "String", getText<&ExportFilter::defaultPath>,
                           setText<&ExportFilter::defaultPath>),
    ScriptMember::property("ShowDialog", "Boolean", getFlag<&ExportFilter::showDialog>,
                           setFlag<&ExportFilter::showDialog>),
    ScriptMember::property("OpenAfterExport", "Boolean", getFlag<&ExportFilter::openAfterExport>,
                           setFlag<&ExportFilter::openAfterExport>),
    ScriptMember::property("ShowProgress", "Boolean", getFlag<&ExportFilter::showProgress>,
                           setFlag<&ExportFilter::showProgress>),
    ScriptMember::property("OverwritePrompt", "Boolean", getFlag<&ExportFilter::overwritePrompt>,
                           setFlag<&ExportFilter::overwritePrompt>),
};

const ScriptMember kJpegMembers[] = {
    ScriptMember::property("SeparateFiles", "Boolean", getFlag<&ExportFilter::separateFiles>,
                           setFlag<&ExportFilter::separateFiles>),
};

// ---- the objects of a report, as frxReportBeforePrint receives them

void getObjectName(HostCall &c) { c.result = str(printingOf(c)->name); }
// Like Name, Text and Visible act directly on the report engine's object, so changes made in
// frxReportBeforePrint show in that printing.
void getObjectText(HostCall &c) { c.result = str(printingOf(c)->text); }
void setObjectText(HostCall &c) { printingOf(c)->text = qstr(c.args.at(0)); }
void getObjectVisible(HostCall &c) { c.result = Value::boolean(printingOf(c)->visible); }
void setObjectVisible(HostCall &c) { printingOf(c)->visible = c.args.at(0).toBool(); }
// Extended values are carried as doubles: read through Value::number, written through toFloat.
template<double reports::PrintingObject::*field> void getPos(HostCall &c)
{
    c.result = Value::number(printingOf(c)->*field);
}
template<double reports::PrintingObject::*field> void setPos(HostCall &c)
{
    printingOf(c)->*field = c.args.at(0).toFloat();
}

const ScriptMember kPrintingMembers[] = {
    ScriptMember::property("Name", "String", getObjectName),
    ScriptMember::property("Text", "String", getObjectText, setObjectText),
    ScriptMember::property("Visible", "Boolean", getObjectVisible, setObjectVisible),
    ScriptMember::property("Left", "Extended", getPos<&reports::PrintingObject::left>,
                           setPos<&reports::PrintingObject::left>),
    ScriptMember::property("Top", "Extended", getPos<&reports::PrintingObject::top>,
                           setPos<&reports::PrintingObject::top>),
    ScriptMember::property("Width", "Extended", getPos<&reports::PrintingObject::width>,
                           setPos<&reports::PrintingObject::width>),
    ScriptMember::property("Height", "Extended", getPos<&reports::PrintingObject::height>,
                           setPos<&reports::PrintingObject::height>),
};

// The template's object classes a script may test for or cast to; others arrive as their
// nearest kind (TfrxView or TfrxBand).
const std::pair<const char *, const char *> kObjectClasses[] = {
    {"TfrxView", "TfrxReportComponent"},
    {"TfrxCustomMemoView", "TfrxView"},
    {"TfrxMemoView", "TfrxCustomMemoView"},
    {"TfrxSysMemoView", "TfrxCustomMemoView"},
    {"TfrxPictureView", "TfrxView"},
    {"TfrxLineView", "TfrxView"},
    {"TfrxShapeView", "TfrxView"},
    {"TfrxCheckBoxView", "TfrxView"},
    {"TfrxSubreport", "TfrxView"},
    {"TfrxBand", "TfrxReportComponent"},
    {"TfrxDataBand", "TfrxBand"},
    {"TfrxMasterData", "TfrxDataBand"},
    {"TfrxDetailData", "TfrxDataBand"},
    {"TfrxSubdetailData", "TfrxDataBand"},
    {"TfrxReportTitle", "TfrxBand"},
    {"TfrxReportSummary", "TfrxBand"},
    {"TfrxPageHeader", "TfrxBand"},
    {"TfrxPageFooter", "TfrxBand"},
    {"TfrxColumnHeader", "TfrxBand"},
    {"TfrxColumnFooter", "TfrxBand"},
    {"TfrxHeader", "TfrxBand"},
    {"TfrxFooter", "TfrxBand"},
    {"TfrxGroupHeader", "TfrxBand"},
    {"TfrxGroupFooter", "TfrxBand"},
    {"TfrxChild", "TfrxBand"},
    {"TfrxOverlay", "TfrxBand"},
};

// The object's own class is kept only when the engine knows it and it descends from
// TfrxReportComponent: "TfrxMemoView" stays as it is, while an unknown view falls back to TfrxView
// and an unknown band to TfrxBand.
std::string scriptClassOf(const Engine &e, const reports::PrintingObject &o)
{
    const std::string own = o.className.toStdString();
    if (!own.empty() && e.hasClass(own) && e.inherits(own, "TfrxReportComponent"))
        return own;
    return o.isBand ? "TfrxBand" : "TfrxView";
}

const QString kBeforePrint = QStringLiteral("frxReportBeforePrint");

// Runs the project script's frxReportBeforePrint on one object. The report may have been
// started by the script itself (PrepareReport), in which case the engine is running and an
// error comes back as an exception: either way it ends the report, never the caller's stack.
bool beforePrint(reports::PrintingObject &object, QString *error)
{
    // Without a TScript host, or without the procedure, every object prints unchanged.
    auto *script = dynamic_cast<TScript *>(&ScriptHost());
    if (!script || !script->FunctionExists(kBeforePrint))
        return true;
    Engine &e = script->engine();
    // The object belongs to the report engine, so it is registered without a deleter and stays
    // reachable only during the call below.
    live().emplace(&object, Kind::Printing);
    const uint32_t handle = e.registerObject(&object, scriptClassOf(e, object));
    QString message;
    try {
        e.call(kBeforePrint.toStdString(), {Value::object(handle)});
        // An error may be left in lastError without anything being thrown, so that is checked as
        // well as the two catches.
        if (!e.lastError().ok)
            message = QString::fromStdString(e.lastError().message + " at " + e.lastError().position());
    } catch (const ScriptError &err) {
        message = QString::fromStdString(err.message);
    } catch (const std::exception &err) {
        message = QString::fromUtf8(err.what());
    }
    // Removed on every path, error or not, so a handle the script kept afterwards fails its ours
    // check.
    e.invalidate(handle);
    live().erase(&object);
    // A false answer with its message (for example "... in frxReportBeforePrint") is what ends the
    // report run.
    if (message.isEmpty())
        return true;
    if (error)
        *error = message + QStringLiteral(" in ") + kBeforePrint;
    return false;
}

} // namespace

// Each ancestor is added before its descendants: TfrxComponent before TfrxReportComponent and the
// view and band classes, TfrxDataSet before TfrxDBDataset, TfrxCustomExportFilter before every
// filter class.
void RegisterReportClasses(Engine &e, HostObjects &)
{
    e.addClass("TfrxComponent", "TComponent");
    AddMembers(e.addClass("TfrxReportComponent", "TfrxComponent"), kPrintingMembers);
    for (const auto &[name, ancestor] : kObjectClasses)
        e.addClass(name, ancestor);

    e.addClass("TfrxDataSet", "TComponent");
    AddMembers(e.addClass("TfrxDBDataset", "TfrxDataSet"), kDBDataSetMembers);
    AddMembers(e.addClass("TfrxReportDataSets", "TPersistent"), kDataSetsMembers);
    AddMembers(e.addClass("TfrxDesigner", "TComponent"), kDesignerMembers);
    AddMembers(e.addClass("TfrxCustomExportFilter", "TComponent"), kFilterMembers);
    for (const FilterClass &k : kFilterClasses)
        e.addClass(k.name, "TfrxCustomExportFilter");
    // SeparateFiles is added to TfrxJPEGExport on top of what it inherits from
    // TfrxCustomExportFilter.
    AddMembers(e.addClass("TfrxJPEGExport", "TfrxCustomExportFilter"), kJpegMembers);
    AddMembers(e.addClass("TfrxReport", "TComponent"), kReportMembers);
}

// Once installed, beforePrint is handed to the report engine through reports::SetBeforePrintHook.
void InstallReportBeforePrintHook() { reports::SetBeforePrintHook(beforePrint); }
