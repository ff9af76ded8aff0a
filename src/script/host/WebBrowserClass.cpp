#include "script/host/WebBrowserClass.h"

#include "script/host/MemberTable.h"
#include "script/host/ScriptObjects.h"
#include "script/host/WebBrowserApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <unistd.h>

using namespace scriptobj;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// The agent pages have always seen from these applications.
const QString UserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/57.0.2987.133 Safari/537.36");
constexpr int kScriptTimeoutMs = 10000;

// The module's create function, loaded once; null with the reason when it cannot be had.
webbrowser::CreateFn moduleCreate(QString *why)
{
    static webbrowser::CreateFn create = nullptr;
    // Kept loaded for the run, and held here so that it is never taken for a leak.
    [[maybe_unused]] static QLibrary *library = nullptr;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QStringList dirs;
        if (const QString env = qEnvironmentVariable("ORVANTA_PLUGIN_DIR"); !env.isEmpty())
            dirs << env;
        const QString app = QCoreApplication::applicationDirPath();
        dirs << app << app + QStringLiteral("/..") << app + QStringLiteral("/../lib/orvanta-player");
        QString tried;
        for (const QString &d : dirs) {
            const QString path = QDir(d).filePath(QStringLiteral("liborvanta-webbrowser.so"));
            if (!QFileInfo::exists(path))
                continue;
            auto lib = std::make_unique<QLibrary>(path);
            create = reinterpret_cast<webbrowser::CreateFn>(lib->resolve(webbrowser::CreateSymbol));
            if (create) {
                library = lib.release();
                break;
            }
            tried += lib->errorString() + QLatin1Char('\n');
        }
        if (!create)
            failure = tried.isEmpty()
                ? QStringLiteral("The web browser module (liborvanta-webbrowser.so) is not "
                                 "installed")
                : QStringLiteral("The web browser module could not be loaded: ") + tried.trimmed();
    }
    if (!create && why)
        *why = failure;
    return create;
}

// The browser engine refuses to run as root with its sandbox on, and would end the process.
bool sandboxBlocksRoot()
{
    if (::geteuid() != 0)
        return false;
    if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1"))
        return false;
    return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

} // namespace

class ScriptWebBrowser : public QWidget {
    Q_OBJECT
public:
    ScriptWebBrowser(QWidget *parent, webbrowser::Browser *browser) : QWidget(parent), browser(browser)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser->widget());
        webbrowser::Callbacks cb;
        cb.downloadBegin = [this] { emit downloadBegin(); };
        cb.statusText = [this](const QString &t) { emit statusTextChange(t); };
        cb.progress = [this](int p, int max) { emit progressChange(p, max); };
        browser->setCallbacks(std::move(cb));
    }
    ~ScriptWebBrowser() override
    {
        browser->setCallbacks({});
        delete browser;
    }
    webbrowser::Browser *browser;

signals:
    void downloadBegin();
    void statusTextChange(const QString &text);
    void progressChange(int progress, int maximum);
};

namespace {

ScriptWebBrowser *wb(HostCall &c) { return objectAs<ScriptWebBrowser>(c); }

QString arg(HostCall &c, size_t i) { return QString::fromStdU16String(c.args.at(i).toStr()); }

// Runs one of the DOM helpers below with the script's values as a JSON array.
QString call(HostCall &c, const char *body, const QStringList &args)
{
    QJsonArray a;
    for (const QString &s : args)
        a.append(s);
    QString result, error;
    if (!wb(c)->browser->call(QString::fromLatin1(body),
                              QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)), &result, &error,
                              kScriptTimeoutMs))
        throw ScriptError(error.toStdString(), "EOleException");
    return result;
}

// The helpers, as page functions of `args` (an array of strings).
const char *kBody = "return document.body ? document.body.innerHTML : '';";
const char *kClick = "var n = 0; var all = document.getElementsByTagName(args[0]);"
                     "for (var i = 0; i < all.length; i++) if (all[i].innerText === args[1]) { all[i].click(); n++; }"
                     "return n > 0 ? '1' : '';";
const char *kAllText = "var out = []; var all = document.getElementsByTagName(args[0]);"
                       "for (var i = 0; i < all.length; i++) { var t = all[i].innerText; if (t) out.push(t); }"
                       "return out.join('\\r\\n');";
// Like the old browser's getAttribute, a property of that name wins over the attribute.
const char *kById = "var e = document.getElementById(args[0]); if (!e) return '';"
                    "var v = (args[1] in e && typeof e[args[1]] !== 'object' && typeof e[args[1]] !== 'function')"
                    " ? e[args[1]] : e.getAttribute(args[1]);"
                    "return v === null || v === undefined ? '' : String(v);";
const char *kFill = "var e = args[0] === 'id' ? document.getElementById(args[1])"
                    " : document.getElementsByName(args[1])[0];"
                    "if (!e) return ''; var tag = e.tagName;"
                    "if (tag === 'INPUT' && (e.type === 'checkbox' || e.type === 'radio')) {"
                    "  var v = args[2].toLowerCase(); e.checked = (v === 'yes' || v === 'true'); return '1'; }"
                    "if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') { e.value = args[2]; return '1'; }"
                    "return '';";

