// Widgets, timers and file dialogs that scripts create themselves. Each is a plain Qt class
// bound under its standard name; what Qt's properties do not already give is added here.
#include "controls/ControlEvents.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbImage.h"
#include "core/Dialogs.h"
#include "loader/ComponentLoader.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptEvents.h"
#include "script/host/ScriptGraphics.h"
#include "script/host/ScriptObjects.h"
#include "script/host/ScriptTreeView.h"
#include "script/host/StandardClasses.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

using namespace scriptobj;

// A class name as a template argument, so that one constructor serves several classes as a
// plain function: createWidget<QLabel, "TLabel">.
template<size_t N> struct ClassName {
    constexpr ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// Where a control goes when its parent is a form: the form's client area.
QWidget *hostFor(QWidget *w)
{
    if (auto *f = qobject_cast<TAForm *>(w))
        return f->clientArea();
    return w;
}

// ---- lines of memos, combo boxes and list boxes

// A child object standing for the widget's list of lines.
class LinesAdapter : public QObject {
public:
    explicit LinesAdapter(QWidget *w) : QObject(w), widget(w) { setObjectName(QStringLiteral("__orvLines")); }
    QStringList lines() const
    {
        if (auto *m = qobject_cast<QPlainTextEdit *>(widget)) {
            const QString t = m->toPlainText();
            return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
        }
        QStringList out;
        if (auto *c = qobject_cast<QComboBox *>(widget))
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
        if (auto *l = qobject_cast<QListWidget *>(widget))
            for (int i = 0; i < l->count(); ++i)
                out << l->item(i)->text();
        return out;
    }
    void setLines(const QStringList &list)
    {
        if (auto *m = qobject_cast<QPlainTextEdit *>(widget))
            m->setPlainText(list.join(QLatin1Char('\n')));
        if (auto *c = qobject_cast<QComboBox *>(widget)) {
            const QString text = c->currentText();
            c->clear();
            c->addItems(list);
            if (c->isEditable())
                c->setEditText(text);
        }
        if (auto *l = qobject_cast<QListWidget *>(widget)) {
            l->clear();
            l->addItems(list);
        }
    }
    QPointer<QWidget> widget;
};

LinesAdapter *linesOf(QWidget *w)
{
    if (auto *a = w->findChild<LinesAdapter *>(QStringLiteral("__orvLines"), Qt::FindDirectChildrenOnly))
        return a;
    return new LinesAdapter(w);
}

// The handle of a widget's lines, registered as TControlLines (the adapter has no meta-object
// of its own to tell its class by).
Value linesHandle(HostCall &c, QWidget *w)
{
    LinesAdapter *a = linesOf(w);
    c.engine.registerObject(a, "TControlLines");
    return Value::object(HostObjects::of(c.engine).handleOf(a));
}

// Lines and Items of the memos, combo boxes and list boxes.
template<typename W> void getLinesOf(HostCall &c) { c.result = linesHandle(c, objectAs<W>(c)); }

QStringList splitText(const QString &t)
{
    QString s = t;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s.isEmpty() && t.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
}

// The lines of a list a script passes: one of the engine's string lists or a control's lines.
QStringList linesFrom(Engine &engine, const Value &v)
{
    std::vector<std::u16string> lines;
    if (engine.readStrings(v, lines)) {
        QStringList out;
        for (const auto &l : lines)
            out << QString::fromStdU16String(l);
        return out;
    }
    if (v.isObject())
        if (auto *a = dynamic_cast<LinesAdapter *>(HostObjects::of(engine).objectOf(v.toHandle())); a && a->widget)
            return a->lines();
    throw ScriptError("A TStrings object is required", "EInvalidCast");
}

LinesAdapter &linesSelf(HostCall &c)
{
    auto *a = dynamic_cast<LinesAdapter *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!a || !a->widget)
        throw ScriptError("The control no longer exists", "EAccessViolation");
    return *a;
}

int64_t lineIndex(const Value &v, qsizetype count, bool orEnd)
{
    const int64_t i = v.toInt();
    if (i < 0 || i > count || (i == count && !orEnd))
        throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
    return i;
}

