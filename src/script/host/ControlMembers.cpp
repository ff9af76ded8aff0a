// What scripts add to the project's own controls and forms beyond their published
// properties: focus queries, selection and clipboard members of the text controls, the
// memo's caret and file save, the check-list combo box's marks, the picker's calendar, the
// calendar's bold days, page and tab indexes, Parent, the form's mouse wheel, and the events
// scripts assign at run time (`Edit1.OnKeyDown := @EditKeyDown`) with their read-backs.
#include "script/host/ControlMembers.h"
#include "actions/NewRecord.h"
#include "actions/SaveRecord.h"
#include "actions/ShowRecord.h"

#include "controls/ControlEvents.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbGroupBox.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbPanel.h"
#include "controls/TdbTabSheet.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QWheelEvent>

using orvanta::script::ClassBuilder;
using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

[[noreturn]] void gone() { throw ScriptError("The object no longer exists", "EAccessViolation"); }

QWidget *widgetOf(HostObjects &objects, HostCall &c)
{
    auto *w = qobject_cast<QWidget *>(objects.objectOf(c.self));
    if (!w)
        gone();
    return w;
}

// The widget that holds a text control's text and selection: the control itself, or the
// line edit of an editable combo box; null when the control has none.
QLineEdit *lineEditOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLineEdit *>(w))
        return l;
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    return nullptr;
}

// ---- events assigned by scripts

// Calls the procedure with args (args[0] is filled with the sender); true when it ran.
using Fire = std::function<bool(std::vector<Value> &)>;
using Attach = std::function<void(QObject *sender, QObject *adapter, const Fire &fire)>;

class Adapters {
public:
    Adapters(HostObjects &objects, std::weak_ptr<int> alive) : m_objects(objects), m_alive(std::move(alive)) { }

    // An event property of a control. Each assignment replaces the previous adapter; the
    // adapter is a child of the control, so it dies with it, and nil removes it.
    EventFn make(Attach attach) const
    {
        HostObjects *objects = &m_objects;
        std::weak_ptr<int> alive = m_alive;
        return [objects, alive, attach](EventSet &ev) {
            QObject *o = objects->objectOf(ev.self);
            if (!o)
                gone();
            const QString key =
                QStringLiteral("__orvEvent_") + QString::fromUtf8(ev.eventName.data(), qsizetype(ev.eventName.size()));
            for (QObject *old : o->findChildren<QObject *>(key, Qt::FindDirectChildrenOnly)) {
                QObject::disconnect(o, nullptr, old, nullptr);
                old->setObjectName(QString());
                old->deleteLater();
            }
            if (ev.handler.empty())
                return;
            auto *adapter = new QObject(o);
            adapter->setObjectName(key);
            Engine *engine = &ev.engine;
            QPointer<QObject> self(o);
            QPointer<QObject> live(adapter);
            Fire fire = [engine, objects, alive, self, live, handler = ev.handler](std::vector<Value> &args) {
                // A replaced adapter may still be on its way out when its signal comes.
                if (alive.expired() || !self || !live || live->objectName().isEmpty())
                    return false;
                args[0] = Value::object(objects->handleOf(self));
                return RunScriptEvent(*engine, handler, args);
            };
            attach(o, adapter, fire);
        };
    }

private:
    HostObjects &m_objects;
    std::weak_ptr<int> m_alive;
};

// Reads a var parameter back without letting a script's odd value escape as an exception.
template<typename T, typename F> void readBack(const Value &v, T &target, F convert)
{
    try {
        target = convert(v);
    } catch (const ScriptError &) { }
}

template<class C> void focusEvents(ClassBuilder b, const Adapters &ad)
{
    b.event("OnEnter", ad.make([](QObject *o, QObject *a, const Fire &fire) {
         QObject::connect(static_cast<C *>(o), &C::OnEnter, a, [fire] {
             std::vector<Value> args(1);
             fire(args);
         });
     }))
        .event("OnExit", ad.make([](QObject *o, QObject *a, const Fire &fire) {
            QObject::connect(static_cast<C *>(o), &C::OnExit, a, [fire] {
                std::vector<Value> args(1);
                fire(args);
            });
        }))
        .event("OnChange", ad.make([](QObject *o, QObject *a, const Fire &fire) {
            QObject::connect(static_cast<C *>(o), &C::OnChange, a, [fire] {
                std::vector<Value> args(1);
                fire(args);
            });
        }));
}

