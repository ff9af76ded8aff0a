/*
 * Builds the controls of a form from parsed element trees, using a registry of component kinds
 * keyed by element name. LoadComponents walks each level's child elements and creates a widget
 * through the kind's create function. It tags the widget with its element name and lets the kind
 * read its own keys through a KeyReader, then applies the common keys that the kind's flag set
 * selects. KeyReader stores each key in the declared property of the same name, skipping the write
 * when the value is unchanged, or in a dynamic property otherwise. Tab order numbers gathered per
 * level go into the form's tabOrders map, which ApplyTabOrder reads later, so it must run after
 * loading.
 */
#include "loader/ComponentLoader.h"

#include <QGuiApplication>
#include <QScreen>

#include "controls/TAForm.h"
#include "loader/Anchors.h"
#include "util/PropertyReader.h"
#include "util/VclColor.h"

#include <QHash>
#include <QMetaProperty>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

namespace {

// Dynamic property holding the element name a widget was created from. namedChild uses it to tell
// loaded components from other children, and LoadComponents uses it to find a container's kind and
// to check a sheet's parent.
const char *KindProperty = "_orvKind";

QHash<QString, ComponentKind> &kinds()
{
    // Created on first use; maps each element name to its kind.
    static QHash<QString, ComponentKind> map;
    return map;
}

// Accepts letters, digits and underscores, not starting with a digit; QChar::isLetter also accepts
// non-ASCII letters.
bool validIdent(const QString &name)
{
    if (name.isEmpty())
        return true; // empty names are allowed
    if (!(name[0].isLetter() || name[0] == QLatin1Char('_')))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

} // namespace

const FormValue::EnumNames CursorNames = {
    {"crDefault", 0},   {"crNone", -1},       {"crArrow", -2},    {"crCross", -3},    {"crIBeam", -4},
    {"crSize", -22},    {"crSizeNESW", -6},   {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},
    {"crVSplit", -15},  {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19},
    {"crHelp", -20},    {"crHandPoint", -21}, {"crSizeAll", -22},
};

const FormValue::EnumNames BiDiModeNames = {
    {"bdLeftToRight", 0}, {"bdRightToLeft", 1}, {"bdRightToLeftNoAlign", 2}, {"bdRightToLeftReadingOnly", 3}};

// Turns the negative numbers of CursorNames into Qt shapes; any number not listed, 0 included,
// gives the arrow.
Qt::CursorShape CursorShapeOf(int c)
{
    switch (c) {
    case -1: return Qt::BlankCursor;
    case -2: return Qt::ArrowCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -22: return Qt::SizeAllCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: return Qt::DragCopyCursor;
    case -13: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -16: return Qt::DragMoveCursor;
    case -17: return Qt::BusyCursor;
    case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// ---- KeyReader

KeyReader::KeyReader(const FormNode &element, QObject *target) : m_e(element), m_t(target) { }

bool KeyReader::has(const char *key) const { return m_e.hasAttribute(QLatin1String(key)); }

QString KeyReader::attr(const char *key) const { return m_e.attribute(QLatin1String(key)); }

namespace {

// How the loader reaches one declared property of one class: found once, then read and
// written through the class's static meta-call. Texts, numbers and flags, most of what a
// forms file holds, are compared and stored without a QVariant of the current value. An
// invalid reader: not declared, set as a dynamic property.
const PropertyReader &loaderProperty(const QMetaObject *mo, const char *name)
{
    // Keyed by the metaobject and the address of the name, not its characters, so each string
    // literal used as a property name gets its own entry. A name the class does not declare yields
    // property(-1), an invalid reader that is cached like any other.
    static QHash<std::pair<const QMetaObject *, const char *>, PropertyReader> known;
    const auto cacheKey = std::make_pair(mo, name);
    auto it = known.constFind(cacheKey);
    if (it == known.constEnd())
        it = known.insert(cacheKey, PropertyReader(mo->property(mo->indexOfProperty(name))));
    return *it;
}

// Writes `value` unless the property already holds it; true when the value had the
// property's own type (otherwise the caller converts).
template<class T> bool setTyped(QObject *t, const PropertyReader &p, const QVariant &value)
{
    // Both the declared type and the value's type must be T. For example, a QString value for an
    // int property returns false here, and set then writes it through QMetaProperty, which
    // converts it.
    if (p.typeId() != qMetaTypeId<T>() || value.metaType().id() != p.typeId())
        return false;
    const T &wanted = *static_cast<const T *>(value.constData());
    if (p.isReadable()) {
        T current{};
        p.read(t, &current);
        if (current == wanted)
            return true;
    }
    p.write(t, &wanted);
    return true;
}

} // namespace

void KeyReader::set(const char *key, const char *prop, const QVariant &value)
{
    // prop, when given, overrides the key as the property name; e.g. text("Caption", "title")
    // reads Caption and stores it in title.
    const char *name = prop ? prop : key;
    // Declared properties are found once per class; a value the control already has is not
    // written again, so setters with visible work run only for real changes.
    const PropertyReader &p = loaderProperty(m_t->metaObject(), name);
    if (p.isValid()) {
        if (setTyped<QString>(m_t, p, value) || setTyped<bool>(m_t, p, value) || setTyped<int>(m_t, p, value))
            return;
        // Types other than QString, bool and int go through a QVariant read. The current value is
        // compared only when its type matches, so a value of another type is always written and
        // converted by QMetaProperty::write.
        const QMetaProperty mp = m_t->metaObject()->property(p.index());
        if (mp.isReadable()) {
            const QVariant current = mp.read(m_t);
            if (current.metaType() == value.metaType() && current == value)
                return;
        }
        mp.write(m_t, value);
        return;
    }
    // Not declared by the class, so the value is kept as a dynamic property under the same name.
    m_t->setProperty(name, value);
}

// Each typed reader calls set whether or not the key is present, so the property always receives
// the converted value, and returns it for the kind's own use.
QString KeyReader::text(const char *key, const char *prop)
{
    const QString v = attr(key);
    set(key, prop, v);
    return v;
}

int KeyReader::integer(const char *key, int def, const char *prop)
{
    const int v = FormValue::toInteger(attr(key), def);
    set(key, prop, v);
    return v;
}

bool KeyReader::boolean(const char *key, bool def, const char *prop)
{
    const bool v = FormValue::toBoolean(attr(key), def);
    set(key, prop, v);
    return v;
}

bool KeyReader::exactTrue(const char *key, const char *prop)
{
    const bool v = FormValue::exactTrue(attr(key));
    set(key, prop, v);
    return v;
}

int KeyReader::enumeration(const char *key, FormValue::EnumNames names, int def, const char *prop)
{
    const int v = FormValue::toEnum(attr(key), names, def);
    set(key, prop, v);
    return v;
}

// Stores each key as text in its own same-named property, in list order.
void KeyReader::texts(std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        text(k);
}

void KeyReader::name()
{
    auto w = qobject_cast<QWidget *>(m_t);
    const QString n = attr("Name");
    // A malformed name throws before anything is written to the widget.
    if (!validIdent(n))
        throw FormLoadError(QStringLiteral("'%1' is not a valid component name").arg(n));
    // Returning here also avoids the duplicate check, which would otherwise find the widget's own
    // name already in componentNames.
    if (w && w->objectName() == n)
        return; // read again by a kind whose keys name it twice
    if (!n.isEmpty() && w) {
        // Names are unique per form, whatever the nesting.
        if (auto form = qobject_cast<TAForm *>(w->window())) {
            if (form->componentNames.contains(n))
                throw FormLoadError(QStringLiteral("A component named %1 already exists").arg(n));
            form->componentNames.insert(n);
        }
    }
    m_t->setObjectName(n);
}

void KeyReader::geometry(bool withHeight)
{
    // The name is read first, so a malformed or duplicate name throws before any geometry is set.
    name();
    auto w = qobject_cast<QWidget *>(m_t);
    const int left = FormValue::toInteger(attr("Left"), 0);
    const int top = FormValue::toInteger(attr("Top"), 0);
    const int width = FormValue::toInteger(attr("Width"), 0);
    // Without a Height key, the height comes from the widget's size hint, e.g. for single-line
    // controls.
    const int height = withHeight ? FormValue::toInteger(attr("Height"), 0) : (w ? w->sizeHint().height() : 0);
    // Negative sizes are clamped, e.g. Width -5 becomes 0.
    if (w)
        w->setGeometry(left, top, qMax(0, width), qMax(0, height));
    if (w)
        Anchors::set(w, Anchors::parse(attr("dbAnchors")));
}

// ---- registry

static QStringList &kindOrder()
{
    static QStringList order;
    return order;
}

void RegisterComponentKind(const ComponentKind &kind)
{
    // The first registration of an element fixes its place in the order; a later one replaces the
    // kind but keeps that place.
    if (!kinds().contains(kind.element))
        kindOrder() << kind.element;
    kinds().insert(kind.element, kind);
}

QList<const ComponentKind *> ComponentKinds()
{
    QList<const ComponentKind *> out;
    for (const QString &element : kindOrder())
        out << &kinds()[element];
    return out;
}

const ComponentKind *FindComponentKind(const QString &element)
{
    auto it = kinds().constFind(element);
    return it == kinds().constEnd() ? nullptr : &it.value();
}

// ---- common keys

void ApplyFontKeys(KeyReader &r, QWidget *w)
{
    // Starts from the widget's current font, so keys that are absent keep the inherited family and
    // size.
    QFont f = w->font();
    const QString family = r.attr("FontName");
    if (!family.isEmpty())
        f.setFamily(family);
    if (r.has("FontHeight")) {
        // Negative heights are the character height, positive ones the cell height with leading.
        const int h = FormValue::toInteger(r.attr("FontHeight"), -11);
        if (h < 0)
            f.setPixelSize(-h);
        else if (h > 0)
            f.setPixelSize(qMax(1, qRound(h * 0.82)));
    } else {
        // Points at 96 dpi: the default 8 gives round(8 × 96 / 72) = 11 px; zero or negative sizes
        // leave the font size unchanged.
        const int size = FormValue::toInteger(r.attr("FontSize"), 8);
        if (size > 0)
            f.setPixelSize(qMax(1, qRound(size * 96.0 / 72.0)));
    }
    // Bit 1 is bold, 2 italic, 4 underline and 8 strike-out; e.g. 5 gives bold underline. The four
    // flags are set even when FontStyle is absent, so a missing key clears them.
    const int style = FormValue::toInteger(r.attr("FontStyle"), 0);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    w->setFont(f);
    // Parsed before the presence check, so an absent FontColor is stored below as 0.
    const int color = FormValue::toInteger(r.attr("FontColor"), 0);
    if (r.has("FontColor")) {
        const QColor c = VclColor::toQColor(color, w->palette());
        if (c.isValid()) {
            QPalette p = w->palette();
            // The same colour is used for the text roles of inputs, labels and buttons.
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                p.setColor(role, c);
            w->setPalette(p);
        }
    }
    // The raw numbers are kept together as dynamic properties whenever either key is given.
    if (r.has("FontColor") || r.has("FontStyle")) {
        w->setProperty("FontColor", color);
        w->setProperty("FontStyle", style);
    }
}

static void applyCommonKeys(KeyReader &r, QWidget *w, const ComponentKind &kind,
                            QList<std::pair<int, QWidget *>> &tabOrder)
{
    const unsigned c = kind.common;
    // Runs after the kind's own readKeys, and applies to every kind regardless of its flags.
    w->setEnabled(FormValue::toBoolean(r.attr("dbEnabled"), true));
    if (c & ComponentKind::Font) {
        ApplyFontKeys(r, w);
        // For TdbEdit, the font colour and style read from the file are also kept under separate
        // property names.
        if (kind.element == QLatin1String("TdbEdit")) {
            w->setProperty("dbDefaultFontColor", FormValue::toInteger(r.attr("FontColor"), 0));
            w->setProperty("dbDefaultFontStyle", FormValue::toInteger(r.attr("FontStyle"), 0));
        }
    }
    if (c & ComponentKind::TabStop) {
        const bool stop = r.exactTrue("TabStop");
        // A control without a tab stop keeps NoFocus if it had it, and otherwise gets ClickFocus.
        // ClickFocus lacks TabFocus, so collectFocusOrder leaves such controls out of the chain.
        w->setFocusPolicy(stop ? Qt::StrongFocus : (w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus));
        // Text that is not a number counts as 999.
        tabOrder.append({FormValue::toInteger(r.attr("TabOrder"), 999), w});
    }
    if (c & ComponentKind::Visible) {
        const bool visible = FormValue::toBoolean(r.attr("dbVisible"), true);
        // The key only ever hides the widget; true leaves its visibility as it was.
        if (!visible)
            w->setVisible(false);
    }
    if (c & ComponentKind::CursorBiDi) {
        const int cursor = FormValue::toEnum(r.attr("Cursor"), CursorNames, 0);
        // 0 (crDefault) leaves the inherited cursor in place.
        if (cursor != 0)
            w->setCursor(CursorShapeOf(cursor));
        if (kind.element == QLatin1String("TdbEdit"))
            w->setProperty("dbDefaultCursor", cursor);
        const int bidi = FormValue::toEnum(r.attr("BiDiMode"), BiDiModeNames, 0);
        // Only bdRightToLeft and bdRightToLeftNoAlign mirror the layout; bdRightToLeftReadingOnly
        // stays left to right.
        if (bidi == 1 || bidi == 2)
            w->setLayoutDirection(Qt::RightToLeft);
    }
    const int maxH = FormValue::toInteger(r.attr("MaxHeight"), 0);
    const int minH = FormValue::toInteger(r.attr("MinHeight"), 0);
    const int maxW = FormValue::toInteger(r.attr("MaxWidth"), 0);
    const int minW = FormValue::toInteger(r.attr("MinWidth"), 0);
    // Zero or negative limits mean no limit, so only positive values are applied.
    if (maxH > 0)
        w->setMaximumHeight(maxH);
    if (minH > 0)
        w->setMinimumHeight(minH);
    if (maxW > 0)
        w->setMaximumWidth(maxW);
    if (minW > 0)
        w->setMinimumWidth(minW);
    if (c & ComponentKind::Alignment)
        r.enumeration("Alignment", {{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}}, 0);
    if (c & ComponentKind::Bevel) {
        const FormValue::EnumNames bevels = {{"bvNone", 0}, {"bvLowered", 1}, {"bvRaised", 2}, {"bvSpace", 3}};
        r.enumeration("BevelInner", bevels, kind.defaultBevelInner);
        r.enumeration("BevelOuter", bevels, kind.defaultBevelOuter);
        r.enumeration("BevelKind", {{"bkNone", 0}, {"bkTile", 1}, {"bkSoft", 2}, {"bkFlat", 3}}, 0);
    }
    if (c & ComponentKind::BorderStyle) {
        const QString bs = r.attr("BorderStyle");
        // An empty key gives the kind's default, bsNone gives 0, and any other text gives 1.
        w->setProperty("BorderStyle", bs.isEmpty() ? kind.defaultBorderStyle : (bs == QLatin1String("bsNone") ? 0 : 1));
    }
    if (c & ComponentKind::Color) {
        // The Color property is always stored, using the kind's default when the key is absent;
        // the palette changes only when the key is present.
        const int color = r.integer("Color", kind.defaultColor);
        if (r.has("Color")) {
            const QColor qc = VclColor::toQColor(color, w->palette());
            if (qc.isValid()) {
                QPalette p = w->palette();
                // Labels and panels take the colour as their window and button background; inputs
                // take it as their input area (Base).
                p.setColor(kind.colorOnWindow ? QPalette::Window : QPalette::Base, qc);
                if (kind.colorOnWindow)
                    p.setColor(QPalette::Button, qc);
                w->setPalette(p);
                // Background filling is switched on only when the widget is not marked
                // Transparent, so a transparent control still shows its parent.
                if (kind.colorOnWindow && !w->property("Transparent").toBool())
                    w->setAutoFillBackground(true);
            }
        }
    }
    if (c & ComponentKind::Hint) {
        const QString hint = r.attr("Hint");
        const bool show = FormValue::toBoolean(r.attr("ShowHint"), false);
        if (!hint.isEmpty())
            w->setProperty("Hint", hint);
        // The tool tip needs both a non-empty Hint and ShowHint true; the Hint property alone is
        // stored whenever the text is non-empty.
        if (show && !hint.isEmpty())
            w->setToolTip(hint);
    }
}

// ---- scaled keys

static double g_keyScale = 0;

double KeyScaleFactor()
{
    // A factor fixed through SetKeyScaleFactor takes precedence; 0 or a negative value falls back
    // to the screen.
    if (g_keyScale > 0)
        return g_keyScale;
    QScreen *s = QGuiApplication::primaryScreen();
    // Example: 144 dpi gives 1.5; 96 dpi or below, or no screen, gives 1.0.
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return dpi > 96.0 ? dpi / 96.0 : 1.0;
}

void SetKeyScaleFactor(double factor) { g_keyScale = factor; }

int ScaledKey(int value)
{
    const double f = KeyScaleFactor();
    // Example: at factor 1.5, a value of 20 becomes 30; at factor 1.0 the value is returned
    // unchanged.
    return f > 1.0 ? qRound(value * f) : value;
}

// ---- loading

static QWidget *namedChild(QWidget *parent, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // Pages of a page control live inside its stack, not directly under it.
    if (auto tabs = qobject_cast<QTabWidget *>(parent)) {
        // For a page control only its pages are searched, and a miss returns nullptr without
        // looking at its other children.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->objectName() == name)
                return tabs->widget(i);
        return nullptr;
    }
    for (QObject *o : parent->children()) {
        auto w = qobject_cast<QWidget *>(o);
        // Requiring KindProperty restricts the match to widgets this loader created.
        if (w && w->objectName() == name && w->property(KindProperty).isValid())
            return w;
    }
    return nullptr;
}

void LoadComponents(TAForm *form, QWidget *parent, const FormNode &element)
{
    QList<std::pair<int, QWidget *>> tabOrder;
    for (const FormNode &e : element.children) {
        const QString &tag = e.tag;
        const ComponentKind *kind = FindComponentKind(tag);
        // A TdbTabSheet anywhere else is treated like an unknown element: no widget is created for
        // it.
        if (kind && tag == QLatin1String("TdbTabSheet")
            && parent->property(KindProperty).toString() != QLatin1String("TdbPageControl"))
            kind = nullptr; // a sheet counts only inside a page control
        if (kind) {
            QWidget *w = kind->create(parent);
            if (w) {
                w->setProperty(KindProperty, tag);
                KeyReader r(e, w);
                // The kind's own keys come before the common ones; a FormLoadError thrown by
                // either leaves this function.
                kind->readKeys(r, w);
                applyCommonKeys(r, w, *kind, tabOrder);
            }
        }
        // Elements without children need no container lookup.
        if (e.children.empty())
            continue; // nothing to load inside it
        // The container is found by name among the parent's children, which for a page control
        // means among its pages. If no widget was created for the element, its children load only
        // into an already existing component of that name.
        QWidget *container = namedChild(parent, e.attribute(QLatin1String("Name")));
        if (container) {
            const ComponentKind *ck = FindComponentKind(container->property(KindProperty).toString());
            // Nested elements load only into windowed kinds, or into widgets whose tag no longer
            // has a registered kind.
            if (!ck || ck->windowed)
                LoadComponents(form, container, e);
        }
    }
    // This level's tab order: ascending numbers; equal numbers keep no particular order.
    std::stable_sort(tabOrder.begin(), tabOrder.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : tabOrder)
        form->tabOrders.insert(entry.second, entry.first);
}

// Depth-first: each child is placed, then its own descendants, before the next sibling. Top-level
// windows are skipped.
static void collectFocusOrder(const TAForm *form, QWidget *parent, QList<QWidget *> &out)
{
    QList<std::pair<int, QWidget *>> kids;
    for (QObject *o : parent->children()) {
        auto w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow())
            kids.append({form->tabOrders.value(w, 999), w});
    }
    // Stable: equal numbers keep the creation order.
    std::stable_sort(kids.begin(), kids.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &k : kids) {
        QWidget *w = k.second;
        // Unregistered widgets and those without TabFocus are left out, but their descendants are
        // still visited.
        if (form->tabOrders.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            out << w;
        collectFocusOrder(form, w, out);
    }
}

void ApplyTabOrder(TAForm *form)
{
    QList<QWidget *> order;
    collectFocusOrder(form, form->clientArea(), order);
    // Links consecutive pairs: for a, b, c, the calls are (a, b) and (b, c); fewer than two
    // widgets leaves Qt's default order.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
