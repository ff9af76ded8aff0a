#include "script/host/StandardClasses.h"
#include "core/Dialogs.h"
#include "script/host/MemberTable.h"

#include "controls/TAForm.h"
#include "loader/ComponentLoader.h"
#include "settings/AppContext.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "util/IniFile.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <optional>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

QList<TAForm *> forms() { return TAForm::allForms(); }

QRect screenRect(bool workArea)
{
    QScreen *s = QGuiApplication::primaryScreen();
    if (!s)
        return {};
    return workArea ? s->availableGeometry() : s->geometry();
}

// The cursor scripts set on Screen.Cursor: any but crDefault shows over the whole application
// until it is set back to crDefault.
struct ScreenState {
    int cursor = 0;
    bool overridden = false;
};

void applyScreenCursor(ScreenState &st, int value)
{
    st.cursor = value;
    if (value == 0) {
        if (st.overridden && QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        st.overridden = false;
        return;
    }
    const QCursor shape(CursorShapeOf(value));
    if (st.overridden && QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    st.overridden = true;
}

// What a form owns, as scripts count it: the loaded components, then the ones scripts
// created on it.
QList<QObject *> formComponents(TAForm *form)
{
    QList<QObject *> out;
    for (QWidget *w : form->components())
        out << w;
    for (QObject *o : form->findChildren<QObject *>())
        if (o->property("_orvScript").toBool() && !out.contains(o))
            out << o;
    return out;
}

// The controls that sit directly on the form.
QList<QWidget *> formControls(TAForm *form)
{
    QList<QWidget *> out;
    QList<QWidget *> hosts{form};
    if (form->clientArea() != form)
        hosts << form->clientArea();
    for (QWidget *host : hosts)
        for (QObject *o : host->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && (w->property("_orvKind").isValid() || w->property("_orvScript").toBool()))
                out << w;
        }
    return out;
}

size_t checkIndex(int64_t i, qsizetype count)
{
    if (i < 0 || i >= count)
        throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
    return size_t(i);
}

// ---- TRegistry

constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr quint32 HKEY_USERS = 0x80000003u;
constexpr quint32 HKEY_PERFORMANCE_DATA = 0x80000004u;
constexpr quint32 HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr quint32 HKEY_DYN_DATA = 0x80000006u;

std::optional<QString> rootPrefix(quint32 root)
{
    switch (root) {
    case HKEY_CURRENT_USER: return QString();
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT\\");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE\\");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS\\");
    case HKEY_PERFORMANCE_DATA: return QStringLiteral("HKEY_PERFORMANCE_DATA\\");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG\\");
    case HKEY_DYN_DATA: return QStringLiteral("HKEY_DYN_DATA\\");
    default: return std::nullopt;
    }
}

// The key path below its root, parts joined by "\", or nothing when it is not acceptable.
std::optional<QString> registryPath(quint32 root, const QString &current, const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const bool absolute = k.startsWith(QLatin1Char('\\'));
    QStringList parts = absolute ? QStringList() : current.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &p : k.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            return std::nullopt;
        for (QChar ch : p)
            if (ch == QLatin1Char('[') || ch == QLatin1Char(']') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')
                || ch.unicode() == 0)
                return std::nullopt;
        if (p != p.trimmed())
            return std::nullopt; // the file would not give it back as written
        parts << p;
    }
    // The current user's keys are the file's plain sections, so they must not pose as another root.
    if (root == HKEY_CURRENT_USER && !parts.isEmpty()
        && parts.first().startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive))
        return std::nullopt;
    return parts.join(QLatin1Char('\\'));
}

struct RegistryObj {
    quint32 root = HKEY_CURRENT_USER;
    QString current; // path of the open key, below the root
    bool open = false;
    int access = 0xF003F; // KEY_ALL_ACCESS
};

RegistryObj &reg(HostCall &c)
{
    auto *r = static_cast<RegistryObj *>(c.engine.resolve(c.self));
    if (!r)
        throw ScriptError("Object reference is nil", "EAccessViolation");
    return *r;
}

QString sectionOf(quint32 root, const QString &path)
{
    return rootPrefix(root).value_or(QString()) + path + QLatin1Char('\\');
}