void createLines(HostCall &)
{
    throw ScriptError("TControlLines belongs to its control and cannot be created by scripts", "EInvalidOperation");
}
void addLine(HostCall &c)
{
    LinesAdapter &a = linesSelf(c);
    QStringList l = a.lines();
    l << qstr(c.args[0]);
    a.setLines(l);
    c.result = Value::integer(l.size() - 1);
}
void insertLine(HostCall &c)
{
    LinesAdapter &a = linesSelf(c);
    QStringList l = a.lines();
    l.insert(qsizetype(lineIndex(c.args[0], l.size(), true)), qstr(c.args[1]));
    a.setLines(l);
}
void deleteLine(HostCall &c)
{
    LinesAdapter &a = linesSelf(c);
    QStringList l = a.lines();
    l.removeAt(qsizetype(lineIndex(c.args[0], l.size(), false)));
    a.setLines(l);
}
void clearLines(HostCall &c) { linesSelf(c).setLines({}); }
void ignoreUpdate(HostCall &) { }
void indexOfLine(HostCall &c)
{
    const QStringList l = linesSelf(c).lines();
    const QString s = qstr(c.args[0]);
    c.result = Value::integer(-1);
    for (qsizetype i = 0; i < l.size(); ++i)
        if (l[i].compare(s, Qt::CaseInsensitive) == 0) {
            c.result = Value::integer(i);
            return;
        }
}
// Whole lists: from the engine's string lists or another control's lines, and files in UTF-8
// as the engine's lists read and write them.
void assignLines(HostCall &c) { linesSelf(c).setLines(linesFrom(c.engine, c.args.at(0))); }
void addLines(HostCall &c)
{
    LinesAdapter &a = linesSelf(c);
    a.setLines(a.lines() + linesFrom(c.engine, c.args.at(0)));
}
void loadLines(HostCall &c)
{
    QFile f(qstr(c.args.at(0)));
    if (!f.open(QIODevice::ReadOnly))
        throw ScriptError(("Cannot open file \"" + qstr(c.args.at(0)) + "\". " + f.errorString()).toStdString(),
                          "EFOpenError");
    QByteArray raw = f.readAll();
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    linesSelf(c).setLines(splitText(QString::fromUtf8(raw)));
}
void saveLines(HostCall &c)
{
    const QStringList l = linesSelf(c).lines();
    QSaveFile f(qstr(c.args.at(0)));
    const QByteArray data = l.isEmpty() ? QByteArray() : (l.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) < 0 || !f.commit())
        throw ScriptError(("Cannot create file \"" + qstr(c.args.at(0)) + "\". " + f.errorString()).toStdString(),
                          "EFCreateError");
}
void getLineCount(HostCall &c) { c.result = Value::integer(linesSelf(c).lines().size()); }
void getLinesText(HostCall &c)
{
    const QStringList l = linesSelf(c).lines();
    c.result = str(l.isEmpty() ? QString() : l.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
void setLinesText(HostCall &c) { linesSelf(c).setLines(splitText(qstr(c.args[0]))); }
void lineStrings(HostCall &c)
{
    LinesAdapter &a = linesSelf(c);
    QStringList l = a.lines();
    const auto i = qsizetype(lineIndex(c.args[0], l.size(), false));
    if (c.name == "STRINGS.SET") {
        l[i] = qstr(c.args[1]);
        a.setLines(l);
    } else {
        c.result = str(l[i]);
    }
}

const ScriptMember kLinesMembers[] = {
    ScriptMember::constructor("constructor Create", createLines),
    ScriptMember::method("function Add(const S: string): Integer", addLine),
    ScriptMember::method("procedure Insert(Index: Integer; const S: string)", insertLine),
    ScriptMember::method("procedure Delete(Index: Integer)", deleteLine),
    ScriptMember::method("procedure Clear", clearLines),
    ScriptMember::method("procedure BeginUpdate", ignoreUpdate),
    ScriptMember::method("procedure EndUpdate", ignoreUpdate),
    ScriptMember::method("function IndexOf(const S: string): Integer", indexOfLine),
    ScriptMember::method("procedure Assign(Source: TPersistent)", assignLines),
    ScriptMember::method("procedure AddStrings(Strings: TStrings)", addLines),
    ScriptMember::method("procedure LoadFromFile(const FileName: string)", loadLines),
    ScriptMember::method("procedure SaveToFile(const FileName: string)", saveLines),
    ScriptMember::property("Count", "Integer", getLineCount),
    ScriptMember::property("Text", "String", getLinesText, setLinesText),
    ScriptMember::indexedWritable("Strings", "Integer", "String", lineStrings, true),
};

void registerLines(Engine &e, HostObjects &objects)
{
    // The engine's own lists take lines from a control's lines too (SL.Assign(Memo1.Lines)).
    e.setHostStringsReader([&objects](const Value &v, std::vector<std::u16string> &out) {
        auto *a = v.isObject() ? dynamic_cast<LinesAdapter *>(objects.objectOf(v.toHandle())) : nullptr;
        if (!a || !a->widget)
            return false;
        for (const QString &l : a->lines())
            out.push_back(l.toStdU16String());
        return true;
    });
    AddMembers(e.addClass("TControlLines", "TPersistent"), kLinesMembers);
}

// Starts or stops a script timer after a change of Enabled, Interval or OnTimer: it runs only
// when all three allow it, as the standard timer does.
void updateTimer(QObject *o)
{
    auto *t = qobject_cast<QTimer *>(o);
    if (!t)
        return;
    const bool enabled = t->property("_orvEnabled").toBool();
    const bool handler = !t->property("__orvEvent_ONTIMER").toString().isEmpty();
    if (enabled && handler && t->interval() > 0)
        t->start();
    else
        t->stop();
}

// File dialogs are no widgets: they ask the player's Dialogs service when executed.
class FileDialogObj : public QObject {
public:
    explicit FileDialogObj(bool save, QObject *parent) : QObject(parent), save(save) { }
    bool save;
    QString fileName, filter, initialDir, title, defaultExt;
    int filterIndex = 1;
    int options = 0;   // TOpenOptions bits
    QStringList files; // chosen by the last Execute
};

// "Text files|*.txt|All files|*.*" in the form Qt's dialogs take.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        out << parts.last();
    return out.join(QStringLiteral(";;"));
}

// A widget of the script's own on AOwner (on a form's client area), hidden until placed.
template<typename W, ClassName cls> void createWidget(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *w = new W(qobject_cast<QWidget *>(owner) ? hostFor(static_cast<QWidget *>(owner)) : nullptr);
    w->hide();
    c.result = Value::object(adopt(c, w, cls.text));
}

// ---- keys, mouse and focus

// The key, mouse and focus events of a script-made control, translated as the player's own
// controls translate theirs (virtual-key codes, shift-state bits, buttons 0 left, 1 right,
// 2 middle) and handed to the script's procedures. A procedure that sets Key to 0 (or #0 for
// OnKeyPress) swallows the key; another value reaches the control in place of the typed one.
class ScriptInputFilter : public ControlEventFilter {
public:
    ScriptInputFilter(QWidget *control, QObject *sender, Engine &engine, HostObjects &objects, std::weak_ptr<int> alive)
        : ControlEventFilter(control, ~0u & ~unsigned(ControlEvent::MouseHover | ControlEvent::Resize)),
          m_sender(sender), m_engine(engine), m_objects(objects), m_alive(std::move(alive))
    {
        setObjectName(QStringLiteral("__orvInput"));
    }
    std::map<std::string, std::string> handlers; // upper-case event name -> procedure

protected:
    void raiseClick() override { fire("ONCLICK"); }
    void raiseDblClick() override { fire("ONDBLCLICK"); }
    void raiseEnter() override { fire("ONENTER"); }
    void raiseExit() override { fire("ONEXIT"); }
    void raiseKeyDown(int &key, int shift) override { keyEvent("ONKEYDOWN", key, shift); }
    void raiseKeyUp(int &key, int shift) override { keyEvent("ONKEYUP", key, shift); }
    void raiseKeyPress(QChar &key) override
    {
        std::vector<Value> args{Value::string(std::u16string(1, char16_t(key.unicode())))};
        if (!fire("ONKEYPRESS", args))
            return;
        const std::u16string k = args[0].toStr();
        key = k.empty() ? QChar() : QChar(k[0]);
    }
    void raiseMouseDown(int b, int s, int x, int y) override { mouse("ONMOUSEDOWN", b, s, x, y); }
    void raiseMouseUp(int b, int s, int x, int y) override { mouse("ONMOUSEUP", b, s, x, y); }
    void raiseMouseMove(int s, int x, int y) override
    {
        std::vector<Value> args{Value::integer(s), Value::integer(x), Value::integer(y)};
        fire("ONMOUSEMOVE", args);
    }
    void raiseMouseEnter() override { }
    void raiseMouseLeave() override { }
    void raiseResize() override { }

private:
    void keyEvent(const char *name, int &key, int shift)
    {
        std::vector<Value> args{Value::integer(key), Value::integer(shift)};
        if (fire(name, args))
            key = int(args[0].toInt() & 0xFFFF);
    }
    void mouse(const char *name, int b, int s, int x, int y)
    {
        std::vector<Value> args{Value::integer(b), Value::integer(s), Value::integer(x), Value::integer(y)};
        fire(name, args);
    }
    bool fire(const char *name)
    {
        std::vector<Value> none;
        return fire(name, none);
    }
    // Runs the event's procedure with the sender in front of `args`, and hands back the
    // final values of the arguments; false when there was none to run or it failed.
    bool fire(const char *name, std::vector<Value> &args)
    {
        auto it = handlers.find(name);
        if (it == handlers.end() || m_alive.expired() || !m_sender || m_sender->property("_orvReleased").toBool())
            return false;
        const std::string handler = it->second; // the procedure may reassign its own event
        std::vector<Value> all;
        all.push_back(Value::object(m_objects.handleOf(m_sender)));
        all.insert(all.end(), args.begin(), args.end());
        if (!RunScriptEvent(m_engine, handler, all))
            return false; // a failed procedure hands nothing back
        for (size_t i = 0; i < args.size() && i + 1 < all.size(); ++i)
            args[i] = all[i + 1];
        return true;
    }

    QPointer<QObject> m_sender;
    Engine &m_engine;
    HostObjects &m_objects;
    std::weak_ptr<int> m_alive;
};

// The widget that receives a control's events: a form's client area (so positions are
// relative to it, under a menu bar), otherwise the control itself.
ScriptInputFilter *inputFilterOf(QWidget *w, Engine &engine, HostObjects &objects, const std::weak_ptr<int> &alive)
{
    QWidget *control = w;
    if (auto *f = qobject_cast<TAForm *>(w))
        control = f->clientArea();
    for (QObject *c : control->children())
        if (auto *filter = dynamic_cast<ScriptInputFilter *>(c))
            return filter;
    auto *filter = new ScriptInputFilter(control, w, engine, objects, alive);
    // Memos and list boxes get the mouse in their viewport; editable combo boxes get the keys
    // in their line edit.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
        filter->watch(area->viewport(), true);
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit()) {
        filter->watch(combo->lineEdit(), true, true);
        filter->setControlKeys(false);
    }
    return filter;
}

