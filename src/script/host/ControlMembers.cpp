// What scripts add to the project's own controls and forms beyond their published
// properties: focus queries, selection and clipboard members of the text controls, the
// memo's caret and file save, the check-list combo box's marks, the picker's calendar, the
// calendar's bold days, page and tab indexes, Parent, the form's mouse wheel, and the events
// scripts assign at run time (`Edit1.OnKeyDown := @EditKeyDown`) with their read-backs.
#include "script/host/ControlMembers.h"
#include "actions/NewRecord.h"
#include "actions/SaveRecord.h"
#include "actions/ShowRecord.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptEvents.h"
#include "script/host/ScriptGraphics.h"

#include "controls/ControlEvents.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbFileToDatabase.h"
#include "controls/TdbGroupBox.h"
#include "controls/TdbImage.h"
#include "controls/TdbMap.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbPanel.h"
#include "controls/TdbTabSheet.h"
#include "core/Dialogs.h"
#include "loader/ComponentLoader.h"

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
#include <span>
#include <stdexcept>

using orvanta::script::ClassBuilder;
using orvanta::script::Engine;
using orvanta::script::EventFn;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

[[noreturn]] void gone() { throw ScriptError("The object no longer exists", "EAccessViolation"); }

QWidget *widgetOf(HostCall &c)
{
    auto *w = qobject_cast<QWidget *>(HostObjects::of(c.engine).objectOf(c.self));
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

// ---- events assigned by scripts outside the controls' event list

// Calls the procedure with args (args[0] is filled with the sender); true when it ran.
using Fire = std::function<bool(std::vector<Value> &)>;
using Attach = std::function<void(QObject *sender, QObject *adapter, const Fire &fire)>;

// An event property served by a signal or filter of its own (the calendar's month, the form's
// wheel). Each assignment replaces the previous adapter; the adapter is a child of the
// control, so it dies with it, and nil removes it.
EventFn adapterEvent(Attach attach)
{
    return [attach](EventSet &ev) {
        HostObjects *objects = &HostObjects::of(ev.engine);
        QObject *o = objects->objectOf(ev.self);
        if (!o)
            gone();
        const QString key = EventAdapterName(ev.eventName);
        RetireEventAdapters(o, o, key);
        if (ev.handler.empty())
            return;
        auto *adapter = new QObject(o);
        adapter->setObjectName(key);
        Engine *engine = &ev.engine;
        QPointer<QObject> self(o);
        QPointer<QObject> live(adapter);
        Fire fire = [engine, objects, alive = objects->alive(), self, live,
                     handler = ev.handler](std::vector<Value> &args) {
            // A replaced adapter may still be on its way out when its signal comes.
            if (alive.expired() || !self || !live || live->objectName().isEmpty())
                return false;
            args[0] = Value::object(objects->handleOf(self));
            return RunScriptEvent(*engine, handler, args);
        };
        attach(o, adapter, fire);
    };
}

// Reads a var parameter back without letting a script's odd value escape as an exception.
template<typename T, typename F> void readBack(const Value &v, T &target, F convert)
{
    try {
        target = convert(v);
    } catch (const ScriptError &) { }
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

// ---- every control: focus queries and the search of the focus chain (SetFocus is a slot of
// every widget; Parent is with the standard controls)

void canFocus(HostCall &c)
{
    QWidget *w = widgetOf(c);
    c.result = Value::boolean(w->isEnabled() && w->window()->isVisible() && w->isVisibleTo(w->window())
                              && w->focusPolicy() != Qt::NoFocus);
}

void focused(HostCall &c)
{
    QWidget *w = widgetOf(c);
    QWidget *f = QApplication::focusWidget();
    c.result = Value::boolean(
        f && (f == w || (w->isAncestorOf(f) && f->window() == w->window() && !qobject_cast<TAForm *>(w))));
}

void repaint(HostCall &c) { widgetOf(c)->repaint(); }

void findNext(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    QWidget *root = widgetOf(c);
    QWidget *cur = c.args[0].isObject() ? qobject_cast<QWidget *>(objects.objectOf(c.args[0].rawHandle())) : nullptr;
    if (auto *f = qobject_cast<TAForm *>(root))
        root = f->clientArea();
    c.result = Value::object(
        objects.handleOf(findNextControl(root, cur, c.args[1].toBool(), c.args[2].toBool(), c.args[3].toBool())));
}

const ScriptMember kControlMembers[] = {
    ScriptMember::method("function CanFocus: boolean", canFocus),
    ScriptMember::method("function Focused: boolean", focused),
    ScriptMember::method("procedure Repaint", repaint),
    ScriptMember::method(
        "function FindNextControl(CurControl: TWinControl; GoForward, CheckTabStop, CheckParent: Boolean): TWinControl",
        findNext),
};

// ---- selection, clipboard and length of the text controls

// Runs `memo` on a memo's text, or `line` on the line edit of an edit or editable combo box.
template<typename M, typename L> void onText(HostCall &c, M memo, L line)
{
    QWidget *w = widgetOf(c);
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        memo(m);
    else if (auto *l = lineEditOf(w))
        line(l);
}

void clearText(HostCall &c)
{
    onText(
        c, [](QPlainTextEdit *m) { m->clear(); }, [](QLineEdit *l) { l->clear(); });
}
void copyText(HostCall &c)
{
    onText(
        c, [](QPlainTextEdit *m) { m->copy(); }, [](QLineEdit *l) { l->copy(); });
}
void cutText(HostCall &c)
{
    onText(
        c, [](QPlainTextEdit *m) { m->cut(); }, [](QLineEdit *l) { l->cut(); });
}
void pasteText(HostCall &c)
{
    onText(
        c, [](QPlainTextEdit *m) { m->paste(); }, [](QLineEdit *l) { l->paste(); });
}
void selectAll(HostCall &c)
{
    onText(
        c, [](QPlainTextEdit *m) { m->selectAll(); }, [](QLineEdit *l) { l->selectAll(); });
}
void textLength(HostCall &c)
{
    onText(
        c, [&c](QPlainTextEdit *m) { c.result = Value::integer(m->toPlainText().size()); },
        [&c](QLineEdit *l) { c.result = Value::integer(l->text().size()); });
}

void getSelStart(HostCall &c)
{
    onText(
        c, [&c](QPlainTextEdit *m) { c.result = Value::integer(m->textCursor().selectionStart()); },
        [&c](QLineEdit *l) {
            c.result = Value::integer(l->hasSelectedText() ? l->selectionStart() : l->cursorPosition());
        });
}
void setSelStart(HostCall &c)
{
    const int pos = int(std::max<int64_t>(0, c.args[0].toInt()));
    onText(
        c,
        [pos](QPlainTextEdit *m) {
            QTextCursor cur = m->textCursor();
            cur.setPosition(std::min(pos, int(m->document()->characterCount() - 1)));
            m->setTextCursor(cur);
        },
        [pos](QLineEdit *l) { l->setCursorPosition(std::min(pos, int(l->text().size()))); });
}

void getSelLength(HostCall &c)
{
    onText(
        c,
        [&c](QPlainTextEdit *m) {
            c.result = Value::integer(m->textCursor().selectionEnd() - m->textCursor().selectionStart());
        },
        [&c](QLineEdit *l) { c.result = Value::integer(l->selectionLength()); });
}
void setSelLength(HostCall &c)
{
    const int len = int(std::max<int64_t>(0, c.args[0].toInt()));
    onText(
        c,
        [len](QPlainTextEdit *m) {
            QTextCursor cur = m->textCursor();
            const int start = cur.selectionStart();
            cur.setPosition(start);
            cur.setPosition(std::min(start + len, int(m->document()->characterCount() - 1)), QTextCursor::KeepAnchor);
            m->setTextCursor(cur);
        },
        [len](QLineEdit *l) {
            const int start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
            l->setSelection(start, std::min(len, int(l->text().size()) - start));
        });
}

void getSelText(HostCall &c)
{
    c.result = str(QString());
    onText(
        c,
        [&c](QPlainTextEdit *m) {
            c.result = str(m->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1String("\r\n")));
        },
        [&c](QLineEdit *l) { c.result = str(l->selectedText()); });
}
void setSelText(HostCall &c)
{
    QString text = qstr(c.args[0]);
    onText(
        c,
        [&text](QPlainTextEdit *m) {
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            m->textCursor().insertText(text);
        },
        [&text](QLineEdit *l) { l->insert(text); });
}

const ScriptMember kTextMembers[] = {
    ScriptMember::method("procedure Clear", clearText),
    ScriptMember::method("procedure CopyToClipboard", copyText),
    ScriptMember::method("procedure CutToClipboard", cutText),
    ScriptMember::method("procedure PasteFromClipboard", pasteText),
    ScriptMember::method("procedure SelectAll", selectAll),
    ScriptMember::method("function GetTextLen: Integer", textLength),
    ScriptMember::property("SelStart", "Integer", getSelStart, setSelStart),
    ScriptMember::property("SelLength", "Integer", getSelLength, setSelLength),
    ScriptMember::property("SelText", "String", getSelText, setSelText),
};

void getBiDi(HostCall &c) { c.result = Value::integer(widgetOf(c)->layoutDirection() == Qt::RightToLeft ? 1 : 0); }
void setBiDi(HostCall &c)
{
    widgetOf(c)->setLayoutDirection(c.args[0].toInt() == 0 ? Qt::LeftToRight : Qt::RightToLeft);
}

const ScriptMember kBiDiMembers[] = {
    ScriptMember::property("BiDiMode", "TBiDiMode", getBiDi, setBiDi),
};

// ---- the edit

// An edit of the script's own on a form or panel.
void createEdit(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    QWidget *owner = c.args.empty() || !c.args[0].isObject() || !c.args[0].toHandle()
        ? nullptr
        : qobject_cast<QWidget *>(objects.objectOf(c.args[0].toHandle()));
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
    c.result = Value::object(objects.handleOf(edit));
}

const ScriptMember kEditMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createEdit),
};

