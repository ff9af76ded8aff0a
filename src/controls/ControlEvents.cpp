/*
 * Translates Qt key numbers, modifiers and mouse buttons into the codes and shift-state bits used
 * by the control events, and raises those events from an event filter. The free functions convert
 * key numbers in both directions and build the shift-state bit set. ControlEventFilter is
 * installed on a control, and through watch on inner widgets, and for each event kind enabled in
 * its mask calls a raise method with converted arguments. Key handlers may change or cancel a key;
 * the filter then swallows the event or sends a rebuilt one to the same widget, with m_resending
 * set so the rebuilt copy passes untouched. m_focused and m_pressed carry state across events so
 * enter, exit and click fire once per focus stay or press.
 */
#include "controls/ControlEvents.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

// One row of the key table below. Several Qt keys share a code, e.g. Key_Semicolon and Key_Colon
// both give 0xBA; the unshifted key is listed first, which the reverse search in QtKeyFromVcl
// relies on.
struct KeyPair {
    int qt;
    int vk;
};

// Keys whose virtual-key code is not their character code. Shifted symbols of a US layout
// map to the key that carries them, as the platform reports the physical key.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},      {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, 0x10},        {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},        {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},     {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},      {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},     {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},           {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},       {Qt::Key_Select, 0x29},     {Qt::Key_Print, 0x2A},        {Qt::Key_Execute, 0x2B},
    {Qt::Key_SysReq, 0x2C},     {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},       {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B},       {Qt::Key_Menu, 0x5D},       {Qt::Key_NumLock, 0x90},      {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA},  {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},        {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},       {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},     {Qt::Key_Greater, 0xBE},    {Qt::Key_Slash, 0xBF},        {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},  {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Exclam, '1'},        {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},       {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},     {Qt::Key_ParenRight, '0'},
};

} // namespace

int VclKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Keypad keys first: a keypad digit gives 0x60 + n, e.g. keypad 5 gives 0x65, and the keypad
    // operators get their own codes. Any other keypad key falls through to the ordinary rules, so
    // keypad Enter gives 0x0D from the table.
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 0x60 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk: return 0x6A;
        case Qt::Key_Plus: return 0x6B;
        case Qt::Key_Minus: return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma: return 0x6E;
        case Qt::Key_Slash: return 0x6F;
        default: break;
        }
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // the same codes as ASCII
    // F1..F24 run in one block in both sets: F1 gives 0x70, F12 0x7B, F24 0x87.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    for (const KeyPair &k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    // 0 means no code; keyEvent then does not call the KeyDown or KeyUp handlers.
    return 0;
}

int QtKeyFromVcl(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    // The keypad state is not restored: 0x65 comes back as the plain Key_5.
    if (vk >= 0x60 && vk <= 0x69)
        return Qt::Key_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    switch (vk) {
    case 0x6A: return Qt::Key_Asterisk;
    case 0x6B: return Qt::Key_Plus;
    case 0x6D: return Qt::Key_Minus;
    // Keypad Period and Comma both went to 0x6E; the way back gives Period.
    case 0x6E: return Qt::Key_Period;
    case 0x6F: return Qt::Key_Slash;
    default: break;
    }
    for (const KeyPair &k : kKeys) // the first pair of a code is its unshifted key
        if (k.vk == vk)
            return k.qt;
    return Qt::Key_unknown;
}

int VclShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick)
{
    // keyEvent passes no buttons, so key events carry only the Shift, Alt and Ctrl bits.
    int s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    if (doubleClick)
        s |= ssDouble;
    return s;
}

int VclMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return -1;
    }
}

ControlEventFilter::ControlEventFilter(QWidget *control, unsigned kinds)
    : QObject(control), m_control(control), m_kinds(kinds)
{
    // The filter is a child of the control, so Qt deletes it together with the control.
    control->installEventFilter(this);
    if (kinds & ControlEvent::MouseMove)
        control->setMouseTracking(true); // the platform reports moves without a pressed button
}