EventFn inputEvent(HostObjects &objects, std::weak_ptr<int> alive)
{
    return [&objects, alive](EventSet &ev) {
        auto *w = qobject_cast<QWidget *>(objects.objectOf(ev.self));
        if (!w)
            throw ScriptError("The object no longer exists", "EAccessViolation");
        ScriptInputFilter *filter = inputFilterOf(w, ev.engine, objects, alive);
        const std::string name(ev.eventName);
        if (ev.handler.empty())
            filter->handlers.erase(name);
        else
            filter->handlers[name] = ev.handler;
    };
}

// ---- forms and menus

// A form a script creates: the project form with a client area of its own, so that a main
// menu can take its place above the controls.
class ScriptForm : public TAForm {
public:
    explicit ScriptForm(QWidget *parent) : TAForm(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_client = new QWidget(this);
        m_client->setObjectName(QStringLiteral("ClientArea"));
        layout->addWidget(m_client, 1);
    }
    QWidget *clientArea() override { return m_client; }

private:
    QWidget *m_client;
};

// The menu bar of a form, made when a main menu first comes to it. A form whose controls
// sit directly on it (a loaded project form) moves them down by the bar's height.
QMenuBar *menuBarOf(TAForm *form)
{
    if (auto *layout = qobject_cast<QBoxLayout *>(form->layout())) {
        if (auto *bar = qobject_cast<QMenuBar *>(layout->menuBar()))
            return bar;
        auto *bar = new QMenuBar(form);
        layout->setMenuBar(bar);
        return bar;
    }
    if (form->layout())
        return nullptr;
    auto *bar = new QMenuBar(form);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    layout->addStretch(1);
    bar->setProperty("_orvShifted", 0); // how far the controls moved down so far
    return bar;
}

// On a form without a client area of its own, the controls (and the form) follow the bar's
// height as items come and go.
void makeRoomForBar(QMenuBar *bar)
{
    const QVariant shifted = bar->property("_orvShifted");
    auto *form = qobject_cast<QWidget *>(bar->parent());
    if (!shifted.isValid() || !form)
        return;
    const int h = bar->actions().isEmpty() ? 0 : bar->sizeHint().height();
    const int delta = h - shifted.toInt();
    if (delta == 0)
        return;
    for (QObject *c : form->children())
        if (auto *w = qobject_cast<QWidget *>(c); w && w != bar && !w->isWindow())
            w->move(w->x(), w->y() + delta);
    form->resize(form->width(), form->height() + delta);
    bar->setProperty("_orvShifted", h);
}

// TMenuItem: an action, with a submenu of its own once it has items.
class MenuItemObj : public QAction {
public:
    explicit MenuItemObj(QObject *owner) : QAction(owner)
    {
        // A checked item stays as the script set it when chosen (no automatic toggling).
        connect(this, &QAction::triggered, this, [this] {
            if (isCheckable())
                setChecked(checked);
        });
    }
    ~MenuItemObj() override
    {
        if (submenu)
            setMenu(static_cast<QMenu *>(nullptr));
        detach();
        for (const auto &i : items)
            if (i)
                i->parentItem = nullptr;
    }
    void detach()
    {
        if (MenuItemObj *p = parentItem) {
            parentItem = nullptr;
            p->items.removeAll(QPointer<MenuItemObj>(this));
            p->rebuild();
        }
    }
    void insert(qsizetype index, MenuItemObj *item)
    {
        for (MenuItemObj *p = this; p; p = p->parentItem)
            if (p == item)
                throw ScriptError("A menu item cannot contain itself", "EMenuError");
        item->detach();
        items.insert(index, item);
        item->parentItem = this;
        rebuild();
    }
    MenuItemObj *at(int64_t index)
    {
        items.removeAll(nullptr);
        if (index < 0 || index >= items.size())
            throw ScriptError("Menu index out of range (" + std::to_string(index) + ")", "EMenuError");
        return items[qsizetype(index)];
    }
    void rebuild()
    {
        items.removeAll(nullptr);
        if (items.isEmpty()) {
            if (submenu) {
                setMenu(static_cast<QMenu *>(nullptr));
                submenu.reset();
            }
        } else {
            if (!submenu) {
                submenu = std::make_unique<QMenu>();
                setMenu(submenu.get());
            }
            submenu->clear();
            for (const auto &i : items)
                submenu->addAction(i);
        }
        if (itemsChanged)
            itemsChanged();
    }

    QList<QPointer<MenuItemObj>> items;
    QPointer<MenuItemObj> parentItem;
    std::unique_ptr<QMenu> submenu;
    std::function<void()> itemsChanged; // the root item of a menu shows its items there
    bool checked = false;
    int shortCut = 0;
};

// TMainMenu and TPopupMenu: a root item whose items show in a form's menu bar or a popup.
class MenuObj : public QObject {
public:
    MenuObj(QObject *owner, bool popup) : QObject(owner), root(new MenuItemObj(this)), popup(popup)
    {
        if (popup)
            popupMenu = std::make_unique<QMenu>();
        root->itemsChanged = [this] { show(); };
    }
    ~MenuObj() override
    {
        root->itemsChanged = nullptr;
        // The room made for the bar stays: the form may be going away with the menu.
        if (bar)
            for (const auto &a : shown)
                if (a)
                    bar->removeAction(a);
    }
    void show()
    {
        root->items.removeAll(nullptr);
        if (popupMenu) {
            popupMenu->clear();
            for (const auto &i : root->items)
                popupMenu->addAction(i);
        }
        if (bar) {
            for (const auto &a : shown)
                if (a)
                    bar->removeAction(a);
            shown.clear();
            for (const auto &i : root->items) {
                bar->addAction(i);
                shown << QPointer<QAction>(i.data());
            }
            makeRoomForBar(bar);
        }
    }
    void popupAt(const QPoint &global, QWidget *component)
    {
        popupComponent = component;
        if (popupMenu && !root->items.isEmpty())
            popupMenu->popup(global);
    }

