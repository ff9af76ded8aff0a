// TWord for project scripts:
//
//   W := TWord.Create;
//   W.AddTemplate('Report/letter.dotx');     // or W.Open('C:\letters\x.docx'), W.AddDocument
//   W.FindAndReplace('[NAME]', Customer);
//   W.InsertAfter(#13 + 'Kind regards');
//   W.SaveAs('Report/letter-42.pdf');        // .docx, .odt or .pdf
//   W.Quit;
//   W.Free;
//
// The object keeps its documents and which one is active, as the word processor's
// application object did; positions are characters of ActiveDocumentText, where every
// paragraph ends with #13. What goes wrong (no document open, a file that is missing or not
// a document, an index or position outside the document, a file that cannot be written) is
// a script error whose ExceptionClassName is EOleException, as the automation client's
// errors were. Closing a document or quitting drops unsaved changes without asking: the files on
// disk are never touched but by SaveAs.
//
// Saving to another format than the document's own, or to PDF, keeps the text only; what
// could not be carried over is told in a message box, and the file is written all the same.
#include "script/host/WordClasses.h"
#include "script/host/MemberTable.h"
#include "script/host/QtBinding.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "reports/word/WordDocument.h"
#include "settings/AppContext.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <vector>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;
using reports::word::WordDocument;

namespace {

struct OpenDocument {
    std::unique_ptr<WordDocument> doc;
    QString name; // "letter.docx", or "Document1" for one that has no file yet
    bool readOnly = false;
};

struct WordApp {
    std::vector<OpenDocument> documents;
    int active = -1;
    int created = 0; // numbers the new documents' names
    int rangeStart = 0, rangeEnd = 0;
};

[[noreturn]] void fail(const QString &message) { throw ScriptError(message.toStdString(), "EOleException"); }

WordApp &app(HostCall &c)
{
    if (!c.instance || !c.engine.inherits(c.engine.classOf(c.self), "TWord"))
        throw ScriptError("A TWord object is required", "EInvalidCast");
    return *static_cast<WordApp *>(c.instance);
}

OpenDocument &active(HostCall &c)
{
    WordApp &w = app(c);
    if (w.active < 0 || w.active >= int(w.documents.size()))
        fail(QStringLiteral("This command is not available because no document is open."));
    return w.documents[size_t(w.active)];
}

// The script's paths are often Windows paths, and relative ones mean the project folder.
QString filePath(const Value &v)
{
    QString path = qstr(v);
    if (path.isEmpty())
        fail(QStringLiteral("No file name was given"));
    if (QDir::isRelativePath(path) || path.startsWith(QLatin1Char('\\'))) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        const QString project = TAForm::contextOf(TAForm::mainForm()).ProjectFolder;
        if (!project.isEmpty())
            path = project + path;
    }
    return QDir::cleanPath(path);
}

void addDocument(WordApp &w, std::unique_ptr<WordDocument> doc, const QString &name, bool readOnly = false)
{
    w.documents.push_back({std::move(doc), name, readOnly});
    w.active = int(w.documents.size()) - 1;
}

OpenDocument &documentAt(HostCall &c, const Value &index)
{
    WordApp &w = app(c);
    const int64_t i = index.toInt();
    if (i < 1 || i > int64_t(w.documents.size()))
        fail(QStringLiteral("The requested member of the collection does not exist (document %1 of %2).")
                 .arg(i)
                 .arg(w.documents.size()));
    return w.documents[size_t(i - 1)];
}

int position(HostCall &c, const Value &v)
{
    const int64_t pos = v.toInt();
    const int length = int(active(c).doc->text().size());
    if (pos < 0 || pos > length)
        fail(QStringLiteral("The position %1 is outside the document (0 to %2).").arg(pos).arg(length));
    return int(pos);
}

void insertAt(HostCall &c, int pos, const Value &text)
{
    QString error;
    if (!active(c).doc->insert(pos, qstr(text), &error))
        fail(error);
}

void create(HostCall &c)
{
    c.result =
        Value::object(c.engine.registerObject(new WordApp, "TWord", [](void *p) { delete static_cast<WordApp *>(p); }));
}

void destroy(HostCall &c)
{
    WordApp *w = &app(c);
    c.engine.invalidate(c.self);
    delete w;
}

void open(HostCall &c)
{
    const QString path = filePath(c.args[0]);
    QString error;
    std::unique_ptr<WordDocument> doc = WordDocument::open(path, &error);
    if (!doc)
        fail(error);
    addDocument(app(c), std::move(doc), QFileInfo(path).fileName(), c.args.size() > 1 && c.args[1].toBool());
}

void addBlank(HostCall &c)
{
    WordApp &w = app(c);
    addDocument(w, WordDocument::blank(), QStringLiteral("Document%1").arg(++w.created));
}

void addTemplate(HostCall &c)
{
    QString error;
    std::unique_ptr<WordDocument> doc = WordDocument::fromTemplate(filePath(c.args[0]), &error);
    if (!doc)
        fail(error);
    WordApp &w = app(c);
    addDocument(w, std::move(doc), QStringLiteral("Document%1").arg(++w.created));
}