void ControlEventFilter::watch(QWidget *inner, bool mouse, bool keys, bool focus)
{
    // Null and the control itself are ignored, the control being set up by the constructor. A
    // widget passed with none of the three flags still gets the filter installed.
    if (!inner || inner == m_control)
        return;
    inner->installEventFilter(this);
    if (mouse) {
        m_mouseWidgets << inner;
        if (m_kinds & ControlEvent::MouseMove)
            inner->setMouseTracking(true);
    }
    if (keys)
        m_keyWidgets << inner;
    if (focus)
        m_focusWidgets << inner;
}

bool ControlEventFilter::watchesKeys(QObject *watched) const
{
    // For the control itself key watching follows m_controlKeys; an inner widget counts only when
    // watch was called for it with keys.
    if (watched == m_control)
        return m_controlKeys;
    for (const auto &w : m_keyWidgets)
        if (w == watched)
            return true;
    return false;
}

bool ControlEventFilter::watchesMouse(QObject *watched) const
{
    // The control always counts for mouse events; which mouse kinds are raised is checked in
    // eventFilter.
    if (watched == m_control)
        return true;
    for (const auto &w : m_mouseWidgets)
        if (w == watched)
            return true;
    return false;
}

QPoint ControlEventFilter::toControl(QObject *watched, const QPoint &pos) const
{
    auto *w = static_cast<QWidget *>(watched);
    if (w == m_control || !m_control)
        return pos;
    // Mouse positions from an inner widget are mapped into the control's coordinates; e.g. an
    // inner widget placed at (10, 5) in the control turns its (2, 3) into (12, 8).
    return w->mapTo(m_control, pos);
}