    MenuItemObj *root;
    bool popup;
    std::unique_ptr<QMenu> popupMenu;
    QPointer<QMenuBar> bar;
    QList<QPointer<QAction>> shown;
    QPointer<QWidget> popupComponent;
};

// The popup menu a control shows on a right click.
class PopupLink : public QObject {
public:
    explicit PopupLink(QWidget *w) : QObject(w)
    {
        setObjectName(QStringLiteral("__orvPopupLink"));
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &pos) {
            if (menu && !w->property("_orvReleased").toBool())
                menu->popupAt(w->mapToGlobal(pos), w);
        });
    }
    QPointer<MenuObj> menu;
};

PopupLink *popupLinkOf(QWidget *w, bool create)
{
    for (QObject *c : w->children())
        if (auto *l = dynamic_cast<PopupLink *>(c))
            return l;
    return create ? new PopupLink(w) : nullptr;
}

// Freeing a menu item takes it out of its menu at once.
void releaseMenuItem(void *p)
{
    if (auto *item = dynamic_cast<MenuItemObj *>(static_cast<QObject *>(p)))
        item->detach();
    releaseScriptObject(p);
}

// ShortCut values: the virtual-key code, plus scShift $2000, scCtrl $4000, scAlt $8000.
QKeySequence shortCutSequence(int sc)
{
    if (sc == 0)
        return {};
    const int key = QtKeyFromVcl(sc & 0xFF);
    if (key == Qt::Key_unknown)
        return {};
    int mods = 0;
    if (sc & 0x2000)
        mods |= Qt::ShiftModifier;
    if (sc & 0x4000)
        mods |= Qt::ControlModifier;
    if (sc & 0x8000)
        mods |= Qt::AltModifier;
    return QKeySequence(key | mods);
}

// ---- cursors

// The cursor a control shows, as the TCursor number scripts set (crDefault 0, crArrow -2 ...).
int cursorOf(QWidget *w)
{
    const QVariant own = w->property("_orvCursor");
    if (own.isValid())
        return own.toInt();
    const QVariant loaded = w->property("Cursor"); // what the forms file gave a form
    if (loaded.isValid() && loaded.canConvert<int>())
        return loaded.toInt();
    if (!w->testAttribute(Qt::WA_SetCursor))
        return 0;
    for (int c = -1; c >= -22; --c)
        if (c != -5 && CursorShapeOf(c) == w->cursor().shape())
            return c;
    return 0;
}

// crDefault gives the control back the cursor of its kind (an edit's text cursor).
void setCursorOf(QWidget *w, int c)
{
    if (!w->property("_orvDefaultCursor").isValid())
        w->setProperty("_orvDefaultCursor", w->testAttribute(Qt::WA_SetCursor) ? int(w->cursor().shape()) : -1);
    w->setProperty("_orvCursor", c);
    if (c != 0) {
        w->setCursor(CursorShapeOf(c));
        return;
    }
    const int own = w->property("_orvDefaultCursor").toInt();
    if (own >= 0)
        w->setCursor(Qt::CursorShape(own));
    else
        w->unsetCursor();
}

// ---- handlers that forward a property to the object's Qt class

template<typename W, auto get> void getBool(HostCall &c) { c.result = Value::boolean((objectAs<W>(c)->*get)()); }
template<typename W, auto set> void setBool(HostCall &c) { (objectAs<W>(c)->*set)(c.args[0].toBool()); }

// ---- the lines of the player's own memo and combo box

const ScriptMember kDbMemoMembers[] = {
    ScriptMember::property("Lines", "TControlLines", getLinesOf<QPlainTextEdit>),
};
const ScriptMember kDbComboBoxMembers[] = {
    ScriptMember::property("Items", "TControlLines", getLinesOf<QComboBox>),
};

// ---- Parent and Owner of the controls

void getControlParent(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    auto *w = qobject_cast<QWidget *>(objects.objectOf(c.self));
    if (!objects.objectOf(c.self))
        throw ScriptError("The object no longer exists", "EAccessViolation");
    QWidget *p = w && !w->isWindow() ? w->parentWidget() : nullptr;
    if (p && !qobject_cast<TAForm *>(p))
        if (auto *f = qobject_cast<TAForm *>(p->parentWidget()); f && f->clientArea() == p)
            p = f;
    c.result = Value::object(objects.handleOf(p));
}
void setControlParent(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    auto *w = objectAs<QWidget>(c);
    if (qobject_cast<TAForm *>(w))
        throw ScriptError("A form cannot be placed on another control", "EInvalidOperation");
    QWidget *target = nullptr;
    if (c.args[0].isObject() && c.args[0].toHandle()) {
        target = qobject_cast<QWidget *>(objects.objectOf(c.args[0].toHandle()));
        if (!target)
            throw ScriptError("The parent must be an existing control", "EInvalidOperation");
        target = hostFor(target);
        for (QWidget *p = target; p; p = p->parentWidget())
            if (p == w)
                throw ScriptError("A control cannot be its own parent", "EInvalidOperation");
    }
    const bool keptHidden =
        w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden() && w->property("_orvPlaced").toBool();
    const QPoint pos = w->pos();
    w->setParent(target);
    w->move(pos);
    w->setProperty("_orvPlaced", true);
    if (target && !keptHidden)
        w->show();
}
void getControlOwner(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    QObject *o = objects.objectOf(c.self);
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    QObject *p = o->parent();
    if (p && !qobject_cast<TAForm *>(p))
        if (auto *f = qobject_cast<TAForm *>(p->parent()); f && f->clientArea() == p)
            p = f;
    c.result = Value::object(objects.handleOf(p));
}

// Parent and Owner, on the controls (QWidgets all, the player's and the script's): the
// control moves onto that form or panel. Not on TComponent itself, whose other descendants
// need not be widgets.
const ScriptMember kControlMembers[] = {
    ScriptMember::property("Parent", "TComponent", getControlParent, setControlParent),
    ScriptMember::property("Owner", "TComponent", getControlOwner),
};

// ---- forms and the plain widgets

constexpr const char *kCreateOnOwner = "constructor Create(AOwner: TComponent)";

// TForm: a project form of the script's own.
void createForm(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *f = new ScriptForm(qobject_cast<QWidget *>(owner));
    f->resize(320, 240);
    c.result = Value::object(adopt(c, f, "TForm"));
}
const ScriptMember kFormMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createForm),
};

const ScriptMember kButtonMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QPushButton, "TButton">),
};
const ScriptMember kLabelMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QLabel, "TLabel">),
};
const ScriptMember kEditMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QLineEdit, "TEdit">),
};