void findAndReplace(HostCall &c)
{
    const bool all = c.args.size() < 3 || c.args[2].toBool();
    c.result = Value::boolean(active(c).doc->findAndReplace(qstr(c.args[0]), qstr(c.args[1]), all));
}

void insertFile(HostCall &c)
{
    QString error;
    const std::optional<QStringList> paragraphs = reports::word::ReadParagraphs(filePath(c.args[0]), &error);
    if (!paragraphs)
        fail(error);
    active(c).doc->appendParagraphs(*paragraphs);
}

void saveAs(HostCall &c)
{
    OpenDocument &d = active(c);
    QString path = filePath(c.args[0]);
    // A name without an extension means the document's own format, as in the word processor.
    if (QFileInfo(path).suffix().isEmpty())
        path += d.doc->format() == WordDocument::Format::Docx ? QStringLiteral(".docx") : QStringLiteral(".odt");
    if (d.readOnly && QFileInfo(path).absoluteFilePath() == d.doc->path())
        fail(QStringLiteral("%1 was opened read-only: save it under another name.").arg(d.name));
    QString error, warning;
    const WordDocument::Format before = d.doc->format();
    if (!d.doc->saveAs(path, &error, &warning))
        fail(error);
    // Saved in its own format, the document now is that file.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if ((before == WordDocument::Format::Docx && suffix == QLatin1String("docx"))
        || (before == WordDocument::Format::Odt && suffix == QLatin1String("odt"))) {
        d.name = QFileInfo(path).fileName();
        d.readOnly = false;
    }
    if (!warning.isEmpty())
        Dialogs::instance().messageBox(nullptr, warning, QStringLiteral("Warning"), Dialogs::Warning, Dialogs::Ok);
}

void closeActive(HostCall &c)
{
    active(c);
    WordApp &w = app(c);
    w.documents.erase(w.documents.begin() + w.active);
    w.active = int(w.documents.size()) - 1;
}

void quit(HostCall &c)
{
    WordApp &w = app(c);
    w.documents.clear();
    w.active = -1;
}

const ScriptMember kWordMembers[] = {
    ScriptMember::constructor("constructor Create", create),
    ScriptMember::method("procedure Open(FileName: string; ReadOnly: boolean = False)", open),
    ScriptMember::method(
        "function FindAndReplace(const FindText, ReplaceText: string; ReplaceAll: boolean = true): boolean",
        findAndReplace),
    ScriptMember::method("procedure AddDocument", addBlank),
    ScriptMember::method("procedure AddTemplate(FileName: string)", addTemplate),
    ScriptMember::method("function DocumentsCount: integer",
                         [](HostCall &c) { c.result = Value::integer(int64_t(app(c).documents.size())); }),
    ScriptMember::method("function GetDocumentName(index: integer): string",
                         [](HostCall &c) { c.result = str(documentAt(c, c.args[0]).name); }),
    ScriptMember::method("procedure ActivateDocument(index: integer)",
                         [](HostCall &c) {
                             documentAt(c, c.args[0]);
                             app(c).active = int(c.args[0].toInt() - 1);
                         }),
    ScriptMember::method("function ActiveDocumentText: string",
                         [](HostCall &c) { c.result = str(active(c).doc->text()); }),
    ScriptMember::method("procedure Insert(text: string; pos: integer)",
                         [](HostCall &c) { insertAt(c, position(c, c.args[1]), c.args[0]); }),
    ScriptMember::method("procedure InsertBefore(text: string)", [](HostCall &c) { insertAt(c, 0, c.args[0]); }),
    ScriptMember::method("procedure InsertAfter(text: string)",
                         [](HostCall &c) { active(c).doc->append(qstr(c.args[0])); }),
    ScriptMember::method("procedure InsertFile(FileName: string)", insertFile),
    ScriptMember::method("procedure SetRange(AStart, AEnd: integer)",
                         [](HostCall &c) {
                             WordApp &w = app(c);
                             w.rangeStart = int(c.args[0].toInt());
                             w.rangeEnd = int(c.args[1].toInt());
                         }),
    ScriptMember::method("procedure RangeInsertBefore(text: string)",
                         [](HostCall &c) {
                             WordApp &w = app(c);
                             const int start = std::min(w.rangeStart, w.rangeEnd);
                             insertAt(c, position(c, Value::integer(start)), c.args[0]);
                         }),
    ScriptMember::method("procedure RangeInsertAfter(text: string)",
                         [](HostCall &c) {
                             WordApp &w = app(c);
                             const int end = std::max(w.rangeStart, w.rangeEnd);
                             insertAt(c, position(c, Value::integer(end)), c.args[0]);
                         }),
    ScriptMember::method("procedure SaveAs(FileName: string)", saveAs),
    ScriptMember::method("procedure ActiveDocumentClose", closeActive),
    ScriptMember::method("procedure Quit", quit),
    ScriptMember::method("procedure Destroy", destroy),
};

} // namespace

void RegisterWordClasses(Engine &e) { AddMembers(e.addClass("TWord", "TObject"), kWordMembers); }
