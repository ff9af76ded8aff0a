#pragma once
// The platform events every control of a project form can raise, as Qt signals. The event
// routers of the main form connect to them and call the script procedure whose name the
// control keeps in the matching dbOn... property. Arguments passed by reference are written
// back by the routers (the key code, the key character), so connections must be direct.
//
// Key codes are Windows virtual-key codes and `shift` is the VCL shift-state bit set
// (1 shift, 2 alt, 4 ctrl, 8 left, 16 right, 32 middle, 64 double); mouse buttons are
// 0 left, 1 right, 2 middle.
//
// One event filter (ControlEventFilter) turns the Qt events of a control, and of the inner
// widgets that really receive them (a memo's viewport, a picker's line edit, a calendar's
// table), into these signals. A control declares the signals with ORVANTA_CONTROL_EVENTS and
// installs the filter with InstallControlEvents(this, kinds), naming the events its kind raises.
// A key code set to 0 by a handler swallows the key, a key character set to QChar() swallows
// the character, and any other changed value reaches the control in place of the typed one.
#include <QChar>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QEvent;
class QKeyEvent;
class QWidget;

#define ORVANTA_CONTROL_EVENTS                                                                                         \
Q_SIGNALS:                                                                                                             \
    void OnClick();                                                                                                    \
    void OnDblClick();                                                                                                 \
    void OnEnter();                                                                                                    \
    void OnExit();                                                                                                     \
    void OnKeyDown(int &key, int shift);                                                                               \
    void OnKeyPress(QChar &key);                                                                                       \
    void OnKeyUp(int &key, int shift);                                                                                 \
    void OnMouseDown(int button, int shift, int x, int y);                                                             \
    void OnMouseUp(int button, int shift, int x, int y);                                                               \
    void OnMouseMove(int shift, int x, int y);                                                                         \
    void OnMouseEnter();                                                                                               \
    void OnMouseLeave();                                                                                               \
    void OnResize();                                                                                                   \
                                                                                                                       \
private:

// Which platform events a control raises.
namespace ControlEvent {
enum Kind : unsigned {
    Click = 1u << 0, // a left press and release inside the control
    DblClick = 1u << 1,
    Enter = 1u << 2, // focus enters the control (or one of its inner widgets)
    Exit = 1u << 3,
    KeyDown = 1u << 4,
    KeyPress = 1u << 5,
    KeyUp = 1u << 6,
    MouseDown = 1u << 7,
    MouseUp = 1u << 8,
    MouseMove = 1u << 9,
    MouseEnter = 1u << 10,
    MouseLeave = 1u << 11,
    Resize = 1u << 12,

    Focus = Enter | Exit,
    Keys = KeyDown | KeyPress | KeyUp,
    MouseButtons = MouseDown | MouseUp,
    MouseHover = MouseEnter | MouseLeave,
    Mouse = MouseButtons | MouseMove | MouseHover,
};
}

// VCL shift-state bits.
enum VclShift : int { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };

// Qt key (with its modifiers, for the keypad) to a Windows virtual-key code; 0 when none fits.
int VclKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// The Qt key of a virtual-key code; Qt::Key_unknown when none fits.
int QtKeyFromVcl(int vk);
int VclShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick = false);
// 0 left, 1 right, 2 middle; -1 for other buttons.
int VclMouseButton(Qt::MouseButton button);

class ControlEventFilter : public QObject {
    Q_OBJECT
public:
    ControlEventFilter(QWidget *control, unsigned kinds);
    // Also take events from an inner widget. Mouse positions are given relative to the
    // control. `keys`: the inner widget receives the key events instead of the control.
    void watch(QWidget *inner, bool mouse, bool keys = false, bool focus = true);
    // Key events from the control itself are off when an inner widget receives them.
    void setControlKeys(bool on) { m_controlKeys = on; }
    unsigned kinds() const { return m_kinds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual void raiseClick() = 0;
    virtual void raiseDblClick() = 0;
    virtual void raiseEnter() = 0;
    virtual void raiseExit() = 0;
    virtual void raiseKeyDown(int &key, int shift) = 0;
    virtual void raiseKeyPress(QChar &key) = 0;
    virtual void raiseKeyUp(int &key, int shift) = 0;
    virtual void raiseMouseDown(int button, int shift, int x, int y) = 0;
    virtual void raiseMouseUp(int button, int shift, int x, int y) = 0;
    virtual void raiseMouseMove(int shift, int x, int y) = 0;
    virtual void raiseMouseEnter() = 0;
    virtual void raiseMouseLeave() = 0;
    virtual void raiseResize() = 0;

private:
    bool keyEvent(QWidget *receiver, QKeyEvent *event);
    bool watchesKeys(QObject *watched) const;
    bool watchesMouse(QObject *watched) const;
    QPoint toControl(QObject *watched, const QPoint &pos) const;

    QPointer<QWidget> m_control;
    unsigned m_kinds;
    bool m_controlKeys = true;
    bool m_focused = false;
    bool m_pressed = false;
    bool m_resending = false;
    QList<QPointer<QWidget>> m_mouseWidgets, m_keyWidgets, m_focusWidgets;
};

template<class Control> class ControlEventFilterFor final : public ControlEventFilter {
public:
    ControlEventFilterFor(Control *control, unsigned kinds) : ControlEventFilter(control, kinds), c(control) { }

protected:
    void raiseClick() override { emit c->OnClick(); }
    void raiseDblClick() override { emit c->OnDblClick(); }
    void raiseEnter() override { emit c->OnEnter(); }
    void raiseExit() override { emit c->OnExit(); }
    void raiseKeyDown(int &key, int shift) override { emit c->OnKeyDown(key, shift); }
    void raiseKeyPress(QChar &key) override { emit c->OnKeyPress(key); }
    void raiseKeyUp(int &key, int shift) override { emit c->OnKeyUp(key, shift); }
    void raiseMouseDown(int b, int s, int x, int y) override { emit c->OnMouseDown(b, s, x, y); }
    void raiseMouseUp(int b, int s, int x, int y) override { emit c->OnMouseUp(b, s, x, y); }
    void raiseMouseMove(int s, int x, int y) override { emit c->OnMouseMove(s, x, y); }
    void raiseMouseEnter() override { emit c->OnMouseEnter(); }
    void raiseMouseLeave() override { emit c->OnMouseLeave(); }
    void raiseResize() override { emit c->OnResize(); }

private:
    Control *c;
};

// Installs the filter on `control` (which owns it) and returns it for watch() calls.
template<class Control> ControlEventFilter *InstallControlEvents(Control *control, unsigned kinds)
{
    return new ControlEventFilterFor<Control>(control, kinds);
}