// The open key's section; writing and reading values needs one.
QString openSection(const RegistryObj &r)
{
    if (!r.open)
        throw ScriptError("No registry key is open", "ERegistryException");
    return sectionOf(r.root, r.current);
}

// Value names become ini keys; these would read back as something else.
QString valueName(const Value &v)
{
    QString n = qstr(v);
    if (n.isEmpty())
        return QStringLiteral("@"); // the key's default value
    if (n.contains(QLatin1Char('=')) || n.contains(QLatin1Char('\r')) || n.contains(QLatin1Char('\n'))
        || n.startsWith(QLatin1Char(';')) || n.startsWith(QLatin1Char('[')) || n != n.trimmed())
        throw ScriptError("Invalid registry value name '" + n.toStdString() + "'", "ERegistryException");
    return n;
}

void storeRegistry(IniFile &ini)
{
    QString error;
    if (!Registry::store(ini, &error))
        throw ScriptError("Failed to write the registry: " + error.toStdString(), "ERegistryException");
}

bool sectionUnder(const QString &section, const QString &key) { return section.startsWith(key, Qt::CaseInsensitive); }

bool keyExists(const IniFile &ini, const QString &section)
{
    for (const QString &s : ini.sections())
        if (sectionUnder(s, section))
            return true;
    return false;
}

QString readValue(HostCall &c, bool required)
{
    const RegistryObj &r = reg(c);
    const QString section = openSection(r);
    const QString name = valueName(c.args[0]);
    IniFile ini(Registry::fileName());
    if (!ini.hasKey(section, name)) {
        if (required)
            throw ScriptError("Invalid data type for '" + qstr(c.args[0]).toStdString() + "'", "ERegistryException");
        return QString();
    }
    return ini.readString(section, name);
}

void writeValue(HostCall &c, const QString &text)
{
    const RegistryObj &r = reg(c);
    const QString section = openSection(r);
    const QString name = valueName(c.args[0]);
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        throw ScriptError("Registry values cannot hold line breaks", "ERegistryException");
    IniFile ini(Registry::fileName());
    ini.writeString(section, name, text);
    storeRegistry(ini);
}

double readNumber(HostCall &c)
{
    bool ok = false;
    const QString text = readValue(c, true);
    const double d = text.toDouble(&ok);
    if (!ok)
        throw ScriptError("Invalid data type for '" + qstr(c.args[0]).toStdString() + "'", "ERegistryException");
    return d;
}

void setNumberResult(HostCall &c) { c.result = Value::number(readNumber(c)); }
void writeNumberValue(HostCall &c) { writeValue(c, QString::number(c.args[1].toFloat(), 'g', 17)); }