void getMemoText(HostCall &c) { c.result = str(objectAs<QPlainTextEdit>(c)->toPlainText()); }
void setMemoText(HostCall &c) { objectAs<QPlainTextEdit>(c)->setPlainText(qstr(c.args[0])); }
const ScriptMember kMemoMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QPlainTextEdit, "TMemo">),
    ScriptMember::property("Text", "String", getMemoText, setMemoText),
    ScriptMember::property("Lines", "TControlLines", getLinesOf<QPlainTextEdit>),
    ScriptMember::property("ReadOnly", "Boolean", getBool<QPlainTextEdit, &QPlainTextEdit::isReadOnly>,
                           setBool<QPlainTextEdit, &QPlainTextEdit::setReadOnly>),
};

const ScriptMember kCheckBoxMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QCheckBox, "TCheckBox">),
};

void getComboIndex(HostCall &c) { c.result = Value::integer(objectAs<QComboBox>(c)->currentIndex()); }
void setComboIndex(HostCall &c)
{
    auto *b = objectAs<QComboBox>(c);
    const int64_t i = c.args[0].toInt();
    b->setCurrentIndex(i >= 0 && i < b->count() ? int(i) : -1);
}
void getComboText(HostCall &c) { c.result = str(objectAs<QComboBox>(c)->currentText()); }
void setComboText(HostCall &c)
{
    auto *b = objectAs<QComboBox>(c);
    const QString t = qstr(c.args[0]);
    if (b->isEditable())
        b->setEditText(t);
    else
        b->setCurrentIndex(b->findText(t));
}
// csDropDown 0 (editable) or csDropDownList 2.
void getComboStyle(HostCall &c) { c.result = Value::integer(objectAs<QComboBox>(c)->isEditable() ? 0 : 2); }
void setComboStyle(HostCall &c) { objectAs<QComboBox>(c)->setEditable(c.args[0].toInt() < 2); }
void addComboItem(HostCall &c) { objectAs<QComboBox>(c)->addItem(qstr(c.args[0])); }
const ScriptMember kComboBoxMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QComboBox, "TComboBox">),
    ScriptMember::property("Items", "TControlLines", getLinesOf<QComboBox>),
    ScriptMember::property("ItemIndex", "Integer", getComboIndex, setComboIndex),
    ScriptMember::property("Text", "String", getComboText, setComboText),
    ScriptMember::property("Style", "Integer", getComboStyle, setComboStyle),
    ScriptMember::method("procedure AddItem(const S: string; AObject: TObject)", addComboItem),
};

void getListIndex(HostCall &c) { c.result = Value::integer(objectAs<QListWidget>(c)->currentRow()); }
void setListIndex(HostCall &c)
{
    auto *l = objectAs<QListWidget>(c);
    const int64_t i = c.args[0].toInt();
    l->setCurrentRow(i >= 0 && i < l->count() ? int(i) : -1);
}
void addListItem(HostCall &c) { objectAs<QListWidget>(c)->addItem(qstr(c.args[0])); }
const ScriptMember kListBoxMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<QListWidget, "TListBox">),
    ScriptMember::property("Items", "TControlLines", getLinesOf<QListWidget>),
    ScriptMember::property("ItemIndex", "Integer", getListIndex, setListIndex),
    ScriptMember::method("procedure AddItem(const S: string; AObject: TObject)", addListItem),
};

void createPanel(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *p = new QFrame(qobject_cast<QWidget *>(owner) ? hostFor(static_cast<QWidget *>(owner)) : nullptr);
    p->setFrameShape(QFrame::StyledPanel);
    p->hide();
    c.result = Value::object(adopt(c, p, "TPanel"));
}
const ScriptMember kPanelMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createPanel),
};

// ---- TStatusBar: a status line at the bottom of its parent, following its size

class ScriptStatusBar : public QStatusBar {
public:
    explicit ScriptStatusBar(QWidget *parent) : QStatusBar(parent)
    {
        setSizeGripEnabled(false);
        if (parent) {
            parent->installEventFilter(this);
            dock();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            dock();
        return QStatusBar::eventFilter(watched, event);
    }

private:
    void dock()
    {
        QWidget *p = parentWidget();
        const int h = std::max(sizeHint().height(), fontMetrics().height() + 6);
        setGeometry(0, p->height() - h, p->width(), h);
        raise();
    }
};

void createStatusBar(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *bar = new ScriptStatusBar(qobject_cast<QWidget *>(owner) ? hostFor(static_cast<QWidget *>(owner)) : nullptr);
    if (bar->parentWidget())
        bar->show();
    c.result = Value::object(adopt(c, bar, "TStatusBar"));
}

const ScriptMember kStatusBarMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createStatusBar),
    ScriptMember::property(
        "SimpleText", "String",
        [](HostCall &c) { c.result = Value::string(objectAs<QStatusBar>(c)->currentMessage().toStdU16String()); },
        [](HostCall &c) { objectAs<QStatusBar>(c)->showMessage(QString::fromStdU16String(c.args.back().toStr())); }),
};

// ---- TTimer

void createTimer(HostCall &c)
{
    auto *t = new QTimer(ownerArg(c));
    t->setInterval(1000);
    t->setProperty("_orvEnabled", true);
    c.result = Value::object(adopt(c, t, "TTimer"));
}
void getTimerEnabled(HostCall &c) { c.result = Value::boolean(objectAs<QTimer>(c)->property("_orvEnabled").toBool()); }
void setTimerEnabled(HostCall &c)
{
    auto *t = objectAs<QTimer>(c);
    t->setProperty("_orvEnabled", c.args[0].toBool());
    updateTimer(t);
}
void getTimerInterval(HostCall &c) { c.result = Value::integer(objectAs<QTimer>(c)->interval()); }
void setTimerInterval(HostCall &c)
{
    auto *t = objectAs<QTimer>(c);
    const int64_t ms = c.args[0].toInt();
    t->setInterval(ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int(ms));
    updateTimer(t);
}
const ScriptMember kTimerMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createTimer),
    ScriptMember::property("Enabled", "Boolean", getTimerEnabled, setTimerEnabled),
    ScriptMember::property("Interval", "Integer", getTimerInterval, setTimerInterval),
};

// ---- TImage: the player's picture control, made by the script

const ScriptMember kImageMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createWidget<TdbImage, "TImage">),
    ScriptMember::property("Stretch", "Boolean", getBool<TdbImage, &TdbImage::stretch>,
                           setBool<TdbImage, &TdbImage::setStretch>),
    ScriptMember::property("Proportional", "Boolean", getBool<TdbImage, &TdbImage::proportional>,
                           setBool<TdbImage, &TdbImage::setProportional>),
    ScriptMember::property("Center", "Boolean", getBool<TdbImage, &TdbImage::center>,
                           setBool<TdbImage, &TdbImage::setCenter>),
    ScriptMember::property("AutoSize", "Boolean", getBool<TdbImage, &TdbImage::autoSize>,
                           setBool<TdbImage, &TdbImage::setAutoSize>),
    ScriptMember::property("Transparent", "Boolean", getBool<TdbImage, &TdbImage::transparent>,
                           setBool<TdbImage, &TdbImage::setTransparent>),
};