template<class C> void keyEvents(ClassBuilder b, const Adapters &ad)
{
    auto keyEvent = [&ad](void (C::*signal)(int &, int)) {
        return ad.make([signal](QObject *o, QObject *a, const Fire &fire) {
            QObject::connect(
                static_cast<C *>(o), signal, a,
                [fire](int &key, int shift) {
                    std::vector<Value> args{Value(), Value::integer(key), Value::integer(shift)};
                    if (fire(args))
                        readBack(args[1], key, [](const Value &v) { return int(v.toInt()); });
                },
                Qt::DirectConnection);
        });
    };
    b.event("OnKeyDown", keyEvent(&C::OnKeyDown))
        .event("OnKeyUp", keyEvent(&C::OnKeyUp))
        .event("OnKeyPress", ad.make([](QObject *o, QObject *a, const Fire &fire) {
            QObject::connect(
                static_cast<C *>(o), &C::OnKeyPress, a,
                [fire](QChar &key) {
                    std::vector<Value> args{Value(), Value::string(std::u16string(1, char16_t(key.unicode())))};
                    if (!fire(args))
                        return;
                    readBack(args[1], key, [](const Value &v) {
                        const std::u16string s = v.isInt() ? std::u16string(1, char16_t(v.rawInt())) : v.toStr();
                        return s.empty() || s[0] == 0 ? QChar() : QChar(s[0]);
                    });
                },
                Qt::DirectConnection);
        }));
}

// ---- the form's mouse wheel

// Watches the wheel over a form and everything on it. A wheel event travels from the widget
// under the mouse up to its parents until one takes it; the procedure runs once per turn.
class WheelWatch : public QObject {
public:
    WheelWatch(TAForm *form, Fire fire) : QObject(form), m_form(form), m_fire(std::move(fire))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!m_form || w->window() != m_form)
            return false;
        auto *we = static_cast<QWheelEvent *>(event);
        if (we == m_last && we->timestamp() == m_lastTime && w != m_lastReceiver)
            return m_lastHandled; // the same turn passed on to a parent
        m_last = we;
        m_lastReceiver = w;
        m_lastTime = we->timestamp();
        m_lastHandled = false;
        const Qt::KeyboardModifiers mods = we->modifiers();
        const QPoint pos = we->globalPosition().toPoint();
        std::vector<Value> args{Value(),
                                Value::boolean(mods & Qt::ShiftModifier),
                                Value::boolean(mods & Qt::AltModifier),
                                Value::boolean(mods & Qt::ControlModifier),
                                Value::integer(we->angleDelta().y() ? we->angleDelta().y() : we->angleDelta().x()),
                                Value::integer(pos.x()),
                                Value::integer(pos.y()),
                                Value::boolean(false)};
        if (m_fire(args))
            readBack(args[7], m_lastHandled, [](const Value &v) { return v.toBool(); });
        if (m_lastHandled)
            we->accept();
        return m_lastHandled;
    }

private:
    QPointer<TAForm> m_form;
    Fire m_fire;
    const QWheelEvent *m_last = nullptr;
    QPointer<QWidget> m_lastReceiver;
    quint64 m_lastTime = 0;
    bool m_lastHandled = false;
};

// ---- the calendar's bold days

// Asks the script for the bold days of the month the calendar shows and marks them, after
// clearing the marks of the month asked before.
void refreshBoldDays(QCalendarWidget *cal, const Fire &fire)
{
    const QVariantList previous = cal->property("_orvBoldDays").toList();
    for (const QVariant &d : previous) {
        QTextCharFormat f = cal->dateTextFormat(d.toDate());
        f.setFontWeight(QFont::Normal);
        cal->setDateTextFormat(d.toDate(), f);
    }
    const int year = cal->yearShown(), month = cal->monthShown();
    std::vector<Value> args{Value(), Value::integer(month), Value::integer(0)};
    quint32 mask = 0;
    if (fire(args))
        readBack(args[2], mask, [](const Value &v) { return quint32(v.toInt()); });
    QVariantList marked;
    const int days = QDate(year, month, 1).daysInMonth();
    for (int day = 1; day <= days && day <= 32; ++day)
        if (mask & (1u << (day - 1))) {
            const QDate d(year, month, day);
            QTextCharFormat f = cal->dateTextFormat(d);
            f.setFontWeight(QFont::Bold);
            cal->setDateTextFormat(d, f);
            marked << d;
        }
    cal->setProperty("_orvBoldDays", marked);
}