const ScriptMember kRegistryMembers[] = {
    ScriptMember::constructor("constructor Create",
                              [](HostCall &c) {
                                  c.result =
                                      Value::object(c.engine.registerObject(new RegistryObj, "TRegistry", [](void *p) {
                                          delete static_cast<RegistryObj *>(p);
                                      }));
                              }),
    ScriptMember::property(
        "RootKey", "Integer", [](HostCall &c) { c.result = Value::integer(reg(c).root); },
        [](HostCall &c) {
            const auto root = quint32(c.args[0].toInt());
            if (!rootPrefix(root))
                throw ScriptError("Invalid registry root key " + std::to_string(c.args[0].toInt()),
                                  "ERegistryException");
            RegistryObj &r = reg(c);
            r.root = root;
            r.open = false;
            r.current.clear();
        }),
    ScriptMember::property(
        "Access", "Integer", [](HostCall &c) { c.result = Value::integer(reg(c).access); },
        [](HostCall &c) { reg(c).access = int(c.args[0].toInt()); }),
    ScriptMember::property("CurrentPath", "String", [](HostCall &c) { c.result = str(reg(c).current); }),
    ScriptMember::method("function OpenKey(const Key: string; CanCreate: Boolean): Boolean",
                         [](HostCall &c) {
                             RegistryObj &r = reg(c);
                             const auto path = registryPath(r.root, r.open ? r.current : QString(), qstr(c.args[0]));
                             c.result = Value::boolean(false);
                             if (!path)
                                 return;
                             const QString section = sectionOf(r.root, *path);
                             IniFile ini(Registry::fileName());
                             if (!keyExists(ini, section)) {
                                 if (!c.args[1].toBool())
                                     return;
                                 // The ini keeps no empty section, so a new key holds its (empty) default value.
                                 ini.writeString(section, QStringLiteral("@"), QString());
                                 storeRegistry(ini);
                             }
                             r.current = *path;
                             r.open = true;
                             c.result = Value::boolean(true);
                         }),
    ScriptMember::method("function OpenKeyReadOnly(const Key: string): Boolean",
                         [](HostCall &c) {
                             RegistryObj &r = reg(c);
                             const auto path = registryPath(r.root, r.open ? r.current : QString(), qstr(c.args[0]));
                             const bool ok = path && keyExists(IniFile(Registry::fileName()), sectionOf(r.root, *path));
                             if (ok) {
                                 r.current = *path;
                                 r.open = true;
                             }
                             c.result = Value::boolean(ok);
                         }),
    ScriptMember::method("procedure CloseKey",
                         [](HostCall &c) {
                             RegistryObj &r = reg(c);
                             r.open = false;
                             r.current.clear();
                         }),
    ScriptMember::method("function KeyExists(const Key: string): Boolean",
                         [](HostCall &c) {
                             RegistryObj &r = reg(c);
                             const auto path = registryPath(r.root, r.open ? r.current : QString(), qstr(c.args[0]));
                             c.result = Value::boolean(
                                 path && keyExists(IniFile(Registry::fileName()), sectionOf(r.root, *path)));
                         }),
    ScriptMember::method("function ValueExists(const Name: string): Boolean",
                         [](HostCall &c) {
                             const RegistryObj &r = reg(c);
                             c.result = Value::boolean(
                                 r.open && IniFile(Registry::fileName()).hasKey(openSection(r), valueName(c.args[0])));
                         }),
    ScriptMember::method("function DeleteKey(const Key: string): Boolean",
                         [](HostCall &c) {
                             RegistryObj &r = reg(c);
                             const auto path = registryPath(r.root, r.open ? r.current : QString(), qstr(c.args[0]));
                             c.result = Value::boolean(false);
                             if (!path || path->isEmpty())
                                 return; // a root is never deleted
                             const QString section = sectionOf(r.root, *path);
                             IniFile ini(Registry::fileName());
                             bool any = false;
                             for (const QString &s : ini.sections())
                                 if (sectionUnder(s, section)) {
                                     ini.eraseSection(s);
                                     any = true;
                                 }
                             if (any)
                                 storeRegistry(ini);
                             c.result = Value::boolean(any);
                         }),
    ScriptMember::method("function DeleteValue(const Name: string): Boolean",
                         [](HostCall &c) {
                             const QString section = openSection(reg(c));
                             const QString name = valueName(c.args[0]);
                             IniFile ini(Registry::fileName());
                             const bool had = ini.hasKey(section, name);
                             if (had) {
                                 ini.deleteKey(section, name);
                                 storeRegistry(ini);
                             }
                             c.result = Value::boolean(had);
                         }),
    ScriptMember::method("procedure RenameValue(const OldName, NewName: string)",
                         [](HostCall &c) {
                             const QString section = openSection(reg(c));
                             const QString from = valueName(c.args[0]), to = valueName(c.args[1]);
                             IniFile ini(Registry::fileName());
                             if (!ini.hasKey(section, from) || ini.hasKey(section, to))
                                 return;
                             const QString value = ini.readString(section, from);
                             ini.deleteKey(section, from);
                             ini.writeString(section, to, value);
                             storeRegistry(ini);
                         }),
    ScriptMember::method("function ReadString(const Name: string): string",
                         [](HostCall &c) { c.result = str(readValue(c, false)); }),
    ScriptMember::method("procedure WriteString(const Name, Value: string)",
                         [](HostCall &c) { writeValue(c, qstr(c.args[1])); }),
    ScriptMember::method("procedure WriteExpandString(const Name, Value: string)",
                         [](HostCall &c) { writeValue(c, qstr(c.args[1])); }),
    ScriptMember::method("function ReadInteger(const Name: string): Integer",
                         [](HostCall &c) {
                             bool ok = false;
                             const qlonglong i = readValue(c, true).toLongLong(&ok);
                             if (!ok)
                                 throw ScriptError("Invalid data type for '" + qstr(c.args[0]).toStdString() + "'",
                                                   "ERegistryException");
                             c.result = Value::integer(i);
                         }),
    ScriptMember::method("procedure WriteInteger(const Name: string; Value: Integer)",
                         [](HostCall &c) { writeValue(c, QString::number(c.args[1].toInt())); }),
    ScriptMember::method("function ReadBool(const Name: string): Boolean",
                         [](HostCall &c) {
                             bool ok = false;
                             const qlonglong i = readValue(c, true).toLongLong(&ok);
                             if (!ok)
                                 throw ScriptError("Invalid data type for '" + qstr(c.args[0]).toStdString() + "'",
                                                   "ERegistryException");
                             c.result = Value::boolean(i != 0);
                         }),
    ScriptMember::method(
        "procedure WriteBool(const Name: string; Value: Boolean)",
        [](HostCall &c) { writeValue(c, c.args[1].toBool() ? QStringLiteral("1") : QStringLiteral("0")); }),
    ScriptMember::method("function ReadFloat(const Name: string): Double", setNumberResult),
    ScriptMember::method("function ReadCurrency(const Name: string): Currency", setNumberResult),
    ScriptMember::method("function ReadDate(const Name: string): TDateTime", setNumberResult),
    ScriptMember::method("function ReadDateTime(const Name: string): TDateTime", setNumberResult),
    ScriptMember::method("function ReadTime(const Name: string): TDateTime", setNumberResult),
    ScriptMember::method("procedure WriteFloat(const Name: string; Value: Double)", writeNumberValue),
    ScriptMember::method("procedure WriteCurrency(const Name: string; Value: Currency)", writeNumberValue),
    ScriptMember::method("procedure WriteDate(const Name: string; Value: TDateTime)", writeNumberValue),
    ScriptMember::method("procedure WriteDateTime(const Name: string; Value: TDateTime)", writeNumberValue),
    ScriptMember::method("procedure WriteTime(const Name: string; Value: TDateTime)", writeNumberValue),
    ScriptMember::method("procedure GetKeyNames(Strings: TStrings)",
                         [](HostCall &c) {
                             // The names one level below the open key.
                             const QString section = openSection(reg(c));
                             std::vector<std::u16string> names;
                             QStringList seen;
                             for (const QString &s : IniFile(Registry::fileName()).sections()) {
                                 if (!sectionUnder(s, section) || s.size() <= section.size())
                                     continue;
                                 const QString name = s.mid(section.size()).section(QLatin1Char('\\'), 0, 0);
                                 if (!name.isEmpty() && !seen.contains(name, Qt::CaseInsensitive)) {
                                     seen << name;
                                     names.push_back(name.toStdU16String());
                                 }
                             }
                             if (!c.engine.writeStrings(c.args[0], names))
                                 throw ScriptError("A TStrings object is required", "EInvalidCast");
                         }),
    ScriptMember::method("procedure GetValueNames(Strings: TStrings)",
                         [](HostCall &c) {
                             const QString section = openSection(reg(c));
                             std::vector<std::u16string> names;
                             const IniFile ini(Registry::fileName());
                             for (const QString &k : ini.keys(section)) {
                                 // An empty default value only keeps a new key's section alive.
                                 if (k == QLatin1String("@") && ini.readString(section, k).isEmpty())
                                     continue;
                                 names.push_back(k == QLatin1String("@") ? std::u16string() : k.toStdU16String());
                             }
                             if (!c.engine.writeStrings(c.args[0], names))
                                 throw ScriptError("A TStrings object is required", "EInvalidCast");
                         }),
    ScriptMember::method("function HasSubKeys: Boolean",
                         [](HostCall &c) {
                             const QString section = openSection(reg(c));
                             bool any = false;
                             for (const QString &s : IniFile(Registry::fileName()).sections())
                                 any = any || (sectionUnder(s, section) && s.size() > section.size());
                             c.result = Value::boolean(any);
                         }),
};