// Returns true when the original event must not reach the widget; key may come back from a raise
// call changed, or as 0 to swallow the key.
bool ControlEventFilter::keyEvent(QWidget *receiver, QKeyEvent *event)
{
    const int shift = VclShiftState(event->modifiers(), {});
    const bool press = event->type() == QEvent::KeyPress;
    const int vk = VclKeyFromQt(event->key(), event->modifiers());
    int key = vk;
    // A key with no code skips the KeyDown and KeyUp handlers but still goes on to the character
    // step below.
    if (vk != 0 && (m_kinds & (press ? ControlEvent::KeyDown : ControlEvent::KeyUp))) {
        if (press)
            raiseKeyDown(key, shift);
        else
            raiseKeyUp(key, shift);
        if (key == 0)
            return true;
    }
    // A release left alone passes on; a changed one is sent again as a release of the new key and
    // the original is swallowed.
    if (!press) {
        if (key == vk)
            return false;
        QKeyEvent changed(QEvent::KeyRelease, QtKeyFromVcl(key), event->modifiers());
        // With m_resending set, eventFilter passes the rebuilt event straight to the widget
        // instead of handling it a second time.
        m_resending = true;
        QCoreApplication::sendEvent(receiver, &changed);
        m_resending = false;
        return true;
    }

    QString text = event->text();
    int qtKey = event->key();
    bool changed = false;
    // E.g. a KeyDown handler turning 'A' into 'B' with Shift up gives text "b" and Qt key B. A new
    // code outside letters, digits, 0x20, 0x0D, 0x08, 0x1B and 0x09 gets empty text, so it raises
    // no KeyPress.
    if (key != vk) {
        // Another key than the one typed: its character follows from the new key.
        qtKey = QtKeyFromVcl(key);
        changed = true;
        text.clear();
        if ((key >= 'A' && key <= 'Z'))
            text = (event->modifiers() & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
        else if (key >= '0' && key <= '9')
            text = QString(QChar(key));
        else if (key == 0x20 || key == 0x0D || key == 0x08 || key == 0x1B || key == 0x09)
            text = QString(QChar(key));
    }
    // Only one-character text raises KeyPress, so keys without text and longer input-method text
    // skip it. A null character from the handler swallows the key; another character replaces the
    // text, with its upper-case code as the Qt key for a letter or digit, its own code for other
    // printable ASCII, and the old key otherwise.
    if (text.size() == 1 && (m_kinds & ControlEvent::KeyPress)) {
        QChar ch = text.at(0);
        raiseKeyPress(ch);
        if (ch.isNull())
            return true;
        if (ch != text.at(0)) {
            text = QString(ch);
            if (ch.isLetterOrNumber())
                qtKey = ch.toUpper().unicode();
            else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
                qtKey = ch.unicode();
            changed = true;
        }
    }
    // Nothing changed, so the original event goes on to the widget as it is.
    if (!changed)
        return false;
    QKeyEvent replaced(QEvent::KeyPress, qtKey, event->modifiers(), text, event->isAutoRepeat());
    m_resending = true;
    QCoreApplication::sendEvent(receiver, &replaced);
    m_resending = false;
    // The swallowed original takes on whether the widget accepted the replacement.
    event->setAccepted(replaced.isAccepted());
    return true;
}

bool ControlEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Objects that are not widgets pass through, which makes the widget casts below hold.
    if (!m_control || !watched->isWidgetType())
        return false;
    using namespace ControlEvent;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_resending || !watchesKeys(watched) || !(m_kinds & Keys))
            return false;
        return keyEvent(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));

    case QEvent::FocusIn: {
        if (!(m_kinds & Enter))
            return false;
        // Focus moving between the control and its inner widgets raises enter once: m_focused
        // stays set until focus leaves the whole control.
        if (!m_focused) {
            m_focused = true;
            raiseEnter();
        }
        return false;
    }
    case QEvent::FocusOut: {
        auto *fe = static_cast<QFocusEvent *>(event);
        // Switching windows or opening a popup leaves the control its focus.
        if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason)
            return false;
        // Focus moving to the control or one of its descendants stays inside, raises no exit and
        // keeps m_focused set.
        QWidget *now = QApplication::focusWidget();
        if (now && (now == m_control || m_control->isAncestorOf(now)))
            return false;
        if (m_focused) {
            m_focused = false;
            if (m_kinds & Exit)
                raiseExit();
        }
        return false;
    }

    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        if (!watchesMouse(watched))
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const int button = VclMouseButton(me->button());
        const QPoint p = toControl(watched, me->position().toPoint());
        // A left press is remembered so that the matching release can become a click.
        if (event->type() == QEvent::MouseButtonPress) {
            if (me->button() == Qt::LeftButton)
                m_pressed = true;
            if (button >= 0 && (m_kinds & MouseDown))
                raiseMouseDown(button, VclShiftState(me->modifiers(), me->buttons()), p.x(), p.y());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // As the platform does: the double click, then a button-down marked double.
            if (me->button() == Qt::LeftButton && (m_kinds & DblClick))
                raiseDblClick();
            if (button >= 0 && (m_kinds & MouseDown))
                raiseMouseDown(button, VclShiftState(me->modifiers(), me->buttons(), true), p.x(), p.y());
        } else {
            // A click needs a left press seen by this filter and a left release whose mapped point
            // is inside the control's rect; releasing after dragging out raises MouseUp but no
            // Click.
            const bool click = m_pressed && me->button() == Qt::LeftButton && m_control->rect().contains(p);
            if (me->button() == Qt::LeftButton)
                m_pressed = false;
            if (click && (m_kinds & Click))
                raiseClick();
            if (button >= 0 && (m_kinds & MouseUp))
                raiseMouseUp(button, VclShiftState(me->modifiers(), me->buttons()), p.x(), p.y());
        }
        // Mouse events are never consumed, so the widget still gets them after the handlers ran.
        return false;
    }
    case QEvent::MouseMove: {
        if (!watchesMouse(watched) || !(m_kinds & MouseMove))
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = toControl(watched, me->position().toPoint());
        raiseMouseMove(VclShiftState(me->modifiers(), me->buttons()), p.x(), p.y());
        return false;
    }
    // Enter, Leave and Resize of inner widgets are ignored; only the control's own events are
    // raised.
    case QEvent::Enter:
        if (watched == m_control && (m_kinds & MouseEnter))
            raiseMouseEnter();
        return false;
    case QEvent::Leave:
        if (watched == m_control && (m_kinds & MouseLeave))
            raiseMouseLeave();
        return false;
    case QEvent::Resize:
        if (watched == m_control && (m_kinds & Resize))
            raiseResize();
        return false;
    default: return false;
    }
}
