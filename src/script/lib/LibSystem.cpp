// The session, the machine and the windows, for the script library.
//
// Window handles: the window functions see only the player's own windows (every TAForm, the
// main form included). Each gets a small id on first sight, kept until the process ends;
// an id whose window is gone answers like an invalid handle (0 or False). Honoured:
//   FindWindow     class name = the form's class or any class it derives from (TAForm finds
//                  every form), window name = its title; both ignore letter case, empty = any
//   SetParent      0 as the new parent makes the form a top-level window again; another form
//                  embeds it in that form's client area; the result is the old parent's id
//   SetWindowPos   HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a form id to stack
//                  under; SWP_NOMOVE, SWP_NOSIZE, SWP_NOZORDER, SWP_SHOWWINDOW,
//                  SWP_HIDEWINDOW, SWP_NOACTIVATE; the other flags are accepted and ignored
//   GWL_STYLE      WS_VISIBLE, WS_CHILD (read only), WS_CAPTION (cleared = no frame),
//                  WS_MINIMIZE, WS_MAXIMIZE
//   GWL_EXSTYLE    WS_EX_TOPMOST, WS_EX_TOOLWINDOW
//   Other bits and other indexes are stored per window and read back, with no effect.
#include "script/lib/LibCommon.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <map>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

namespace orvanta::lib {

namespace {

constexpr qint64 GWL_STYLE = -16, GWL_EXSTYLE = -20;
constexpr quint32 WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_MINIMIZE = 0x20000000, WS_MAXIMIZE = 0x01000000,
                  WS_CAPTION = 0x00C00000;
constexpr quint32 WS_EX_TOPMOST = 0x8, WS_EX_TOOLWINDOW = 0x80;
constexpr qint64 HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = -1, HWND_NOTOPMOST = -2;
constexpr qint64 SWP_NOSIZE = 1, SWP_NOMOVE = 2, SWP_NOZORDER = 4, SWP_NOACTIVATE = 16, SWP_SHOWWINDOW = 64,
                 SWP_HIDEWINDOW = 128;

struct WindowEntry {
    QPointer<TAForm> form;
    std::map<qint64, quint32> stored; // per index: the bits that have no effect here
};

std::map<qint64, WindowEntry> &windows()
{
    static std::map<qint64, WindowEntry> ids;
    return ids;
}

qint64 windowId(TAForm *form)
{
    if (!form)
        return 0;
    auto &ids = windows();
    for (auto &[id, e] : ids)
        if (e.form == form)
            return id;
    const qint64 id = ids.empty() ? 1 : ids.rbegin()->first + 1;
    ids[id].form = form;
    return id;
}

WindowEntry *entry(qint64 id)
{
    auto &ids = windows();
    auto it = ids.find(id);
    return it != ids.end() && it->second.form ? &it->second : nullptr;
}

TAForm *parentForm(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *f = qobject_cast<TAForm *>(p))
            return f;
    return nullptr;
}

bool derivesFrom(const QObject *o, const QString &className)
{
    for (const QMetaObject *m = o->metaObject(); m; m = m->superClass())
        if (className.compare(QLatin1String(m->className()), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Changing window flags hides a window; it comes back as it was.
void setFlag(QWidget *w, Qt::WindowType flag, bool on)
{
    if (w->windowFlags().testFlag(flag) == on)
        return;
    const bool visible = w->isVisible();
    w->setWindowFlag(flag, on);
    if (visible)
        w->show();
}

quint32 styleOf(TAForm *f)
{
    quint32 s = 0;
    if (f->isVisible())
        s |= WS_VISIBLE;
    if (!f->isWindow())
        s |= WS_CHILD;
    if (!f->windowFlags().testFlag(Qt::FramelessWindowHint))
        s |= WS_CAPTION;
    if (f->isMinimized())
        s |= WS_MINIMIZE;
    if (f->isMaximized())
        s |= WS_MAXIMIZE;
    return s;
}

quint32 exStyleOf(TAForm *f)
{
    quint32 s = 0;
    if (f->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        s |= WS_EX_TOPMOST;
    if ((f->windowFlags() & Qt::WindowType_Mask) == Qt::Tool)
        s |= WS_EX_TOOLWINDOW;
    return s;
}

quint32 readLong(WindowEntry &e, qint64 index)
{
    const quint32 stored = e.stored.count(index) ? e.stored[index] : 0;
    if (index == GWL_STYLE)
        return (stored & ~(WS_VISIBLE | WS_CHILD | WS_CAPTION | WS_MINIMIZE | WS_MAXIMIZE)) | styleOf(e.form);
    if (index == GWL_EXSTYLE)
        return (stored & ~(WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) | exStyleOf(e.form);
    return stored;
}

bool hasGui() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

} // namespace

void GetUserName(HostCall &c)
{
    QString name;
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    c.result = sval(name);
}

void GetComputerName(HostCall &c) { c.result = sval(QSysInfo::machineHostName()); }

// The desktop session owns the keyboard layouts; the player does not switch them.
void ChangeKeyboardLayout(HostCall &c) { c.result = Value::boolean(false); }

// The desktop's bell: a tone of a given pitch and length is not available to a desktop program.
void Beep(HostCall &c)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

void DecimalSeparator(HostCall &c) { c.result = sval(QLocale::system().decimalPoint().left(1)); }

void ClipboardSet(HostCall &c)
{
    if (!hasGui())
        fail(QStringLiteral("There is no clipboard without a desktop session"));
    QGuiApplication::clipboard()->setText(arg(c, 0));
}

void ClipboardGet(HostCall &c)
{
    if (!hasGui())
        fail(QStringLiteral("There is no clipboard without a desktop session"));
    c.result = sval(QGuiApplication::clipboard()->text());
}

void Sleep(HostCall &c)
{
    const qint64 ms = c.args.at(0).toInt();
    if (ms > 0)
        QThread::msleep(quint64(ms));
}

void GetTickCount(HostCall &c)
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const quint64 ms = quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000;
    c.result = Value::integer(qint64(ms & 0xFFFFFFFFu)); // wraps like a 32-bit counter
}

void FindWindow(HostCall &c)
{
    const QString cls = arg(c, 0), title = arg(c, 1);
    c.result = Value::integer(0);
    for (TAForm *f : TAForm::allForms()) {
        if (!f->isWindow())
            continue;
        if (!cls.isEmpty() && !derivesFrom(f, cls))
            continue;
        if (!title.isEmpty() && title.compare(f->windowTitle(), Qt::CaseInsensitive) != 0)
            continue;
        c.result = Value::integer(windowId(f));
        return;
    }
}

void SetParent(HostCall &c)
{
    c.result = Value::integer(0);
    WindowEntry *child = entry(c.args.at(0).toInt());
    const qint64 parentId = c.args.at(1).toInt();
    WindowEntry *parent = parentId ? entry(parentId) : nullptr;
    if (!child || (parentId && !parent))
        return;
    TAForm *form = child->form;
    // A form cannot go inside itself or inside a form it holds.
    if (parent) {
        for (QWidget *w = parent->form; w; w = w->parentWidget())
            if (w == form)
                return;
    }
    const qint64 previous = windowId(parentForm(form));
    const bool visible = form->isVisible();
    const QPoint pos = form->pos();
    if (parent)
        form->setParent(parent->form->clientArea(), Qt::Widget);
    else
        form->setParent(nullptr, Qt::Window);
    form->move(pos);
    if (visible)
        form->show();
    c.result = Value::integer(previous);
}

void SetWindowPos(HostCall &c)
{
    WindowEntry *e = entry(c.args.at(0).toInt());
    const qint64 after = c.args.at(1).toInt(), flags = c.args.at(6).toInt();
    c.result = Value::boolean(false);
    if (!e)
        return;
    TAForm *f = e->form;
    if (!(flags & SWP_NOZORDER)) {
        if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            setFlag(f, Qt::WindowStaysOnTopHint, after == HWND_TOPMOST);
            f->raise();
        } else if (after == HWND_TOP) {
            f->raise();
        } else if (after == HWND_BOTTOM) {
            f->lower();
        } else if (WindowEntry *other = entry(after); other && other->form != f) {
            f->stackUnder(other->form);
        }
    }
    if (!(flags & SWP_NOMOVE))
        f->move(int(c.args.at(2).toInt()), int(c.args.at(3).toInt()));
    if (!(flags & SWP_NOSIZE))
        f->resize(std::max(0, int(c.args.at(4).toInt())), std::max(0, int(c.args.at(5).toInt())));
    if (flags & SWP_HIDEWINDOW)
        f->hide();
    else if (flags & SWP_SHOWWINDOW) {
        f->show();
        if (!(flags & SWP_NOACTIVATE))
            f->activateWindow();
    }
    c.result = Value::boolean(true);
}

void SetWindowLong(HostCall &c)
{
    WindowEntry *e = entry(c.args.at(0).toInt());
    const qint64 index = c.args.at(1).toInt();
    const quint32 value = quint32(c.args.at(2).toInt());
    c.result = Value::integer(0);
    if (!e)
        return;
    const quint32 old = readLong(*e, index);
    TAForm *f = e->form;
    e->stored[index] = value;
    if (index == GWL_STYLE) {
        setFlag(f, Qt::FramelessWindowHint, !(value & WS_CAPTION));
        if (value & WS_MINIMIZE)
            f->setWindowState(f->windowState() | Qt::WindowMinimized);
        else if (value & WS_MAXIMIZE)
            f->setWindowState((f->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        else
            f->setWindowState(f->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        f->setVisible(value & WS_VISIBLE);
    } else if (index == GWL_EXSTYLE) {
        setFlag(f, Qt::WindowStaysOnTopHint, value & WS_EX_TOPMOST);
        if (f->isWindow()) {
            const bool visible = f->isVisible();
            f->setWindowFlags((f->windowFlags() & ~Qt::WindowType_Mask)
                              | ((value & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window));
            if (visible)
                f->show();
        }
    }
    c.result = Value::integer(qint32(old));
}

void GetWindowLong(HostCall &c)
{
    WindowEntry *e = entry(c.args.at(0).toInt());
    c.result = Value::integer(e ? qint32(readLong(*e, c.args.at(1).toInt())) : 0);
}

namespace {

// The Windows message-box flags of a script (button set, icon, default button) on our
// dialogs, and the pressed button back as its Windows id. With a time limit the box closes
// itself and the result is IDTIMEOUT (32000).
int windowsMessageBox(HostCall &c, int milliseconds)
{
    const qint64 flags = c.args.at(2).toInt();
    struct Set {
        int buttons;
        int ids[3]; // the button values of Dialogs, in the order of the set
    };
    static const Set sets[] = {
        {Dialogs::Ok, {Dialogs::Ok}},
        {Dialogs::Ok | Dialogs::Cancel, {Dialogs::Ok, Dialogs::Cancel}},
        {Dialogs::Abort | Dialogs::Retry | Dialogs::Ignore, {Dialogs::Abort, Dialogs::Retry, Dialogs::Ignore}},
        {Dialogs::Yes | Dialogs::No | Dialogs::Cancel, {Dialogs::Yes, Dialogs::No, Dialogs::Cancel}},
        {Dialogs::Yes | Dialogs::No, {Dialogs::Yes, Dialogs::No}},
        {Dialogs::Retry | Dialogs::Cancel, {Dialogs::Retry, Dialogs::Cancel}},
    };
    const qint64 kind = flags & 0xF;
    const Set &set = sets[kind < 6 ? kind : 0];
    const int defIndex = int((flags >> 8) & 0xF);
    const int def = defIndex < 3 && set.ids[defIndex] ? set.ids[defIndex] : set.ids[0];
    Dialogs::Icon icon = Dialogs::NoIcon;
    switch (flags & 0xF0) {
    case 0x10: icon = Dialogs::Error; break;
    case 0x20: icon = Dialogs::Question; break;
    case 0x30: icon = Dialogs::Warning; break;
    case 0x40: icon = Dialogs::Information; break;
    }
    const int pressed = milliseconds > 0
        ? Dialogs::instance().timedMessageBox(TAForm::mainForm(), arg(c, 0), arg(c, 1), icon, set.buttons, def,
                                              milliseconds)
        : Dialogs::instance().messageBox(TAForm::mainForm(), arg(c, 0), arg(c, 1), icon, set.buttons, def);
    if (pressed == Dialogs::TimedOut)
        return 32000;
    int id = 2; // IDCANCEL, also for a box closed without a button
    switch (pressed) {
    case Dialogs::Ok: id = 1; break;
    case Dialogs::Cancel: id = 2; break;
    case Dialogs::Abort: id = 3; break;
    case Dialogs::Retry: id = 4; break;
    case Dialogs::Ignore: id = 5; break;
    case Dialogs::Yes: id = 6; break;
    case Dialogs::No: id = 7; break;
    }
    if (set.buttons == Dialogs::Ok && pressed != Dialogs::Ok)
        id = 1; // a lone OK box closed any way counts as OK
    return id;
}

} // namespace

void MessageBox(HostCall &c) { c.result = Value::integer(windowsMessageBox(c, 0)); }

void MessageDlgTimeOut(HostCall &c)
{
    // A time of 0 or less would never close the box; it then closes at once, as its time is up.
    c.result = Value::integer(windowsMessageBox(c, int(std::clamp<qint64>(c.args.at(3).toInt(), 1, INT_MAX))));
}

void ParamStr(HostCall &c)
{
    const QStringList args = QCoreApplication::arguments();
    const qint64 i = c.args.at(0).toInt();
    if (i == 0)
        c.result = sval(QCoreApplication::applicationFilePath());
    else
        c.result = sval(i > 0 && i < args.size() ? args.at(qsizetype(i)) : QString());
}

void ParamCount(HostCall &c)
{
    c.result = Value::integer(std::max<qsizetype>(0, QCoreApplication::arguments().size() - 1));
}

void GetEnvironmentVariable(HostCall &c)
{
    const QString name = arg(c, 0);
    c.result =
        sval(name.isEmpty() || name.contains(QLatin1Char('=')) ? QString()
                                                               : qEnvironmentVariable(name.toLocal8Bit().constData()));
}

} // namespace orvanta::lib

namespace orvanta::lib {

void GetFirstMacAddress(HostCall &c)
{
    // Adapters in interface-index order; only Ethernet, wireless and FireWire ones count,
    // as those are what identifies a machine (loopback, tunnels and the like do not).
    struct Adapter {
        int index;
        QString mac;
    };
    QList<Adapter> adapters;
    const QDir net(QStringLiteral("/sys/class/net"));
    auto readText = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    };
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = net.filePath(name) + QLatin1Char('/');
        const int type = readText(dir + QStringLiteral("type")).toInt();
        if (type != 1 && type != 24) // ARPHRD_ETHER (wired and wireless), ARPHRD_IEEE1394
            continue;
        QString mac = readText(dir + QStringLiteral("address")).toUpper();
        mac.replace(QLatin1Char(':'), QLatin1Char('-'));
        adapters.append({readText(dir + QStringLiteral("ifindex")).toInt(), mac});
    }
    std::sort(adapters.begin(), adapters.end(), [](const Adapter &a, const Adapter &b) { return a.index < b.index; });
    c.result = sval(QString());
    for (const Adapter &a : adapters)
        if (!a.mac.isEmpty()) {
            c.result = sval(a.mac);
            return;
        }
}

} // namespace orvanta::lib