// A stable number for a panel, which scripts pass around as its window handle.
void getPanelHandle(HostCall &c)
{
    auto *w = objectAs<QWidget>(c);
    static int next = 0x10000;
    if (!w->property("_orvHandle").isValid())
        w->setProperty("_orvHandle", next++);
    c.result = Value::integer(w->property("_orvHandle").toInt());
}
const ScriptMember kDbPanelMembers[] = {
    ScriptMember::property("Handle", "Integer", getPanelHandle),
};

// ---- Cursor and PopupMenu on every control

QWidget *cursorWidget(HostCall &c)
{
    QObject *o = HostObjects::of(c.engine).objectOf(c.self);
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        throw ScriptError(o ? "Only controls have a cursor" : "The object no longer exists", "EAccessViolation");
    return w;
}
void getControlCursor(HostCall &c) { c.result = Value::integer(cursorOf(cursorWidget(c))); }
void setControlCursor(HostCall &c) { setCursorOf(cursorWidget(c), int(c.args[0].toInt())); }
void getPopupMenu(HostCall &c)
{
    auto *w = objectAs<QWidget>(c);
    PopupLink *link = popupLinkOf(w, false);
    c.result = Value::object(link && link->menu ? HostObjects::of(c.engine).handleOf(link->menu) : 0);
}
void setPopupMenu(HostCall &c)
{
    auto *w = objectAs<QWidget>(c);
    MenuObj *menu = nullptr;
    if (c.args[0].isObject() && c.args[0].toHandle()) {
        menu = dynamic_cast<MenuObj *>(HostObjects::of(c.engine).objectOf(c.args[0].toHandle()));
        if (!menu || !menu->popup)
            throw ScriptError("A TPopupMenu is required", "EInvalidCast");
    }
    if (PopupLink *link = popupLinkOf(w, menu != nullptr))
        link->menu = menu;
}
const ScriptMember kComponentMembers[] = {
    ScriptMember::property("Cursor", "Integer", getControlCursor, setControlCursor),
    ScriptMember::property("PopupMenu", "TPopupMenu", getPopupMenu, setPopupMenu),
};

// ---- TMenuItem

MenuItemObj *menuItem(HostCall &c)
{
    auto *item = dynamic_cast<MenuItemObj *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!item)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return item;
}
// The item a script passes (null when it is none).
MenuItemObj *menuItemArg(HostCall &c, size_t i)
{
    return dynamic_cast<MenuItemObj *>(HostObjects::of(c.engine).objectOf(c.args[i].toHandle()));
}

void createMenuItem(HostCall &c)
{
    auto *item = new MenuItemObj(ownerArg(c));
    item->setProperty("_orvScript", true);
    c.engine.registerObject(static_cast<QObject *>(item), "TMenuItem", releaseMenuItem);
    c.result = Value::object(HostObjects::of(c.engine).handleOf(item));
}
void getCaption(HostCall &c)
{
    MenuItemObj *item = menuItem(c);
    c.result = str(item->isSeparator() ? QStringLiteral("-") : item->text());
}
void setCaption(HostCall &c)
{
    auto *item = menuItem(c);
    const QString t = qstr(c.args[0]);
    item->setSeparator(t == QLatin1String("-"));
    item->setText(t);
}
void getChecked(HostCall &c) { c.result = Value::boolean(menuItem(c)->checked); }
void setChecked(HostCall &c)
{
    auto *item = menuItem(c);
    item->checked = c.args[0].toBool();
    item->setCheckable(item->checked || item->isCheckable());
    item->setChecked(item->checked);
}
void getItemEnabled(HostCall &c) { c.result = Value::boolean(menuItem(c)->isEnabled()); }
void setItemEnabled(HostCall &c) { menuItem(c)->setEnabled(c.args[0].toBool()); }
void getItemVisible(HostCall &c) { c.result = Value::boolean(menuItem(c)->isVisible()); }
void setItemVisible(HostCall &c) { menuItem(c)->setVisible(c.args[0].toBool()); }
void getShortCut(HostCall &c) { c.result = Value::integer(menuItem(c)->shortCut); }
void setShortCut(HostCall &c)
{
    auto *item = menuItem(c);
    item->shortCut = int(c.args[0].toInt() & 0xFFFF);
    item->setShortcut(shortCutSequence(item->shortCut));
}
void getItemCount(HostCall &c)
{
    auto *item = menuItem(c);
    item->items.removeAll(nullptr);
    c.result = Value::integer(item->items.size());
}
void getParentItem(HostCall &c)
{
    MenuItemObj *p = menuItem(c)->parentItem;
    c.result = Value::object(p && !dynamic_cast<MenuObj *>(p->parent()) ? HostObjects::of(c.engine).handleOf(p) : 0);
}
void getSubItem(HostCall &c)
{
    c.result = Value::object(HostObjects::of(c.engine).handleOf(menuItem(c)->at(c.args[0].toInt())));
}
void addSubItem(HostCall &c)
{
    auto *item = menuItem(c);
    auto *child = menuItemArg(c, 0);
    if (!child)
        throw ScriptError("A TMenuItem is required", "EMenuError");
    item->items.removeAll(nullptr);
    item->insert(item->items.size(), child);
}
void insertSubItem(HostCall &c)
{
    auto *item = menuItem(c);
    auto *child = menuItemArg(c, 1);
    if (!child)
        throw ScriptError("A TMenuItem is required", "EMenuError");
    item->items.removeAll(nullptr);
    const int64_t i = c.args[0].toInt();
    if (i < 0 || i > item->items.size())
        throw ScriptError("Menu index out of range (" + std::to_string(i) + ")", "EMenuError");
    item->insert(qsizetype(i), child);
}
void deleteSubItem(HostCall &c) { menuItem(c)->at(c.args[0].toInt())->detach(); }
void removeSubItem(HostCall &c)
{
    auto *item = menuItem(c);
    auto *child = menuItemArg(c, 0);
    if (child && child->parentItem == item)
        child->detach();
}
void indexOfSubItem(HostCall &c)
{
    auto *item = menuItem(c);
    item->items.removeAll(nullptr);
    auto *child = menuItemArg(c, 0);
    c.result = Value::integer(child ? item->items.indexOf(QPointer<MenuItemObj>(child)) : -1);
}
void clearSubItems(HostCall &c)
{
    auto *item = menuItem(c);
    const auto children = item->items;
    for (const auto &i : children)
        if (i)
            i->detach();
}
void clickItem(HostCall &c)
{
    auto *item = menuItem(c);
    if (item->isEnabled())
        item->trigger();
}