void registerRegistry(Engine &e)
{
    for (const auto &[name, value] :
         std::initializer_list<std::pair<const char *, quint32>>{{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                                                                 {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                                                 {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                                                 {"HKEY_USERS", HKEY_USERS},
                                                                 {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
                                                                 {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                                                                 {"HKEY_DYN_DATA", HKEY_DYN_DATA},
                                                                 {"KEY_READ", 0x20019},
                                                                 {"KEY_WRITE", 0x20006},
                                                                 {"KEY_ALL_ACCESS", 0xF003F}})
        e.addConst(name, Value::integer(value), "Integer");

    AddMembers(e.addClass("TRegistry", "TObject"), kRegistryMembers);
}

// ---- Screen and Application

// Screen and Application are QObjects like every other component, so that the members
// all components share work on them too. One of each serves every engine.
QObject *standardObject(const char *name, Engine &e, const char *cls)
{
    static QHash<QString, QPointer<QObject>> made;
    QPointer<QObject> &o = made[QLatin1String(name)];
    if (!o) {
        o = new QObject(QCoreApplication::instance());
        o->setObjectName(QLatin1String(name));
    }
    e.registerObject(o.data(), cls); // its class before HostObjects sees it
    return o.data();
}

// The application's help file, relative to the project folder unless absolute; false when
// there is none or the desktop could not open it.
bool openHelp(const QString &helpFile)
{
    if (helpFile.isEmpty())
        return false;
    const QString path =
        QFileInfo(helpFile).isAbsolute() ? helpFile : TAForm::contextOf(TAForm::mainForm()).ProjectFolder + helpFile;
    return QFileInfo::exists(path) && Dialogs::instance().openWithDesktop(path);
}

void notByScripts(HostCall &c)
{
    throw ScriptError(std::string(c.className) + " cannot be created by scripts", "EInvalidOperation");
}

// ---- TScreen

// The cursor scripts set; one for the whole application, as the cursor it shows is.
ScreenState &screenState()
{
    static ScreenState screen;
    return screen;
}

// Left, top, width or height (`part` 0..3) of the screen or of its work area.
template<bool workArea, int part> void screenGeometry(HostCall &c)
{
    const QRect r = screenRect(workArea);
    const int v[] = {r.left(), r.top(), r.width(), r.height()};
    c.result = Value::integer(v[part]);
}
void getPixelsPerInch(HostCall &c)
{
    QScreen *s = QGuiApplication::primaryScreen();
    c.result = Value::integer(s ? qRound(s->logicalDotsPerInch()) : 96);
}
void getFormCount(HostCall &c) { c.result = Value::integer(forms().size()); }
void getForm(HostCall &c)
{
    const QList<TAForm *> list = forms();
    c.result =
        Value::object(HostObjects::of(c.engine).handleOf(list[qsizetype(checkIndex(c.args[0].toInt(), list.size()))]));
}
void getActiveForm(HostCall &c)
{
    TAForm *f = qobject_cast<TAForm *>(QApplication::activeWindow());
    c.result = Value::object(HostObjects::of(c.engine).handleOf(f));
}
void getScreenCursor(HostCall &c) { c.result = Value::integer(screenState().cursor); }
void setScreenCursor(HostCall &c) { applyScreenCursor(screenState(), int(c.args[0].toInt())); }

const ScriptMember kScreenMembers[] = {
    ScriptMember::constructor("constructor Create", notByScripts),
    ScriptMember::property("Width", "Integer", screenGeometry<false, 2>),
    ScriptMember::property("Height", "Integer", screenGeometry<false, 3>),
    ScriptMember::property("WorkAreaLeft", "Integer", screenGeometry<true, 0>),
    ScriptMember::property("WorkAreaTop", "Integer", screenGeometry<true, 1>),
    ScriptMember::property("WorkAreaWidth", "Integer", screenGeometry<true, 2>),
    ScriptMember::property("WorkAreaHeight", "Integer", screenGeometry<true, 3>),
    ScriptMember::property("PixelsPerInch", "Integer", getPixelsPerInch),
    ScriptMember::property("FormCount", "Integer", getFormCount),
    ScriptMember::indexed("Forms", "Integer", "TAForm", getForm),
    ScriptMember::property("ActiveForm", "TAForm", getActiveForm),
    ScriptMember::property("Cursor", "Integer", getScreenCursor, setScreenCursor),
};

void registerScreen(Engine &e, HostObjects &objects)
{
    AddMembers(e.addClass("TScreen", "TComponent"), kScreenMembers);
    e.addObject("Screen", objects.handleOf(standardObject("Screen", e, "TScreen")), "TScreen");
}

// ---- TApplication

// What scripts set on Application; one for the whole application, as Application is.
struct AppState {
    int hintPause = 500, hintHidePause = 2500;
    QString helpFile;
};
AppState &appState()
{
    static AppState app;
    return app;
}

QWidget *mainForm() { return TAForm::mainForm(); }

void settingsFile(HostCall &c) { c.result = str(Settings::SettingsFile(TAForm::contextOf(TAForm::mainForm()))); }
void getTitle(HostCall &c) { c.result = str(QGuiApplication::applicationDisplayName()); }
void setTitle(HostCall &c) { QGuiApplication::setApplicationDisplayName(qstr(c.args[0])); }
void getExeName(HostCall &c) { c.result = str(QCoreApplication::applicationFilePath()); }
void getHintPause(HostCall &c) { c.result = Value::integer(appState().hintPause); }
void setHintPause(HostCall &c) { appState().hintPause = int(c.args[0].toInt()); }
void getHintHidePause(HostCall &c) { c.result = Value::integer(appState().hintHidePause); }
void setHintHidePause(HostCall &c) { appState().hintHidePause = int(c.args[0].toInt()); }
void getHelpFile(HostCall &c) { c.result = str(appState().helpFile); }
void setHelpFile(HostCall &c) { appState().helpFile = qstr(c.args[0]); }
void getMainForm(HostCall &c) { c.result = Value::object(HostObjects::of(c.engine).handleOf(mainForm())); }
// Help opens the help file in the desktop's viewer for that kind of file; there are no
// separate contents, index or search pages to go to, so each opens the file. The "window
// handle" is 1 when the viewer was started, 0 when there is no file.
void helpOpened(HostCall &c) { c.result = Value::boolean(openHelp(appState().helpFile)); }
void helpWindow(HostCall &c) { c.result = Value::integer(openHelp(appState().helpFile) ? 1 : 0); }
void processMessages(HostCall &) { QCoreApplication::processEvents(); }
void terminateApplication(HostCall &) { QCoreApplication::exit(0); }
void minimize(HostCall &)
{
    if (QWidget *w = mainForm())
        w->showMinimized();
}
void restore(HostCall &)
{
    if (QWidget *w = mainForm())
        w->showNormal();
}

const ScriptMember kApplicationMembers[] = {
    ScriptMember::constructor("constructor Create", notByScripts),
    ScriptMember::method("function SettingsFile: string", settingsFile),
    ScriptMember::property("Title", "String", getTitle, setTitle),
    ScriptMember::property("ExeName", "String", getExeName),
    ScriptMember::property("HintPause", "Integer", getHintPause, setHintPause),
    ScriptMember::property("HintHidePause", "Integer", getHintHidePause, setHintHidePause),
    ScriptMember::property("HelpFile", "String", getHelpFile, setHelpFile),
    ScriptMember::property("MainForm", "TAForm", getMainForm),
    ScriptMember::method("function HelpContext(Context: Integer): Boolean", helpOpened),
    ScriptMember::method("function HelpKeyword(const Keyword: string): Boolean", helpOpened),
    ScriptMember::method("function HelpContents: integer", helpWindow),
    ScriptMember::method("function HelpSearch: integer", helpWindow),
    ScriptMember::method("function HelpIndex(const Keyword: string): integer", helpWindow),
    ScriptMember::method("procedure ProcessMessages", processMessages),
    ScriptMember::method("procedure Terminate", terminateApplication),
    ScriptMember::method("procedure Minimize", minimize),
    ScriptMember::method("procedure Restore", restore),
};

void registerApplication(Engine &e, HostObjects &objects)
{
    AddMembers(e.addClass("TApplication", "TComponent"), kApplicationMembers);
    e.addObject("Application", objects.handleOf(standardObject("Application", e, "TApplication")), "TApplication");
}

// ---- members every project form adds

TAForm *formOf(HostObjects &objects, HostCall &c)
{
    auto *f = qobject_cast<TAForm *>(objects.objectOf(c.self));
    if (!f)
        throw ScriptError("The form no longer exists", "EAccessViolation");
    return f;
}

void applyBorderStyle(TAForm *f, int style)
{
    const bool visible = f->isVisible();
    Qt::WindowFlags flags = Qt::Window;
    switch (style) {
    case 0: flags |= Qt::FramelessWindowHint; break; // bsNone
    case 3: flags = Qt::Dialog; break;               // bsDialog
    case 4:                                          // bsToolWindow
    case 5: flags = Qt::Tool; break;                 // bsSizeToolWin
    default: break;                                  // bsSingle, bsSizeable
    }
    f->setWindowFlags(flags);
    if (style == 1 || style == 3 || style == 4)
        f->setFixedSize(f->size());
    else
        f->setMinimumSize(0, 0), f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    f->setProperty("_orvBorderStyle", style);
    if (visible)
        f->show();
}

// ---- The members forms add: their components and controls, handle, border and result.

TAForm *formOf(HostCall &c) { return formOf(HostObjects::of(c.engine), c); }

void findComponent(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    TAForm *f = formOf(objects, c);
    const QString name = qstr(c.args[0]);
    c.result = Value::object(0);
    if (name.isEmpty())
        return;
    for (QObject *o : formComponents(f))
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            c.result = Value::object(objects.handleOf(o));
            return;
        }
}
void getComponentCount(HostCall &c) { c.result = Value::integer(formComponents(formOf(c)).size()); }
void getComponent(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    const QList<QObject *> list = formComponents(formOf(objects, c));
    c.result = Value::object(objects.handleOf(list[qsizetype(checkIndex(c.args[0].toInt(), list.size()))]));
}
void getControlCount(HostCall &c) { c.result = Value::integer(formControls(formOf(c)).size()); }
void getControl(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    const QList<QWidget *> list = formControls(formOf(objects, c));
    c.result = Value::object(objects.handleOf(list[qsizetype(checkIndex(c.args[0].toInt(), list.size()))]));
}
void getHandle(HostCall &c) { c.result = Value::integer(qint64(formOf(c)->winId())); }
void getBorderStyle(HostCall &c)
{
    const QVariant v = formOf(c)->property("_orvBorderStyle");
    c.result = Value::integer(v.isValid() ? v.toInt() : 2);
}
void setBorderStyle(HostCall &c)
{
    const int64_t style = c.args[0].toInt();
    if (style < 0 || style > 5)
        throw ScriptError("Invalid BorderStyle " + std::to_string(style), "EInvalidOperation");
    applyBorderStyle(formOf(c), int(style));
}
void getModalResult(HostCall &c) { c.result = Value::integer(formOf(c)->property("_orvModalResult").toInt()); }
void setModalResult(HostCall &c)
{
    // As with a modal form's buttons: a result other than mrNone ends the form.
    TAForm *f = formOf(c);
    f->setProperty("_orvModalResult", int(c.args[0].toInt()));
    if (c.args[0].toInt() != 0 && f->isVisible())
        f->close();
}
void getActive(HostCall &c) { c.result = Value::boolean(formOf(c)->isActiveWindow()); }

const ScriptMember kFormMembers[] = {
    ScriptMember::method("function FindComponent(const AName: string): TComponent", findComponent),
    ScriptMember::property("ComponentCount", "Integer", getComponentCount),
    ScriptMember::indexed("Components", "Integer", "TComponent", getComponent),
    ScriptMember::property("ControlCount", "Integer", getControlCount),
    ScriptMember::indexed("Controls", "Integer", "TComponent", getControl),
    ScriptMember::property("Handle", "Integer", getHandle),
    ScriptMember::property("BorderStyle", "TFormBorderStyle", getBorderStyle, setBorderStyle),
    ScriptMember::property("ModalResult", "Integer", getModalResult, setModalResult),
    ScriptMember::property("Active", "Boolean", getActive),
};

void registerFormMembers(Engine &e)
{
    e.addEnum("TFormBorderStyle", "bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin");
    AddMembers(e.addClass("TAForm", ""), kFormMembers);
}

} // namespace

QString RegistrySection(quint32 root, const QString &current, const QString &key)
{
    if (!rootPrefix(root))
        return QString();
    const auto path = registryPath(root, current, key);
    return path ? sectionOf(root, *path) : QString();
}

void RegisterStandardClasses(Engine &e, HostObjects &objects)
{
    registerScreen(e, objects);
    registerApplication(e, objects);
    registerFormMembers(e);
    registerRegistry(e);
    RegisterStandardControls(e, objects, objects.alive());
}