// ---- the memo

QPlainTextEdit *memoOf(HostCall &c) { return qobject_cast<QPlainTextEdit *>(widgetOf(c)); }

void caretX(HostCall &c)
{
    QPlainTextEdit *m = memoOf(c);
    c.result = Value::integer(m ? m->textCursor().positionInBlock() : 0);
}
void caretY(HostCall &c)
{
    QPlainTextEdit *m = memoOf(c);
    c.result = Value::integer(m ? m->textCursor().blockNumber() : 0);
}

void saveToFileUtf8(HostCall &c)
{
    QPlainTextEdit *m = memoOf(c);
    if (!m)
        gone();
    QString text = m->toPlainText();
    if (!text.isEmpty())
        text += QLatin1Char('\n'); // every line ends with a line break, as string lists save them
    QSaveFile f(qstr(c.args[0]));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw ScriptError(("Cannot create file \"" + qstr(c.args[0]) + "\". " + f.errorString()).toStdString(),
                          "EFCreateError");
}

const ScriptMember kMemoMembers[] = {
    ScriptMember::property("CaretPosX", "Integer", caretX),
    ScriptMember::property("CaretPosY", "Integer", caretY),
    ScriptMember::method("procedure SaveToFileUTF8(const FileName: string)", saveToFileUtf8),
};