const ScriptMember kMenuItemMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createMenuItem),
    ScriptMember::property("Caption", "String", getCaption, setCaption),
    ScriptMember::property("Checked", "Boolean", getChecked, setChecked),
    ScriptMember::property("Enabled", "Boolean", getItemEnabled, setItemEnabled),
    ScriptMember::property("Visible", "Boolean", getItemVisible, setItemVisible),
    ScriptMember::property("ShortCut", "Integer", getShortCut, setShortCut),
    ScriptMember::property("Count", "Integer", getItemCount),
    ScriptMember::property("Parent", "TMenuItem", getParentItem),
    ScriptMember::indexed("Items", "Integer", "TMenuItem", getSubItem, true),
    ScriptMember::method("procedure Add(Item: TMenuItem)", addSubItem),
    ScriptMember::method("procedure Insert(Index: Integer; Item: TMenuItem)", insertSubItem),
    ScriptMember::method("procedure Delete(Index: Integer)", deleteSubItem),
    ScriptMember::method("procedure Remove(Item: TMenuItem)", removeSubItem),
    ScriptMember::method("function IndexOf(Item: TMenuItem): Integer", indexOfSubItem),
    ScriptMember::method("procedure Clear", clearSubItems),
    ScriptMember::method("procedure Click", clickItem),
};

// ---- TMenu, TMainMenu and TPopupMenu

MenuObj *menuSelf(HostCall &c)
{
    auto *m = dynamic_cast<MenuObj *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!m)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return m;
}
void getMenuItems(HostCall &c)
{
    MenuObj *m = menuSelf(c);
    c.engine.registerObject(static_cast<QObject *>(m->root), "TMenuItem");
    c.result = Value::object(HostObjects::of(c.engine).handleOf(m->root));
}
const ScriptMember kMenuMembers[] = {
    ScriptMember::property("Items", "TMenuItem", getMenuItems),
};

template<bool popup> void createMenu(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *m = new MenuObj(owner, popup);
    // A main menu made for a form is that form's menu bar.
    if (auto *form = qobject_cast<TAForm *>(owner); form && !popup)
        m->bar = menuBarOf(form);
    c.result = Value::object(adopt(c, m, popup ? "TPopupMenu" : "TMainMenu"));
}
const ScriptMember kMainMenuMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createMenu<false>),
};
void popupAt(HostCall &c) { menuSelf(c)->popupAt(QPoint(int(c.args[0].toInt()), int(c.args[1].toInt())), nullptr); }
void getPopupComponent(HostCall &c)
{
    c.result = Value::object(HostObjects::of(c.engine).handleOf(menuSelf(c)->popupComponent));
}
const ScriptMember kPopupMenuMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createMenu<true>),
    ScriptMember::method("procedure Popup(X, Y: Integer)", popupAt),
    ScriptMember::property("PopupComponent", "TComponent", getPopupComponent),
};

// ---- TOpenDialog and TSaveDialog

FileDialogObj &dialogSelf(HostCall &c)
{
    auto *d = dynamic_cast<FileDialogObj *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!d)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return *d;
}
template<bool save> void createFileDialog(HostCall &c)
{
    auto *d = new FileDialogObj(save, ownerArg(c));
    c.result = Value::object(adopt(c, d, save ? "TSaveDialog" : "TOpenDialog"));
}
template<QString FileDialogObj::*field> void getDialogText(HostCall &c) { c.result = str(dialogSelf(c).*field); }
template<QString FileDialogObj::*field> void setDialogText(HostCall &c) { dialogSelf(c).*field = qstr(c.args[0]); }
template<int FileDialogObj::*field> void getDialogInt(HostCall &c) { c.result = Value::integer(dialogSelf(c).*field); }
template<int FileDialogObj::*field> void setDialogInt(HostCall &c) { dialogSelf(c).*field = int(c.args[0].toInt()); }

void executeDialog(HostCall &c)
{
    FileDialogObj &d = dialogSelf(c);
    QString dir = d.initialDir;
    if (!d.fileName.isEmpty())
        dir = dir.isEmpty() ? d.fileName : dir + QLatin1Char('/') + d.fileName;
    QWidget *owner = qobject_cast<QWidget *>(d.parent());
    constexpr int ofAllowMultiSelect = 1 << 6;
    QString chosen;
    d.files.clear();
    if (!d.save && (d.options & ofAllowMultiSelect) && dynamic_cast<WidgetDialogs *>(&Dialogs::instance())) {
        // Only the desktop's own dialog can pick several files at once.
        d.files = QFileDialog::getOpenFileNames(owner, d.title, dir, qtFilter(d.filter));
        chosen = d.files.value(0);
    } else {
        chosen = d.save ? Dialogs::instance().saveFileName(owner, d.title, dir, qtFilter(d.filter))
                        : Dialogs::instance().openFileName(owner, d.title, dir, qtFilter(d.filter));
        // A dialog service may answer several files, one per line.
        if (!d.save && chosen.contains(QLatin1Char('\n'))) {
            d.files = chosen.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            chosen = d.files.value(0);
        } else if (!chosen.isEmpty()) {
            d.files = QStringList{chosen};
        }
    }
    if (!chosen.isEmpty() && d.save && !d.defaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + QString(d.defaultExt).remove(QLatin1Char('.'));
    if (!chosen.isEmpty())
        d.fileName = chosen;
    c.result = Value::boolean(!chosen.isEmpty());
}
// A string list of the dialog's own, refilled with the chosen files on every read.
void getDialogFiles(HostCall &c)
{
    FileDialogObj &d = dialogSelf(c);
    Value list = d.property("_orvFiles").isValid() ? Value::object(d.property("_orvFiles").toUInt()) : Value::object(0);
    if (!c.engine.isValid(list.toHandle())) {
        list = c.engine.evaluate("TStringList.Create");
        d.setProperty("_orvFiles", uint(list.toHandle()));
    }
    std::vector<std::u16string> lines;
    for (const QString &f : d.files)
        lines.push_back(f.toStdU16String());
    if (!c.engine.writeStrings(list, lines))
        throw ScriptError("The file list is not available", "EInvalidOperation");
    c.result = list;
}

const ScriptMember kOpenDialogMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createFileDialog<false>),
    ScriptMember::property("FileName", "String", getDialogText<&FileDialogObj::fileName>,
                           setDialogText<&FileDialogObj::fileName>),
    ScriptMember::property("Filter", "String", getDialogText<&FileDialogObj::filter>,
                           setDialogText<&FileDialogObj::filter>),
    ScriptMember::property("InitialDir", "String", getDialogText<&FileDialogObj::initialDir>,
                           setDialogText<&FileDialogObj::initialDir>),
    ScriptMember::property("Title", "String", getDialogText<&FileDialogObj::title>,
                           setDialogText<&FileDialogObj::title>),
    ScriptMember::property("DefaultExt", "String", getDialogText<&FileDialogObj::defaultExt>,
                           setDialogText<&FileDialogObj::defaultExt>),
    ScriptMember::property("FilterIndex", "Integer", getDialogInt<&FileDialogObj::filterIndex>,
                           setDialogInt<&FileDialogObj::filterIndex>),
    ScriptMember::method("function Execute: Boolean", executeDialog),
    ScriptMember::property("Options", "TOpenOptions", getDialogInt<&FileDialogObj::options>,
                           setDialogInt<&FileDialogObj::options>),
    ScriptMember::property("Files", "TStrings", getDialogFiles),
};
// The rest is inherited.
const ScriptMember kSaveDialogMembers[] = {
    ScriptMember::constructor(kCreateOnOwner, createFileDialog<true>),
};

} // namespace

