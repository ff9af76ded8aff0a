#pragma once
// Builds the controls of a form from the component elements of forms.xml.
#include "controls/EventRouting.h"
#include "loader/FormValue.h"

#include "loader/FormNode.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <functional>
#include <stdexcept>

class QWidget;
class TAForm;

// A name the form cannot take (malformed or used twice): loading stops with this message.
class FormLoadError : public std::runtime_error {
public:
    explicit FormLoadError(const QString &message) : std::runtime_error(message.toStdString()), text(message) { }
    QString text;
};

// Reads one element's keys in order and stores each in the same-named property of the
// target (or the property named in `prop`).
class KeyReader {
public:
    KeyReader(const FormNode &element, QObject *target);
    bool has(const char *key) const;
    QString attr(const char *key) const;
    QObject *target() const { return m_t; }
    const FormNode &element() const { return m_e; }

    QString text(const char *key, const char *prop = nullptr);
    int integer(const char *key, int def, const char *prop = nullptr);
    bool boolean(const char *key, bool def, const char *prop = nullptr);
    bool exactTrue(const char *key, const char *prop = nullptr);
    int enumeration(const char *key, FormValue::EnumNames names, int def, const char *prop = nullptr);
    void texts(std::initializer_list<const char *> keys);
    // Stores a value computed by the caller in the named property (unchanged values are skipped).
    void setValue(const char *prop, const QVariant &value) { set(prop, nullptr, value); }
    // The geometry keys: Name, Left, Top, Width, Height (unless noHeight), dbAnchors.
    void geometry(bool withHeight = true);
    void name();

private:
    void set(const char *key, const char *prop, const QVariant &value);
    const FormNode &m_e;
    QObject *m_t;
};

// What the loader knows of one element name. New kinds register themselves here.
struct ComponentKind {
    enum Common : unsigned {
        Font = 1,
        TabStop = 2,
        Visible = 4,
        CursorBiDi = 8,
        Alignment = 16,
        Bevel = 32,
        BorderStyle = 64,
        Color = 128,
        Hint = 256,
    };
    QString element;
    std::function<QWidget *(QWidget *parent)> create;
    std::function<void(KeyReader &, QWidget *)> readKeys; // the kind's own keys, in order
    unsigned common = 0;
    bool windowed = true;         // may hold nested components
    bool colorOnWindow = false;   // Color paints the background (labels, panels), not the input area
    int defaultColor = -16777211; // clWindow
    int defaultBevelInner = 2;    // bvRaised
    int defaultBevelOuter = 1;    // bvLowered
    int defaultBorderStyle = 1;   // bsSingle
    // The control's class, which scripts see under its class name as a descendant of
    // scriptParent, and the route of its events to the event routers.
    const QMetaObject *meta = nullptr;
    const char *scriptParent = "TWinControl";
    EventRoute route = nullptr;
};

// A kind of class C whose own events (besides every control's) are Own.
template<class C, void (*...Own)(C *, ControlEventSink *)>
ComponentKind ControlKind(const QString &element, std::function<void(KeyReader &, QWidget *)> readKeys, unsigned common)
{
    ComponentKind kind{element, [](QWidget *parent) -> QWidget * { return new C(parent); }, std::move(readKeys),
                       common};
    kind.meta = &C::staticMetaObject;
    kind.route = RouteEvents<C, Own...>;
    return kind;
}

// One registration per kind: forms.xml's element, the keys, the events and the script class.
void RegisterComponentKind(const ComponentKind &kind);
const ComponentKind *FindComponentKind(const QString &element);
// Every registered kind, in registration order.
QList<const ComponentKind *> ComponentKinds();

// Builds the child elements of `element` into `parent` (a form's client area or a container).
// Throws FormLoadError for a name the form rejects.
void LoadComponents(TAForm *form, QWidget *parent, const FormNode &element);
// Gives the form's controls their focus order from the TabOrder of each level.
void ApplyTabOrder(TAForm *form);
// Applies the font keys to a widget (also used for forms' own fonts).
void ApplyFontKeys(KeyReader &r, QWidget *w);

// Scaled keys (row heights and the like) are multiplied by the screen's dots per inch / 96
// when that is above 1. Tests may fix the factor; 0 goes back to the screen's.
double KeyScaleFactor();
void SetKeyScaleFactor(double factor);
int ScaledKey(int value);

// The cursor names of forms.xml and their Qt shapes.
extern const FormValue::EnumNames CursorNames;
Qt::CursorShape CursorShapeOf(int vclCursor);
extern const FormValue::EnumNames BiDiModeNames;