// ---- the combo box and its check list

TdbComboBox *comboOf(HostCall &c) { return qobject_cast<TdbComboBox *>(widgetOf(c)); }

void comboCount(HostCall &c)
{
    TdbComboBox *cb = comboOf(c);
    c.result = Value::integer(cb ? cb->count() : 0);
}
void setAllChecked(HostCall &c)
{
    if (TdbComboBox *cb = comboOf(c))
        cb->SetAllCheckBoxes(c.args[0].toBool());
}
void itemsChecked(HostCall &c)
{
    TdbComboBox *cb = comboOf(c);
    if (!cb)
        gone();
    const int index = int(c.args[0].toInt());
    if (c.name.ends_with(".SET"))
        cb->setChecked(index, c.args.back().toBool());
    else
        c.result = Value::boolean(cb->Checked(index));
}
void getComboSelStart(HostCall &c)
{
    QLineEdit *l = lineEditOf(widgetOf(c));
    c.result = Value::integer(l ? (l->hasSelectedText() ? l->selectionStart() : l->cursorPosition()) : 0);
}
void setComboSelStart(HostCall &c)
{
    if (QLineEdit *l = lineEditOf(widgetOf(c)))
        l->setCursorPosition(int(std::clamp<int64_t>(c.args[0].toInt(), 0, l->text().size())));
}

const ScriptMember kComboMembers[] = {
    ScriptMember::method("function GetCount: integer", comboCount),
    ScriptMember::method("procedure SetAllCheckBoxes(const Checked: boolean)", setAllChecked),
    ScriptMember::indexedWritable("ItemsChecked", "Integer", "Boolean", itemsChecked),
    ScriptMember::property("SelStart", "Integer", getComboSelStart, setComboSelStart),
};

// ---- the date picker: its calendar opens from a press on its arrow, as F4 opens it on the
// desktop