void RegisterStandardControls(Engine &e, HostObjects &objects, std::weak_ptr<int> alive)
{
    // The VCL's control classes between TComponent and the widgets below.
    e.addClass("TControl", "TComponent");
    e.addClass("TWinControl", "TControl");
    registerLines(e, objects);
    // The player's own memo and combo box show their lines the same way.
    AddMembers(e.addClass("TdbMemo", ""), kDbMemoMembers);
    AddMembers(e.addClass("TdbComboBox", ""), kDbComboBoxMembers);

    AddMembers(e.addClass("TForm", "TAForm"), kFormMembers);
    e.addClass("TAForm", "")
        .event("OnShow",
               signalEvent(objects, alive,
                           [](QObject *o, QObject *a, std::function<void()> fire) {
                               QObject::connect(static_cast<TAForm *>(o), &TAForm::OnShow, a, fire);
                           }))
        .event("OnClose", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<TAForm *>(o), &TAForm::OnClose, a, fire);
               }));

    objects.bindClass(&QPushButton::staticMetaObject, "TButton", "TWinControl");
    auto clickEvent = signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
        QObject::connect(static_cast<QAbstractButton *>(o), &QAbstractButton::clicked, a, fire);
    });
    AddMembers(e.addClass("TButton", ""), kButtonMembers).event("OnClick", clickEvent);

    objects.bindClass(&QLabel::staticMetaObject, "TLabel", "TControl");
    AddMembers(e.addClass("TLabel", ""), kLabelMembers);

    objects.bindClass(&QLineEdit::staticMetaObject, "TEdit", "TWinControl");
    AddMembers(e.addClass("TEdit", ""), kEditMembers)
        .event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<QLineEdit *>(o), &QLineEdit::textChanged, a, fire);
               }));

    objects.bindClass(&QPlainTextEdit::staticMetaObject, "TMemo", "TWinControl");
    AddMembers(e.addClass("TMemo", ""), kMemoMembers)
        .event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<QPlainTextEdit *>(o), &QPlainTextEdit::textChanged, a, fire);
               }));

    objects.bindClass(&QCheckBox::staticMetaObject, "TCheckBox", "TWinControl");
    AddMembers(e.addClass("TCheckBox", ""), kCheckBoxMembers).event("OnClick", clickEvent);

    objects.bindClass(&QComboBox::staticMetaObject, "TComboBox", "TWinControl");
    AddMembers(e.addClass("TComboBox", ""), kComboBoxMembers)
        .event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<QComboBox *>(o), &QComboBox::activated, a, fire);
               }));

    objects.bindClass(&QListWidget::staticMetaObject, "TListBox", "TWinControl");
    AddMembers(e.addClass("TListBox", ""), kListBoxMembers)
        .event("OnClick", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<QListWidget *>(o), &QListWidget::itemClicked, a, fire);
               }));

    objects.bindClass(&QFrame::staticMetaObject, "TPanel", "TWinControl");
    AddMembers(e.addClass("TPanel", ""), kPanelMembers);

    objects.bindClass(&QTimer::staticMetaObject, "TTimer", "TComponent");
    AddMembers(e.addClass("TTimer", "TComponent"), kTimerMembers)
        .event("OnTimer",
               signalEvent(
                   objects, alive,
                   [](QObject *o, QObject *a, std::function<void()> fire) {
                       QObject::connect(static_cast<QTimer *>(o), &QTimer::timeout, a, fire);
                   },
                   updateTimer));

    AddMembers(e.addClass("TImage", "TControl"), kImageMembers);

    objects.bindClass(&QStatusBar::staticMetaObject, "TStatusBar", "TWinControl");
    AddMembers(e.addClass("TStatusBar", ""), kStatusBarMembers);

    AddMembers(e.addClass("TControl", ""), kControlMembers);

    // Canvas, pictures and bitmaps (needs TImage and TPanel above).
    RegisterScriptGraphics(e, objects);

    if (e.hasClass("TdbPanel"))
        AddMembers(e.addClass("TdbPanel", ""), kDbPanelMembers);

    // Keys, mouse and focus on the controls scripts create.
    {
        const auto input = inputEvent(objects, alive);
        const std::initializer_list<const char *> keys = {"OnKeyDown", "OnKeyUp", "OnKeyPress", "OnEnter", "OnExit"};
        const std::initializer_list<const char *> mouse = {"OnMouseDown", "OnMouseUp", "OnMouseMove", "OnDblClick"};
        for (const char *cls : {"TEdit", "TMemo", "TButton", "TCheckBox", "TListBox", "TComboBox", "TForm"}) {
            auto b = e.addClass(cls, "");
            for (const char *ev : keys)
                b.event(ev, input);
            for (const char *ev : mouse)
                b.event(ev, input);
        }
        for (const char *cls : {"TPanel", "TImage", "TLabel"}) {
            auto b = e.addClass(cls, "");
            for (const char *ev : mouse)
                b.event(ev, input);
        }
        // Controls without a click signal of their own click through the same translation.
        for (const char *cls : {"TEdit", "TMemo", "TPanel", "TImage", "TLabel", "TForm"})
            e.addClass(cls, "").event("OnClick", input);
        e.addClass("TPanel", "").event("OnEnter", input).event("OnExit", input);
    }

    AddMembers(e.addClass("TComponent", ""), kComponentMembers);

    // Menus.
    AddMembers(e.addClass("TMenuItem", "TComponent"), kMenuItemMembers)
        .event("OnClick", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<QAction *>(o), &QAction::triggered, a, fire);
               }));
    AddMembers(e.addClass("TMenu", "TComponent"), kMenuMembers);
    AddMembers(e.addClass("TMainMenu", "TMenu"), kMainMenuMembers);
    AddMembers(e.addClass("TPopupMenu", "TMenu"), kPopupMenuMembers)
        .event("OnPopup", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   if (auto *m = dynamic_cast<MenuObj *>(o); m && m->popupMenu)
                       QObject::connect(m->popupMenu.get(), &QMenu::aboutToShow, a, fire);
               }));

    e.addEnumSet("TOpenOptions",
                 "ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, "
                 "ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, "
                 "ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, "
                 "ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, "
                 "ofDontAddToRecent, ofForceShowHidden");
    AddMembers(e.addClass("TOpenDialog", "TComponent"), kOpenDialogMembers);
    AddMembers(e.addClass("TSaveDialog", "TOpenDialog"), kSaveDialogMembers);

    RegisterScriptTreeView(e, objects);
}