// ---- Parent

// Where a control goes when its parent is a form: the form's client area.
QWidget *hostFor(QWidget *w)
{
    if (auto *f = qobject_cast<TAForm *>(w))
        return f->clientArea();
    return w;
}

// The parent as scripts name it: the form rather than its client area.
QWidget *scriptParent(QWidget *w)
{
    QWidget *p = w->parentWidget();
    if (!p)
        return nullptr;
    if (auto *f = qobject_cast<TAForm *>(p->parentWidget()); f && f->clientArea() == p)
        return f;
    return p;
}

// The next control in the focus chain of `root` after `current`, the way the Tab key
// walks it; null when there is none.
QWidget *findNextControl(QWidget *root, QWidget *current, bool forward, bool checkTabStop, bool checkParent)
{
    QWidget *start = current && root->isAncestorOf(current) ? current : root;
    QWidget *w = start;
    for (int guard = 0; guard < 100000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return nullptr;
        if (!root->isAncestorOf(w) || w->focusProxy())
            continue;
        if (checkTabStop && !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (checkParent && scriptParent(w) != root && w->parentWidget() != root)
            continue;
        if (!w->isEnabled() || !w->isVisibleTo(root->window()))
            continue;
        // Inner widgets of a composite control stand for the control.
        TAForm *form = TAForm::ownerForm(root);
        if (form && !form->components().contains(w)) {
            QWidget *owner = w->parentWidget();
            while (owner && owner != root && !form->components().contains(owner))
                owner = owner->parentWidget();
            if (!owner || owner == root || owner == start)
                continue;
            return owner;
        }
        return w;
    }
    return nullptr;
}

} // namespace