void openCalendar(HostCall &c)
{
    auto *p = qobject_cast<QDateTimeEdit *>(widgetOf(c));
    if (!p || !p->calendarPopup() || !p->isEnabled() || !p->isVisible())
        return;
    QStyleOptionComboBox combo;
    combo.initFrom(p);
    combo.editable = true;
    combo.subControls = QStyle::SC_ComboBoxArrow;
    const QRect arrow = p->style()->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, p);
    const QPointF at = arrow.isValid() ? QPointF(arrow.center()) : QPointF(p->width() - 4, p->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, p->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, p->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(p, &release);
}

const ScriptMember kPickerMembers[] = {
    ScriptMember::method("procedure OpenCalendar", openCalendar),
};

// ---- the calendar's bold days

void boldDays(HostCall &c)
{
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
}

const ScriptMember kCalendarMembers[] = {
    ScriptMember::method("procedure BoldDays(Days: array; var MonthBoldInfo: Cardinal)", boldDays),
};

// ---- the map: screen and map positions through var parameters

TdbMap *mapOf(HostCall &c) { return qobject_cast<TdbMap *>(widgetOf(c)); }

void xyToLonLat(HostCall &c)
{
    TdbMap *map = mapOf(c);
    double lat = 0, lon = 0;
    if (map)
        map->fromScreen(QPointF(double(c.args[0].toInt()), double(c.args[1].toInt())), &lat, &lon);
    c.args[2] = Value::number(lon);
    c.args[3] = Value::number(lat);
    c.result = Value::boolean(map != nullptr);
}

void lonLatToXY(HostCall &c)
{
    TdbMap *map = mapOf(c);
    const QPointF p = map ? map->toScreen(c.args[1].toFloat(), c.args[0].toFloat()) : QPointF();
    c.args[2] = Value::integer(qRound64(p.x()));
    c.args[3] = Value::integer(qRound64(p.y()));
    c.result = Value::boolean(map != nullptr);
}

// A picture of the map as it shows now; the script owns the bitmap it gets. Every picture
// type gives the same bitmap: the type matters only when the script saves it to a file, whose
// extension chooses the format.
void mapScreenShot(HostCall &c)
{
    TdbMap *map = mapOf(c);
    auto *bitmap = new ScriptBitmap;
    bitmap->setImage(map ? map->ScreenShot() : QImage());
    c.engine.registerObject(bitmap, "TBitmap", [](void *p) { delete static_cast<QObject *>(p); });
    c.result = Value::object(HostObjects::of(c.engine).handleOf(bitmap));
}

const ScriptMember kMapMembers[] = {
    ScriptMember::method("function XYToLonLat(X, Y: Integer; var Lon, Lat: Double): Boolean", xyToLonLat),
    ScriptMember::method("function LonLatToXY(Lon, Lat: Double; var X, Y: Integer): Boolean", lonLatToXY),
    ScriptMember::method("function ScreenShot(ImgType: Integer): TGraphic", mapScreenShot),
};

// ---- page and group box

// The page's index among the visible tabs; -1 when it is hidden or not on a page control.
void tabIndex(HostCall &c)
{
    QWidget *page = widgetOf(c);
    auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
    int index = -1;
    if (tabs && tabs->indexOf(page) >= 0 && tabs->isTabVisible(tabs->indexOf(page))) {
        index = 0;
        for (int i = 0; i < tabs->indexOf(page); ++i)
            index += tabs->isTabVisible(i) ? 1 : 0;
    }
    c.result = Value::integer(index);
}

const ScriptMember kTabSheetMembers[] = {
    ScriptMember::property("TabIndex", "Integer", tabIndex),
};

void groupFindComponent(HostCall &c)
{
    QWidget *box = widgetOf(c);
    const QString name = qstr(c.args[0]);
    QWidget *found = nullptr;
    if (!name.isEmpty())
        for (QWidget *w : box->findChildren<QWidget *>())
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0
                && !w->objectName().startsWith(QLatin1String("qt_"))) {
                found = w;
                break;
            }
    c.result = Value::object(HostObjects::of(c.engine).handleOf(found));
}

const ScriptMember kGroupBoxMembers[] = {
    ScriptMember::method("function FindComponent(const AName: string): TComponent", groupFindComponent),
};

// ---- record services of a form: the required-field check over a list of control names, the
// reset for a new record, and the record shown on the form

TAForm *formOf(HostCall &c) { return qobject_cast<TAForm *>(widgetOf(c)); }

