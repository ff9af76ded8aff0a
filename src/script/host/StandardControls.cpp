// Widgets, timers and file dialogs that scripts create themselves. Each is a plain Qt class
// bound under its standard name; what Qt's properties do not already give is added here.
#include "actions/ModalForms.h"
#include "app/Dialogs.h"
#include "app/TAForm.h"
#include "script/host/StandardClasses.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using orvanta::script::ClassBuilder;
using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {


template <typename T>
T *objectAs(HostObjects &objects, HostCall &c)
{
    auto *o = qobject_cast<T *>(objects.objectOf(c.self));
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return o;
}

// Where a control goes when its parent is a form: the form's client area.
QWidget *hostFor(QWidget *w)
{
    if (auto *f = qobject_cast<TAForm *>(w))
        return f->clientArea();
    return w;
}

// Script-made objects: freeing one (Free, or the engine going away) stops what it would
// still send to the script at once, then lets Qt delete it once the current event is over,
// since Free may come from the object's own event.
void releaseScriptObject(void *p)
{
    auto *o = static_cast<QObject *>(p);
    for (QObject *child : o->findChildren<QObject *>())
        if (child->objectName().startsWith(QLatin1String("__orvEvent_"))) {
            QObject::disconnect(child->parent(), nullptr, child, nullptr);
            child->setObjectName(QString());
        }
    if (auto *t = qobject_cast<QTimer *>(o))
        t->stop();
    if (auto *w = qobject_cast<QWidget *>(o))
        w->hide();
    o->deleteLater();
}

// Registers a new script-made object, owned by AOwner when that is a widget.
uint32_t adopt(HostObjects &objects, HostCall &c, QObject *o, const char *cls)
{
    o->setProperty("_orvScript", true);
    c.engine.registerObject(o, cls, releaseScriptObject);
    return objects.handleOf(o);
}

QObject *ownerArg(HostObjects &objects, HostCall &c)
{
    if (c.args.empty() || !c.args[0].isObject() || c.args[0].toHandle() == 0)
        return nullptr;
    QObject *o = objects.objectOf(c.args[0].toHandle());
    if (!o)
        throw ScriptError("The owner no longer exists", "EAccessViolation");
    return o;
}

// Runs an event's procedure. Its errors end here and are shown: nothing may be thrown back
// through Qt's signal delivery, even when a script's own call (B.Click) raised the event.
void runHandler(Engine &engine, const std::string &handler, const Value &sender)
{
    QString message;
    engine.clearError();
    try {
        engine.call(handler, {sender});
        if (!engine.lastError().ok && engine.lastError().className != "EHalt")
            message = QString::fromStdString(engine.lastError().message + " at " + engine.lastError().position());
    } catch (const ScriptError &e) {
        if (e.className != "EHalt")
            message = QString::fromStdString(e.message);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    if (!message.isEmpty())
        Dialogs::instance().messageBox(nullptr, message + QStringLiteral(" in ") + QString::fromStdString(handler),
                                       QStringLiteral("Script error"), Dialogs::Error, Dialogs::Ok);
}

// An event served by a Qt signal. Each assignment replaces the adapter of that event; the
// adapter is a child of the object, so it dies with it.
using Connect = std::function<void(QObject *sender, QObject *adapter, std::function<void()> fire)>;
EventFn signalEvent(HostObjects &objects, std::weak_ptr<int> alive, Connect connect, std::function<void(QObject *)> changed = {})
{
    return [&objects, alive, connect, changed](EventSet &ev) {
        QObject *o = objects.objectOf(ev.self);
        if (!o)
            throw ScriptError("The object no longer exists", "EAccessViolation");
        const QString key = QStringLiteral("__orvEvent_") + QString::fromUtf8(ev.eventName.data(), qsizetype(ev.eventName.size()));
        for (QObject *old : o->findChildren<QObject *>(key, Qt::FindDirectChildrenOnly)) {
            QObject::disconnect(old, nullptr, nullptr, nullptr);
            QObject::disconnect(o, nullptr, old, nullptr);
            old->setObjectName(QString());
            old->deleteLater();
        }
        o->setProperty(key.toUtf8().constData(), QString::fromStdString(ev.handler));
        if (!ev.handler.empty()) {
            auto *adapter = new QObject(o);
            adapter->setObjectName(key);
            Engine *engine = &ev.engine;
            QPointer<QObject> self(o);
            connect(o, adapter, [engine, &objects, alive, self, handler = ev.handler] {
                if (alive.expired() || !self)
                    return;
                runHandler(*engine, handler, Value::object(objects.handleOf(self)));
            });
        }
        if (changed)
            changed(o);
    };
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

QStringList splitText(const QString &t)
{
    QString s = t;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s.isEmpty() && t.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
}

void registerLines(Engine &e, HostObjects &objects)
{
    auto lines = [&objects](HostCall &c) -> LinesAdapter & {
        auto *a = dynamic_cast<LinesAdapter *>(objects.objectOf(c.self));
        if (!a || !a->widget)
            throw ScriptError("The control no longer exists", "EAccessViolation");
        return *a;
    };
    e.addClass("TControlLines", "TPersistent")
        .constructor("constructor Create", [](HostCall &) {
            throw ScriptError("TControlLines belongs to its control and cannot be created by scripts", "EInvalidOperation");
        })
        .method("function Add(const S: string): Integer",
                [lines](HostCall &c) {
                    LinesAdapter &a = lines(c);
                    QStringList l = a.lines();
                    l << qstr(c.args[0]);
                    a.setLines(l);
                    c.result = Value::integer(l.size() - 1);
                })
        .method("procedure Insert(Index: Integer; const S: string)",
                [lines](HostCall &c) {
                    LinesAdapter &a = lines(c);
                    QStringList l = a.lines();
                    const int64_t i = c.args[0].toInt();
                    if (i < 0 || i > l.size())
                        throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
                    l.insert(qsizetype(i), qstr(c.args[1]));
                    a.setLines(l);
                })
        .method("procedure Delete(Index: Integer)",
                [lines](HostCall &c) {
                    LinesAdapter &a = lines(c);
                    QStringList l = a.lines();
                    const int64_t i = c.args[0].toInt();
                    if (i < 0 || i >= l.size())
                        throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
                    l.removeAt(qsizetype(i));
                    a.setLines(l);
                })
        .method("procedure Clear", [lines](HostCall &c) { lines(c).setLines({}); })
        .method("procedure BeginUpdate", [](HostCall &) {})
        .method("procedure EndUpdate", [](HostCall &) {})
        .method("function IndexOf(const S: string): Integer",
                [lines](HostCall &c) {
                    const QStringList l = lines(c).lines();
                    const QString s = qstr(c.args[0]);
                    c.result = Value::integer(-1);
                    for (qsizetype i = 0; i < l.size(); ++i)
                        if (l[i].compare(s, Qt::CaseInsensitive) == 0) {
                            c.result = Value::integer(i);
                            return;
                        }
                })
        .property("Count", "Integer", [lines](HostCall &c) { c.result = Value::integer(lines(c).lines().size()); })
        .property("Text", "String", [lines](HostCall &c) {
            const QStringList l = lines(c).lines();
            c.result = str(l.isEmpty() ? QString() : l.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        }, [lines](HostCall &c) { lines(c).setLines(splitText(qstr(c.args[0]))); })
        .indexedProperty(
            "Strings", "Integer", "String",
            [lines](HostCall &c) {
                LinesAdapter &a = lines(c);
                QStringList l = a.lines();
                const int64_t i = c.args[0].toInt();
                if (i < 0 || i >= l.size())
                    throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
                if (c.name == "STRINGS.SET") {
                    l[qsizetype(i)] = qstr(c.args[1]);
                    a.setLines(l);
                } else {
                    c.result = str(l[qsizetype(i)]);
                }
            },
            false, true);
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
    explicit FileDialogObj(bool save, QObject *parent) : QObject(parent), save(save) {}
    bool save;
    QString fileName, filter, initialDir, title, defaultExt;
    int filterIndex = 1;
};

// "Text files|*.txt|All files|*.*" in the form Qt's dialogs take.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        out << parts.last();
    return out.join(QStringLiteral(";;"));
}

template <typename W>
void widgetConstructor(Engine &e, HostObjects &objects, const char *cls)
{
    std::string decl = "constructor Create(AOwner: TComponent)";
    e.addClass(cls, "TComponent").constructor(decl, [&objects, cls](HostCall &c) {
        QObject *owner = ownerArg(objects, c);
        auto *w = new W(qobject_cast<QWidget *>(owner) ? hostFor(static_cast<QWidget *>(owner)) : nullptr);
        w->hide();
        c.result = Value::object(adopt(objects, c, w, cls));
    });
}

} // namespace

void RegisterStandardControls(Engine &e, HostObjects &objects, std::weak_ptr<int> alive)
{
    registerLines(e, objects);

    // Parent and Owner, on the controls (QWidgets all): the control moves onto that form or
    // panel. Not on TComponent itself, whose other descendants need not be widgets.
    auto parent = [&objects](ClassBuilder b) {
        b.property(
            "Parent", "TComponent",
            [&objects](HostCall &c) {
                auto *w = qobject_cast<QWidget *>(objects.objectOf(c.self));
                if (!objects.objectOf(c.self))
                    throw ScriptError("The object no longer exists", "EAccessViolation");
                QWidget *p = w && !w->isWindow() ? w->parentWidget() : nullptr;
                if (p && !qobject_cast<TAForm *>(p))
                    if (auto *f = qobject_cast<TAForm *>(p->parentWidget()); f && f->clientArea() == p)
                        p = f;
                c.result = Value::object(objects.handleOf(p));
            },
            [&objects](HostCall &c) {
                auto *w = objectAs<QWidget>(objects, c);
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
                const bool keptHidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()
                    && w->property("_orvPlaced").toBool();
                const QPoint pos = w->pos();
                w->setParent(target);
                w->move(pos);
                w->setProperty("_orvPlaced", true);
                if (target && !keptHidden)
                    w->show();
            })
        .property("Owner", "TComponent", [&objects](HostCall &c) {
            QObject *o = objects.objectOf(c.self);
            if (!o)
                throw ScriptError("The object no longer exists", "EAccessViolation");
            QObject *p = o->parent();
            if (p && !qobject_cast<TAForm *>(p))
                if (auto *f = qobject_cast<TAForm *>(p->parent()); f && f->clientArea() == p)
                    p = f;
            c.result = Value::object(objects.handleOf(p));
        });
    };

    // TForm: a project form of the script's own.
    e.addClass("TForm", "TAForm")
        .constructor("constructor Create(AOwner: TComponent)", [&objects](HostCall &c) {
            QObject *owner = ownerArg(objects, c);
            auto *f = new TAForm(qobject_cast<QWidget *>(owner));
            f->resize(320, 240);
            c.result = Value::object(adopt(objects, c, f, "TForm"));
        });
    e.addClass("TAForm", "")
        .event("OnShow", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<TAForm *>(o), &TAForm::OnShow, a, fire);
               }))
        .event("OnClose", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
                   QObject::connect(static_cast<TAForm *>(o), &TAForm::OnClose, a, fire);
               }));

    objects.bindClass(&QPushButton::staticMetaObject, "TButton", "TComponent");
    widgetConstructor<QPushButton>(e, objects, "TButton");
    auto clickEvent = signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
        QObject::connect(static_cast<QAbstractButton *>(o), &QAbstractButton::clicked, a, fire);
    });
    e.addClass("TButton", "").event("OnClick", clickEvent);

    objects.bindClass(&QLabel::staticMetaObject, "TLabel", "TComponent");
    widgetConstructor<QLabel>(e, objects, "TLabel");

    objects.bindClass(&QLineEdit::staticMetaObject, "TEdit", "TComponent");
    widgetConstructor<QLineEdit>(e, objects, "TEdit");
    e.addClass("TEdit", "").event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
        QObject::connect(static_cast<QLineEdit *>(o), &QLineEdit::textChanged, a, fire);
    }));

    objects.bindClass(&QPlainTextEdit::staticMetaObject, "TMemo", "TComponent");
    widgetConstructor<QPlainTextEdit>(e, objects, "TMemo");
    e.addClass("TMemo", "")
        .property("Text", "String", [&objects](HostCall &c) { c.result = str(objectAs<QPlainTextEdit>(objects, c)->toPlainText()); },
                  [&objects](HostCall &c) { objectAs<QPlainTextEdit>(objects, c)->setPlainText(qstr(c.args[0])); })
        .property("Lines", "TControlLines",
                  [&objects](HostCall &c) { c.result = Value::object(objects.handleOf(linesOf(objectAs<QPlainTextEdit>(objects, c)))); })
        .property("ReadOnly", "Boolean", [&objects](HostCall &c) { c.result = Value::boolean(objectAs<QPlainTextEdit>(objects, c)->isReadOnly()); },
                  [&objects](HostCall &c) { objectAs<QPlainTextEdit>(objects, c)->setReadOnly(c.args[0].toBool()); })
        .event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
            QObject::connect(static_cast<QPlainTextEdit *>(o), &QPlainTextEdit::textChanged, a, fire);
        }));

    objects.bindClass(&QCheckBox::staticMetaObject, "TCheckBox", "TComponent");
    widgetConstructor<QCheckBox>(e, objects, "TCheckBox");
    e.addClass("TCheckBox", "").event("OnClick", clickEvent);

    objects.bindClass(&QComboBox::staticMetaObject, "TComboBox", "TComponent");
    widgetConstructor<QComboBox>(e, objects, "TComboBox");
    e.addClass("TComboBox", "")
        .property("Items", "TControlLines", [&objects](HostCall &c) { c.result = Value::object(objects.handleOf(linesOf(objectAs<QComboBox>(objects, c)))); })
        .property("ItemIndex", "Integer", [&objects](HostCall &c) { c.result = Value::integer(objectAs<QComboBox>(objects, c)->currentIndex()); },
                  [&objects](HostCall &c) {
                      auto *b = objectAs<QComboBox>(objects, c);
                      const int64_t i = c.args[0].toInt();
                      b->setCurrentIndex(i >= 0 && i < b->count() ? int(i) : -1);
                  })
        .property("Text", "String", [&objects](HostCall &c) { c.result = str(objectAs<QComboBox>(objects, c)->currentText()); },
                  [&objects](HostCall &c) {
                      auto *b = objectAs<QComboBox>(objects, c);
                      const QString t = qstr(c.args[0]);
                      if (b->isEditable())
                          b->setEditText(t);
                      else
                          b->setCurrentIndex(b->findText(t));
                  })
        // csDropDown 0 (editable) or csDropDownList 2.
        .property("Style", "Integer", [&objects](HostCall &c) { c.result = Value::integer(objectAs<QComboBox>(objects, c)->isEditable() ? 0 : 2); },
                  [&objects](HostCall &c) { objectAs<QComboBox>(objects, c)->setEditable(c.args[0].toInt() < 2); })
        .method("procedure AddItem(const S: string; AObject: TObject)",
                [&objects](HostCall &c) { objectAs<QComboBox>(objects, c)->addItem(qstr(c.args[0])); })
        .event("OnChange", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
            QObject::connect(static_cast<QComboBox *>(o), &QComboBox::activated, a, fire);
        }));

    objects.bindClass(&QListWidget::staticMetaObject, "TListBox", "TComponent");
    widgetConstructor<QListWidget>(e, objects, "TListBox");
    e.addClass("TListBox", "")
        .property("Items", "TControlLines", [&objects](HostCall &c) { c.result = Value::object(objects.handleOf(linesOf(objectAs<QListWidget>(objects, c)))); })
        .property("ItemIndex", "Integer", [&objects](HostCall &c) { c.result = Value::integer(objectAs<QListWidget>(objects, c)->currentRow()); },
                  [&objects](HostCall &c) {
                      auto *l = objectAs<QListWidget>(objects, c);
                      const int64_t i = c.args[0].toInt();
                      l->setCurrentRow(i >= 0 && i < l->count() ? int(i) : -1);
                  })
        .method("procedure AddItem(const S: string; AObject: TObject)",
                [&objects](HostCall &c) { objectAs<QListWidget>(objects, c)->addItem(qstr(c.args[0])); })
        .event("OnClick", signalEvent(objects, alive, [](QObject *o, QObject *a, std::function<void()> fire) {
            QObject::connect(static_cast<QListWidget *>(o), &QListWidget::itemClicked, a, fire);
        }));

    objects.bindClass(&QFrame::staticMetaObject, "TPanel", "TComponent");
    e.addClass("TPanel", "TComponent").constructor("constructor Create(AOwner: TComponent)", [&objects](HostCall &c) {
        QObject *owner = ownerArg(objects, c);
        auto *p = new QFrame(qobject_cast<QWidget *>(owner) ? hostFor(static_cast<QWidget *>(owner)) : nullptr);
        p->setFrameShape(QFrame::StyledPanel);
        p->hide();
        c.result = Value::object(adopt(objects, c, p, "TPanel"));
    });

    objects.bindClass(&QTimer::staticMetaObject, "TTimer", "TComponent");
    e.addClass("TTimer", "TComponent")
        .constructor("constructor Create(AOwner: TComponent)",
                     [&objects](HostCall &c) {
                         auto *t = new QTimer(ownerArg(objects, c));
                         t->setInterval(1000);
                         t->setProperty("_orvEnabled", true);
                         c.result = Value::object(adopt(objects, c, t, "TTimer"));
                     })
        .property("Enabled", "Boolean", [&objects](HostCall &c) { c.result = Value::boolean(objectAs<QTimer>(objects, c)->property("_orvEnabled").toBool()); },
                  [&objects](HostCall &c) {
                      auto *t = objectAs<QTimer>(objects, c);
                      t->setProperty("_orvEnabled", c.args[0].toBool());
                      updateTimer(t);
                  })
        .property("Interval", "Integer", [&objects](HostCall &c) { c.result = Value::integer(objectAs<QTimer>(objects, c)->interval()); },
                  [&objects](HostCall &c) {
                      auto *t = objectAs<QTimer>(objects, c);
                      const int64_t ms = c.args[0].toInt();
                      t->setInterval(ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int(ms));
                      updateTimer(t);
                  })
        .event("OnTimer", signalEvent(
                              objects, alive,
                              [](QObject *o, QObject *a, std::function<void()> fire) { QObject::connect(static_cast<QTimer *>(o), &QTimer::timeout, a, fire); },
                              updateTimer));

    for (const char *cls : {"TButton", "TLabel", "TEdit", "TMemo", "TCheckBox", "TComboBox", "TListBox", "TPanel",
                            "TdbButton", "TdbEdit", "TdbEditCount", "TdbMemo", "TdbCheckBox", "TdbDateTimePicker",
                            "TdbMonthCalendar", "TdbComboBox", "TdbLabel", "TdbPanel", "TdbGroupBox", "TdbPageControl",
                            "TdbTabSheet", "TdbImage", "TdbStringGridEx"})
        if (e.hasClass(cls))
            parent(e.addClass(cls, ""));

    for (const bool save : {false, true}) {
        const char *cls = save ? "TSaveDialog" : "TOpenDialog";
        auto dlg = [&objects](HostCall &c) -> FileDialogObj & {
            auto *d = dynamic_cast<FileDialogObj *>(objects.objectOf(c.self));
            if (!d)
                throw ScriptError("The object no longer exists", "EAccessViolation");
            return *d;
        };
        auto text = [dlg](QString FileDialogObj::*field) {
            return std::pair<std::function<void(HostCall &)>, std::function<void(HostCall &)>>(
                [dlg, field](HostCall &c) { c.result = str(dlg(c).*field); },
                [dlg, field](HostCall &c) { dlg(c).*field = qstr(c.args[0]); });
        };
        auto b = e.addClass(cls, save ? "TOpenDialog" : "TComponent");
        b.constructor("constructor Create(AOwner: TComponent)", [&objects, save, cls](HostCall &c) {
            auto *d = new FileDialogObj(save, ownerArg(objects, c));
            c.result = Value::object(adopt(objects, c, d, cls));
        });
        if (save)
            continue; // the rest is inherited
        for (auto [name, field] : std::initializer_list<std::pair<const char *, QString FileDialogObj::*>>{
                 {"FileName", &FileDialogObj::fileName}, {"Filter", &FileDialogObj::filter},
                 {"InitialDir", &FileDialogObj::initialDir}, {"Title", &FileDialogObj::title},
                 {"DefaultExt", &FileDialogObj::defaultExt}}) {
            auto [get, set] = text(field);
            b.property(name, "String", get, set);
        }
        b.property("FilterIndex", "Integer", [dlg](HostCall &c) { c.result = Value::integer(dlg(c).filterIndex); },
                   [dlg](HostCall &c) { dlg(c).filterIndex = int(c.args[0].toInt()); });
        b.method("function Execute: Boolean", [dlg](HostCall &c) {
            FileDialogObj &d = dlg(c);
            QString dir = d.initialDir;
            if (!d.fileName.isEmpty())
                dir = dir.isEmpty() ? d.fileName : dir + QLatin1Char('/') + d.fileName;
            QWidget *owner = qobject_cast<QWidget *>(d.parent());
            QString chosen = d.save ? Dialogs::instance().saveFileName(owner, d.title, dir, qtFilter(d.filter))
                                    : Dialogs::instance().openFileName(owner, d.title, dir, qtFilter(d.filter));
            if (!chosen.isEmpty() && d.save && !d.defaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
                chosen += QLatin1Char('.') + QString(d.defaultExt).remove(QLatin1Char('.'));
            if (!chosen.isEmpty())
                d.fileName = chosen;
            c.result = Value::boolean(!chosen.isEmpty());
        });
    }
}