void RegisterControlMembers(Engine &e, HostObjects &objects)
{
    auto token = std::make_shared<int>(0);
    Adapters ad(objects, token);
    HostObjects *ob = &objects;

    // Every control: focus queries and the search of the focus chain (SetFocus is a slot of
    // every widget; Parent is with the standard controls).
    e.addClass("TControl", "")
        .method("function CanFocus: boolean",
                [ob, token](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    c.result = Value::boolean(w->isEnabled() && w->window()->isVisible() && w->isVisibleTo(w->window())
                                              && w->focusPolicy() != Qt::NoFocus);
                })
        .method(
            "function Focused: boolean",
            [ob](HostCall &c) {
                QWidget *w = widgetOf(*ob, c);
                QWidget *f = QApplication::focusWidget();
                c.result = Value::boolean(
                    f && (f == w || (w->isAncestorOf(f) && f->window() == w->window() && !qobject_cast<TAForm *>(w))));
            })
        .method("procedure Repaint", [ob](HostCall &c) { widgetOf(*ob, c)->repaint(); })
        .method("function FindNextControl(CurControl: TWinControl; GoForward, CheckTabStop, CheckParent: Boolean): "
                "TWinControl",
                [ob](HostCall &c) {
                    QWidget *root = widgetOf(*ob, c);
                    QWidget *cur =
                        c.args[0].isObject() ? qobject_cast<QWidget *>(ob->objectOf(c.args[0].rawHandle())) : nullptr;
                    if (auto *f = qobject_cast<TAForm *>(root))
                        root = f->clientArea();
                    c.result = Value::object(ob->handleOf(
                        findNextControl(root, cur, c.args[1].toBool(), c.args[2].toBool(), c.args[3].toBool())));
                });

    // Selection, clipboard and length of the text controls.
    auto textMembers = [ob](ClassBuilder b) {
        b.method("procedure Clear",
                 [ob](HostCall &c) {
                     QWidget *w = widgetOf(*ob, c);
                     if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                         m->clear();
                     else if (auto *l = lineEditOf(w))
                         l->clear();
                 })
            .method("procedure CopyToClipboard",
                    [ob](HostCall &c) {
                        QWidget *w = widgetOf(*ob, c);
                        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                            m->copy();
                        else if (auto *l = lineEditOf(w))
                            l->copy();
                    })
            .method("procedure CutToClipboard",
                    [ob](HostCall &c) {
                        QWidget *w = widgetOf(*ob, c);
                        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                            m->cut();
                        else if (auto *l = lineEditOf(w))
                            l->cut();
                    })
            .method("procedure PasteFromClipboard",
                    [ob](HostCall &c) {
                        QWidget *w = widgetOf(*ob, c);
                        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                            m->paste();
                        else if (auto *l = lineEditOf(w))
                            l->paste();
                    })
            .method("procedure SelectAll",
                    [ob](HostCall &c) {
                        QWidget *w = widgetOf(*ob, c);
                        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                            m->selectAll();
                        else if (auto *l = lineEditOf(w))
                            l->selectAll();
                    })
            .method("function GetTextLen: Integer",
                    [ob](HostCall &c) {
                        QWidget *w = widgetOf(*ob, c);
                        if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                            c.result = Value::integer(m->toPlainText().size());
                        else if (auto *l = lineEditOf(w))
                            c.result = Value::integer(l->text().size());
                    })
            .property(
                "SelStart", "Integer",
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                        c.result = Value::integer(m->textCursor().selectionStart());
                    else if (auto *l = lineEditOf(w))
                        c.result = Value::integer(l->hasSelectedText() ? l->selectionStart() : l->cursorPosition());
                },
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    const int pos = int(std::max<int64_t>(0, c.args[0].toInt()));
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
                        QTextCursor cur = m->textCursor();
                        cur.setPosition(std::min(pos, int(m->document()->characterCount() - 1)));
                        m->setTextCursor(cur);
                    } else if (auto *l = lineEditOf(w)) {
                        l->setCursorPosition(std::min(pos, int(l->text().size())));
                    }
                })
            .property(
                "SelLength", "Integer",
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                        c.result = Value::integer(m->textCursor().selectionEnd() - m->textCursor().selectionStart());
                    else if (auto *l = lineEditOf(w))
                        c.result = Value::integer(l->selectionLength());
                },
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    const int len = int(std::max<int64_t>(0, c.args[0].toInt()));
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
                        QTextCursor cur = m->textCursor();
                        const int start = cur.selectionStart();
                        cur.setPosition(start);
                        cur.setPosition(std::min(start + len, int(m->document()->characterCount() - 1)),
                                        QTextCursor::KeepAnchor);
                        m->setTextCursor(cur);
                    } else if (auto *l = lineEditOf(w)) {
                        const int start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
                        l->setSelection(start, std::min(len, int(l->text().size()) - start));
                    }
                })
            .property(
                "SelText", "String",
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                        c.result = str(
                            m->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1String("\r\n")));
                    else if (auto *l = lineEditOf(w))
                        c.result = str(l->selectedText());
                    else
                        c.result = str(QString());
                },
                [ob](HostCall &c) {
                    QWidget *w = widgetOf(*ob, c);
                    QString text = qstr(c.args[0]);
                    if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
                        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                        m->textCursor().insertText(text);
                    } else if (auto *l = lineEditOf(w)) {
                        l->insert(text);
                    }
                });
    };
    auto bidi = [ob](ClassBuilder b) {
        b.property(
            "BiDiMode", "TBiDiMode",
            [ob](HostCall &c) {
                c.result = Value::integer(widgetOf(*ob, c)->layoutDirection() == Qt::RightToLeft ? 1 : 0);
            },
            [ob](HostCall &c) {
                widgetOf(*ob, c)->setLayoutDirection(c.args[0].toInt() == 0 ? Qt::LeftToRight : Qt::RightToLeft);
            });
    };

    {
        auto b = e.addClass("TdbEdit", "");
        textMembers(b);
        bidi(b);
        focusEvents<TdbEdit>(b, ad);
        keyEvents<TdbEdit>(b, ad);
        // An edit of the script's own on a form or panel.
        b.constructor("constructor Create(AOwner: TComponent)", [ob](HostCall &c) {
            QWidget *owner = c.args.empty() || !c.args[0].isObject() || !c.args[0].toHandle()
                ? nullptr
                : qobject_cast<QWidget *>(ob->objectOf(c.args[0].toHandle()));
            if (c.args.size() && c.args[0].isObject() && c.args[0].toHandle() && !owner)
                throw ScriptError("The owner no longer exists", "EAccessViolation");
            auto *edit = new TdbEdit(owner ? hostFor(owner) : nullptr);
            edit->setProperty("_orvScript", true);
            c.engine.registerObject(edit, "TdbEdit", [](void *p) {
                auto *o = static_cast<QObject *>(p);
                if (auto *w = qobject_cast<QWidget *>(o))
                    w->hide();
                o->deleteLater();
            });
            c.result = Value::object(ob->handleOf(edit));
        });
    }
    {
        auto b = e.addClass("TdbEditCount", "");
        textMembers(b);
        bidi(b);
        focusEvents<TdbEditCount>(b, ad);
        keyEvents<TdbEditCount>(b, ad);
    }
    {
        auto b = e.addClass("TdbMemo", "");
        textMembers(b);
        focusEvents<TdbMemo>(b, ad);
        b.property("CaretPosX", "Integer",
                   [ob](HostCall &c) {
                       auto *m = qobject_cast<QPlainTextEdit *>(widgetOf(*ob, c));
                       c.result = Value::integer(m ? m->textCursor().positionInBlock() : 0);
                   })
            .property("CaretPosY", "Integer",
                      [ob](HostCall &c) {
                          auto *m = qobject_cast<QPlainTextEdit *>(widgetOf(*ob, c));
                          c.result = Value::integer(m ? m->textCursor().blockNumber() : 0);
                      })
            .method("procedure SaveToFileUTF8(const FileName: string)", [ob](HostCall &c) {
                auto *m = qobject_cast<QPlainTextEdit *>(widgetOf(*ob, c));
                if (!m)
                    gone();
                QString text = m->toPlainText();
                if (!text.isEmpty())
                    text += QLatin1Char('\n'); // every line ends with a line break, as string lists save them
                QSaveFile f(qstr(c.args[0]));
                if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
                    throw ScriptError(
                        ("Cannot create file \"" + qstr(c.args[0]) + "\". " + f.errorString()).toStdString(),
                        "EFCreateError");
            });
    }
    {
        auto b = e.addClass("TdbComboBox", "");
        b.method("function GetCount: integer",
                 [ob](HostCall &c) {
                     auto *cb = qobject_cast<TdbComboBox *>(widgetOf(*ob, c));
                     c.result = Value::integer(cb ? cb->count() : 0);
                 })
            .method("procedure SetAllCheckBoxes(const Checked: boolean)",
                    [ob](HostCall &c) {
                        if (auto *cb = qobject_cast<TdbComboBox *>(widgetOf(*ob, c)))
                            cb->SetAllCheckBoxes(c.args[0].toBool());
                    })
            .indexedProperty("ItemsChecked", "Integer", "Boolean",
                             [ob](HostCall &c) {
                                 auto *cb = qobject_cast<TdbComboBox *>(widgetOf(*ob, c));
                                 if (!cb)
                                     gone();
                                 const int index = int(c.args[0].toInt());
                                 if (c.name.ends_with(".SET"))
                                     cb->setChecked(index, c.args.back().toBool());
                                 else
                                     c.result = Value::boolean(cb->Checked(index));
                             })
            .property(
                "SelStart", "Integer",
                [ob](HostCall &c) {
                    QLineEdit *l = lineEditOf(widgetOf(*ob, c));
                    c.result =
                        Value::integer(l ? (l->hasSelectedText() ? l->selectionStart() : l->cursorPosition()) : 0);
                },
                [ob](HostCall &c) {
                    if (QLineEdit *l = lineEditOf(widgetOf(*ob, c)))
                        l->setCursorPosition(int(std::clamp<int64_t>(c.args[0].toInt(), 0, l->text().size())));
                });
    }
    e.addClass("TdbDateTimePicker", "").method("procedure OpenCalendar", [ob](HostCall &c) {
        auto *p = qobject_cast<QDateTimeEdit *>(widgetOf(*ob, c));
        if (!p || !p->calendarPopup() || !p->isEnabled() || !p->isVisible())
            return;
        // The drop-down opens from a press on its arrow, as F4 opens it on the desktop.
        QStyleOptionSpinBox opt;
        opt.initFrom(p);
        opt.subControls =
            QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
        QStyleOptionComboBox combo;
        combo.initFrom(p);
        combo.editable = true;
        combo.subControls = QStyle::SC_ComboBoxArrow;
        const QRect arrow = p->style()->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, p);
        const QPointF at = arrow.isValid() ? QPointF(arrow.center()) : QPointF(p->width() - 4, p->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, p->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(p, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, p->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(p, &release);
    });
    e.addClass("TdbMonthCalendar", "")
        .method("procedure BoldDays(Days: array; var MonthBoldInfo: Cardinal)",
                [](HostCall &c) {
                    quint32 mask = 0;
                    auto add = [&mask](const Value &v) {
                        const int64_t day = v.toInt();
                        if (day >= 1 && day <= 32)
                            mask |= 1u << (day - 1);
                    };
                    if (c.args[0].isArray())
                        for (const Value &v : c.args[0].rawArr().items)
                            add(v);
                    else if (c.args[0].isNumber())
                        add(c.args[0]);
                    c.args[1] = Value::integer(mask);
                })
        .event("OnGetMonthInfo", ad.make([](QObject *o, QObject *a, const Fire &fire) {
            auto *cal = static_cast<QCalendarWidget *>(o);
            QObject::connect(cal, &QCalendarWidget::currentPageChanged, a, [cal, fire] { refreshBoldDays(cal, fire); });
            // The month on show is asked for at once, as the calendar asks when it appears.
            refreshBoldDays(cal, fire);
        }));
    e.addClass("TdbTabSheet", "").property("TabIndex", "Integer", [ob](HostCall &c) {
        QWidget *page = widgetOf(*ob, c);
        auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
        int index = -1;
        if (tabs && tabs->indexOf(page) >= 0 && tabs->isTabVisible(tabs->indexOf(page))) {
            index = 0;
            for (int i = 0; i < tabs->indexOf(page); ++i)
                index += tabs->isTabVisible(i) ? 1 : 0;
        }
        c.result = Value::integer(index);
    });
    e.addClass("TdbGroupBox", "").method("function FindComponent(const AName: string): TComponent", [ob](HostCall &c) {
        QWidget *box = widgetOf(*ob, c);
        const QString name = qstr(c.args[0]);
        QWidget *found = nullptr;
        if (!name.isEmpty())
            for (QWidget *w : box->findChildren<QWidget *>())
                if (w->objectName().compare(name, Qt::CaseInsensitive) == 0
                    && !w->objectName().startsWith(QLatin1String("qt_"))) {
                    found = w;
                    break;
                }
        c.result = Value::object(ob->handleOf(found));
    });
    e.addClass("TAForm", "")
        // Record services of a form: the required-field check over a list of control names,
        // the reset for a new record, and the record shown on the form.
        .method("function CheckNotNull(const ControlNames: string): boolean",
                [ob](HostCall &c) {
                    auto *form = qobject_cast<TAForm *>(widgetOf(*ob, c));
                    c.result = Value::boolean(form && CheckNotNull(form, qstr(c.args[0]).split(QLatin1Char(','))));
                })
        .method("procedure NewRecordPrepare(const ParentTable: string; ParentId: integer)",
                [ob](HostCall &c) {
                    if (auto *form = qobject_cast<TAForm *>(widgetOf(*ob, c)))
                        NewRecordPrepare(form, qstr(c.args[0]), int(c.args[1].toInt()));
                })
        .method("procedure ShowRecord(const Table: string; Id: integer)",
                [ob](HostCall &c) {
                    if (auto *form = qobject_cast<TAForm *>(widgetOf(*ob, c)))
                        ShowRecord(form, qstr(c.args[0]), c.args[1].toInt());
                })
        // Kept for old scripts: it has no effect and reads 0.
        .property(
            "OnWheel", "Integer", [](HostCall &c) { c.result = Value::integer(0); }, [](HostCall &) {})
        .event("OnMouseWheel", ad.make([](QObject *o, QObject *a, const Fire &fire) {
            if (auto *form = qobject_cast<TAForm *>(o)) {
                auto *watch = new WheelWatch(form, fire);
                QObject::connect(a, &QObject::destroyed, watch, &QObject::deleteLater);
            }
        }));
}