void create(HostCall &c)
{
    QString why;
    if (sandboxBlocksRoot())
        throw ScriptError("The web browser cannot run as the root user with its sandbox on "
                          "(QTWEBENGINE_DISABLE_SANDBOX=1 switches the sandbox off)",
                          "EOleSysError");
    webbrowser::CreateFn make = moduleCreate(&why);
    if (!make)
        throw ScriptError(why.toStdString(), "EOleSysError");
    QObject *owner = ownerArg(c);
    QWidget *parent = qobject_cast<QWidget *>(owner);
    webbrowser::Browser *browser = make(nullptr, UserAgent, &why);
    if (!browser)
        throw ScriptError(QStringLiteral("The web browser could not start: %1").arg(why).toStdString(), "EOleSysError");
    auto *w = new ScriptWebBrowser(parent, browser);
    if (parent)
        w->show();
    const uint32_t handle = adopt(c, w, "TWebBrowser");
    c.result = Value::object(handle);
}

const ScriptMember kMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", create),
    ScriptMember::method("procedure Navigate(const URL: string)",
                         [](HostCall &c) {
                             const QString text = arg(c, 0);
                             // A path on this machine opens as a file, anything else as typed.
                             const QUrl url = QFileInfo(text).isAbsolute() && QFileInfo::exists(text)
                                 ? QUrl::fromLocalFile(text)
                                 : QUrl::fromUserInput(text);
                             wb(c)->browser->navigate(url);
                         }),
    ScriptMember::method("procedure Refresh", [](HostCall &c) { wb(c)->browser->refresh(); }),
    ScriptMember::method("procedure Refresh2", [](HostCall &c) { wb(c)->browser->refresh(); }),
    ScriptMember::method("procedure Stop", [](HostCall &c) { wb(c)->browser->stop(); }),
    ScriptMember::method("procedure GoBack", [](HostCall &c) { wb(c)->browser->goBack(); }),
    ScriptMember::method("procedure GoForward", [](HostCall &c) { wb(c)->browser->goForward(); }),
    ScriptMember::method("function GetHTMLBody: string",
                         [](HostCall &c) { c.result = Value::string(call(c, kBody, {}).toStdU16String()); }),
    ScriptMember::method("function ClickElement(TagName, innerText: string): boolean",
                         [](HostCall &c) {
                             c.result = Value::boolean(!call(c, kClick, {arg(c, 0).toUpper(), arg(c, 1)}).isEmpty());
                         }),
    ScriptMember::method(
        "function GetAllInnerText(TagName: string): string",
        [](HostCall &c) { c.result = Value::string(call(c, kAllText, {arg(c, 0)}).toStdU16String()); }),
    ScriptMember::method("function GetElementById(id: string; Attribute: string): string",
                         [](HostCall &c) {
                             c.result = Value::string(call(c, kById, {arg(c, 0), arg(c, 1)}).toStdU16String());
                         }),
    ScriptMember::method(
        "function FillElementByID(ID: string; Value: string): boolean",
        [](HostCall &c) {
            c.result = Value::boolean(!call(c, kFill, {QStringLiteral("id"), arg(c, 0), arg(c, 1)}).isEmpty());
        }),
    ScriptMember::method(
        "function FillElementByName(Name: string; Value: string): boolean",
        [](HostCall &c) {
            c.result = Value::boolean(!call(c, kFill, {QStringLiteral("name"), arg(c, 0), arg(c, 1)}).isEmpty());
        }),
    ScriptMember::property(
        "LocationName", "String",
        [](HostCall &c) { c.result = Value::string(wb(c)->browser->locationName().toStdU16String()); }),
    ScriptMember::property(
        "LocationURL", "String",
        [](HostCall &c) { c.result = Value::string(wb(c)->browser->locationUrl().toStdU16String()); }),
    ScriptMember::property("ReadyState", "Integer",
                           [](HostCall &c) { c.result = Value::integer(wb(c)->browser->readyState()); }),
};

} // namespace

void RegisterWebBrowserClass(orvanta::script::Engine &e, HostObjects &objects)
{
    objects.bindClass(&ScriptWebBrowser::staticMetaObject, "TWebBrowser", "TWinControl");
    const auto alive = objects.alive();
    AddMembers(e.addClass("TWebBrowser", "TWinControl"), kMembers)
        .event("OnDownloadBegin",
               signalEvent(objects, alive,
                           [](QObject *o, QObject *a, std::function<void()> fire) {
                               QObject::connect(static_cast<ScriptWebBrowser *>(o), &ScriptWebBrowser::downloadBegin, a,
                                                fire);
                           }))
        .event("OnStatusTextChange",
               signalEventWith(objects, alive,
                               [](QObject *o, QObject *a, FireWith fire) {
                                   QObject::connect(
                                       static_cast<ScriptWebBrowser *>(o), &ScriptWebBrowser::statusTextChange, a,
                                       [fire](const QString &t) { fire({Value::string(t.toStdU16String())}); });
                               }))
        .event("OnProgressChange", signalEventWith(objects, alive, [](QObject *o, QObject *a, FireWith fire) {
                   QObject::connect(static_cast<ScriptWebBrowser *>(o), &ScriptWebBrowser::progressChange, a,
                                    [fire](int p, int max) {
                                        fire({Value::integer(p), Value::integer(max)});
                                    });
               }));
}

#include "WebBrowserClass.moc"