void checkNotNull(HostCall &c)
{
    TAForm *form = formOf(c);
    c.result = Value::boolean(form && CheckNotNull(form, qstr(c.args[0]).split(QLatin1Char(','))));
}
void newRecordPrepare(HostCall &c)
{
    if (TAForm *form = formOf(c))
        NewRecordPrepare(form, qstr(c.args[0]), int(c.args[1].toInt()));
}
void showRecord(HostCall &c)
{
    if (TAForm *form = formOf(c))
        ShowRecord(form, qstr(c.args[0]), c.args[1].toInt());
}
void readsZero(HostCall &c) { c.result = Value::integer(0); }
void ignoreValue(HostCall &) { }

const ScriptMember kFormMembers[] = {
    ScriptMember::method("function CheckNotNull(const ControlNames: string): boolean", checkNotNull),
    ScriptMember::method("procedure NewRecordPrepare(const ParentTable: string; ParentId: integer)", newRecordPrepare),
    ScriptMember::method("procedure ShowRecord(const Table: string; Id: integer)", showRecord),
    // Kept for old scripts: it has no effect and reads 0.
    ScriptMember::property("OnWheel", "Integer", readsZero, ignoreValue),
};

// Adds the rows and the events a class's controls take from the event list.
ClassBuilder addControl(Engine &e, const QMetaObject &meta, std::initializer_list<std::span<const ScriptMember>> tables,
                        std::initializer_list<ControlEventId> events)
{
    ClassBuilder b = e.addClass(meta.className(), "");
    for (std::span<const ScriptMember> t : tables)
        AddMembers(b, t);
    if (events.size() == 0)
        return b;
    const ComponentKind *kind = KindOfClass(&meta);
    if (!kind)
        throw std::logic_error(std::string("no component kind for ") + meta.className());
    AddControlEvents(b, *kind, events);
    return b;
}

} // namespace

void RegisterControlMembers(Engine &e, HostObjects &)
{
    using E = ControlEventId;
    const std::initializer_list<E> editEvents = {E::Enter, E::Exit, E::Change, E::KeyDown, E::KeyUp, E::KeyPress};

    AddMembers(e.addClass("TControl", ""), kControlMembers);
    // Property classes of controls that scripts may name in declarations and casts; no control
    // hands out such an object yet, so they have no members of their own.
    for (const char *name : {"TEditButton", "TMargins", "TSizeConstraints", "TNxSlideBounds"})
        if (!e.hasClass(name))
            e.addClass(name, "TPersistent");
    if (!e.hasClass("TTeeFont"))
        e.addClass("TTeeFont", "TFont");
    addControl(e, TdbEdit::staticMetaObject, {kTextMembers, kBiDiMembers, kEditMembers}, editEvents);
    addControl(e, TdbEditCount::staticMetaObject, {kTextMembers, kBiDiMembers}, editEvents);
    addControl(e, TdbMemo::staticMetaObject, {kTextMembers, kMemoMembers}, {E::Enter, E::Exit, E::Change});
    addControl(e, TdbFileToDatabase::staticMetaObject, {kTextMembers}, {});
    addControl(e, TdbComboBox::staticMetaObject, {kComboMembers}, {});
    addControl(e, TdbDateTimePicker::staticMetaObject, {kPickerMembers}, {});
    addControl(e, TdbMonthCalendar::staticMetaObject, {kCalendarMembers}, {})
        .event("OnGetMonthInfo", adapterEvent([](QObject *o, QObject *a, const Fire &fire) {
                   auto *cal = static_cast<QCalendarWidget *>(o);
                   QObject::connect(cal, &QCalendarWidget::currentPageChanged, a,
                                    [cal, fire] { refreshBoldDays(cal, fire); });
                   // The month on show is asked for at once, as the calendar asks when it appears.
                   refreshBoldDays(cal, fire);
               }));
    addControl(e, TdbMap::staticMetaObject, {kMapMembers}, {});
    addControl(e, TdbTabSheet::staticMetaObject, {kTabSheetMembers}, {});
    addControl(e, TdbGroupBox::staticMetaObject, {kGroupBoxMembers}, {});
    AddMembers(e.addClass("TAForm", ""), kFormMembers);
    e.addClass("TAForm", "").event("OnMouseWheel", adapterEvent([](QObject *o, QObject *a, const Fire &fire) {
                                       if (auto *form = qobject_cast<TAForm *>(o)) {
                                           auto *watch = new WheelWatch(form, fire);
                                           QObject::connect(a, &QObject::destroyed, watch, &QObject::deleteLater);
                                       }
                                   }));
}
