/*
 * Builds the application's forms from the parsed forms.xml tree: the first child of the root
 * configures the main form passed in, and each later child becomes a new hidden top-level form
 * owned by it. For each entry, a FormReader copies attributes onto the form as fields, Qt
 * properties and widget settings. Its components are then loaded, and the form is scaled for
 * high-DPI screens, given window flags and size limits, given its tab order and handed to the
 * formBuilt hook. Several steps hand data to later ones through the properties "BorderStyle",
 * "BorderIcons" and the four size constraints.
 */
#include "loader/FormsLoader.h"

#include "controls/TAForm.h"
#include "loader/Anchors.h"
#include "loader/ComponentKinds.h"
#include "loader/ComponentLoader.h"
#include "loader/FormValue.h"
#include "settings/AppContext.h"
#include "util/VclColor.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTabWidget>

namespace {

// The numbers are the values stored on the form; position() falls back to 4, poScreenCenter, when
// the text matches none.
const FormValue::EnumNames PositionNames = {{"poDesigned", 0},        {"poDefault", 1},        {"poDefaultPosOnly", 2},
                                            {"poDefaultSizeOnly", 3}, {"poScreenCenter", 4},   {"poDesktopCenter", 5},
                                            {"poMainFormCenter", 6},  {"poOwnerFormCenter", 7}};
const FormValue::EnumNames BorderStyleNames = {{"bsNone", 0},   {"bsSingle", 1},     {"bsSizeable", 2},
                                               {"bsDialog", 3}, {"bsToolWindow", 4}, {"bsSizeToolWin", 5}};
// toSet gives the name at index k the bit 1 << k, so this order must match the bi* values below.
const QStringList BorderIconNames = {QStringLiteral("biSystemMenu"), QStringLiteral("biMinimize"),
                                     QStringLiteral("biMaximize"), QStringLiteral("biHelp")};
enum { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
// Counts from 0 in the same order as BorderStyleNames, so the parsed value compares directly
// against these.
enum { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Each event attribute is copied verbatim into a string property of the same name; an absent one
// stores an empty string.
const char *const FormEvents[] = {"dbOnClick",   "dbOnClose",     "dbOnDoubleClick", "dbOnKeyDown",    "dbOnKeyPress",
                                  "dbOnKeyUp",   "dbOnMouseDown", "dbOnMouseEnter",  "dbOnMouseLeave", "dbOnMouseMove",
                                  "dbOnMouseUp", "dbOnResize",    "dbOnShow"};

// borderStyle and borderIcons carry the parsed values from borders() to sizeable(), which may
// override them, so borders() must run first. The initial values match the parsing defaults,
// bsSingle and system menu plus minimise.
struct FormReader {
    const FormNode &e;
    TAForm *form;
    int borderStyle = bsSingle;
    unsigned borderIcons = biSystemMenu | biMinimize;

    QString attr(const char *k) const { return e.attribute(QLatin1String(k)); }
    bool has(const char *k) const { return e.hasAttribute(QLatin1String(k)); }
    void position() { form->Position = FormValue::toEnum(attr("Position"), PositionNames, 4); }
    void clientSize()
    {
        form->setClientSize(FormValue::toInteger(attr("Width"), 640), FormValue::toInteger(attr("Height"), 480));
    }
    void caption() { form->setWindowTitle(attr("Caption")); }
    void color()
    {
        // The Color property is always set, with clBtnFace when absent, but the window palette is
        // only changed when the attribute exists and maps to a valid colour.
        const int c = FormValue::toInteger(attr("Color"), VclColor::clBtnFace);
        form->setProperty("Color", c);
        if (has("Color")) {
            const QColor qc = VclColor::toQColor(c, form->palette());
            if (qc.isValid()) {
                QPalette p = form->palette();
                p.setColor(QPalette::Window, qc);
                form->setPalette(p);
                form->setAutoFillBackground(true);
            }
        }
    }
    void alphaBlend()
    {
        const bool on = FormValue::toBoolean(attr("AlphaBlend"), false);
        // Clamped to 0..255 and mapped to opacity, so 128 gives about 0.502; with AlphaBlend off
        // the window stays fully opaque whatever the value.
        const int value = qBound(0, FormValue::toInteger(attr("AlphaBlendValue"), 255), 255);
        form->setProperty("AlphaBlend", on);
        form->setProperty("AlphaBlendValue", value);
        form->setWindowOpacity(on ? value / 255.0 : 1.0);
    }
    void autoScroll() { form->AutoScroll = FormValue::toBoolean(attr("AutoScroll"), false); }
    void biDiMode()
    {
        const int b = FormValue::toEnum(attr("BiDiMode"), BiDiModeNames, 0);
        form->setProperty("BiDiMode", b);
        if (b == 1 || b == 2)
            form->setLayoutDirection(Qt::RightToLeft);
    }
    void borders()
    {
        // An empty text gives the default set, bits 1 and 2 (3); a text with any unknown name
        // gives 0, which drops the system menu and every button.
        borderIcons =
            FormValue::toSet(attr("BorderIcons"), BorderIconNames, QStringLiteral("[biSystemMenu,biMinimize]"));
        borderStyle = FormValue::toEnum(attr("BorderStyle"), BorderStyleNames, bsSingle);
    }
    void constraints()
    {
        // Stored only as properties; applyWindowFrame reads them for sizeable forms, where 0 means
        // no limit, and ScaleForm scales them.
        const int maxH = FormValue::toInteger(attr("MaxHeight"), 0), maxW = FormValue::toInteger(attr("MaxWidth"), 0);
        const int minH = FormValue::toInteger(attr("MinHeight"), 0), minW = FormValue::toInteger(attr("MinWidth"), 0);
        form->setProperty("MaxHeight", maxH);
        form->setProperty("MaxWidth", maxW);
        form->setProperty("MinHeight", minH);
        form->setProperty("MinWidth", minW);
    }
    void cursor()
    {
        const int c = FormValue::toEnum(attr("Cursor"), CursorNames, 0);
        form->setProperty("Cursor", c);
        // Cursor value 0 leaves the form with the cursor it already has.
        if (c != 0)
            form->setCursor(CursorShapeOf(c));
    }
    void flags()
    {
        form->KeyPreview = FormValue::toBoolean(attr("KeyPreview"), false);
        form->MinimizeToTray = FormValue::toBoolean(attr("MinimizeToTray"), false);
        form->TransparentColor = FormValue::toBoolean(attr("TransparentColor"), false);
    }
    // Defaults to scaling for the main form only; scaleForm checks this field.
    void scaled(bool isMain) { form->Scaled = FormValue::toBoolean(attr("Scaled"), isMain); }
    void sizeable()
    {
        // A true Sizeable replaces the border style with bsSizeable and the icons with 7 (no
        // help). Otherwise bsSizeToolWin becomes bsSingle, while a BorderStyle of bsSizeable stays
        // resizable.
        if (FormValue::toBoolean(attr("Sizeable"), false)) {
            borderStyle = bsSizeable;
            borderIcons = biSystemMenu | biMinimize | biMaximize;
        } else if (borderStyle == bsSizeToolWin) {
            borderStyle = bsSingle;
        }
        // These two properties are what applyWindowFrame reads later.
        form->setProperty("BorderStyle", borderStyle);
        form->setProperty("BorderIcons", borderIcons);
    }
    void windowState()
    {
        form->WindowStateValue =
            FormValue::toEnum(attr("WindowState"), {{"wsNormal", 0}, {"wsMinimized", 1}, {"wsMaximized", 2}}, 0);
        // wsNormal, or an unknown name, leaves the window state untouched.
        if (form->WindowStateValue == 2)
            form->setWindowState(Qt::WindowMaximized);
        else if (form->WindowStateValue == 1)
            form->setWindowState(Qt::WindowMinimized);
    }
    void defaultMonitor()
    {
        // Falls back to 3, dmActiveForm; only the main form's entry reads this attribute.
        form->DefaultMonitor = FormValue::toEnum(
            attr("DefaultMonitor"), {{"dmDesktop", 0}, {"dmPrimary", 1}, {"dmMainForm", 2}, {"dmActiveForm", 3}}, 3);
    }
    void events()
    {
        for (const char *k : FormEvents)
            form->setProperty(k, attr(k));
    }
};

bool isSizeable(int style) { return style == bsSizeable || style == bsSizeToolWin; }

// Border style and icons become window flags; a fixed border fixes the size.
void applyWindowFrame(TAForm *form)
{
    // Relies on sizeable() having stored both properties. For example bsSingle with icons 3 gives
    // a window with title, system menu, close and minimise buttons but no maximise.
    const int style = form->property("BorderStyle").toInt();
    const unsigned icons = form->property("BorderIcons").toUInt();
    Qt::WindowFlags f = Qt::Window;
    if (style == bsToolWindow || style == bsSizeToolWin)
        f = Qt::Tool;
    if (style == bsNone) {
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (icons & biSystemMenu) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            // Dialog borders carry no minimise or maximise buttons.
            if (style != bsDialog && style != bsToolWindow && style != bsSizeToolWin) {
                if (icons & biMinimize)
                    f |= Qt::WindowMinimizeButtonHint;
                if (icons & biMaximize)
                    f |= Qt::WindowMaximizeButtonHint;
            }
            // The help button is only added when neither minimise nor maximise was asked for.
            if ((icons & biHelp) && !(icons & (biMinimize | biMaximize)))
                f |= Qt::WindowContextHelpButtonHint;
        }
    }
    // Qt hides a visible window when its flags change, so a form that was shown is shown again.
    const bool wasVisible = form->isVisible();
    form->setWindowFlags(f);
    if (wasVisible)
        form->show();
    if (!isSizeable(style)) {
        // Fixes the size the form has now, so scaling has to come before this call.
        form->setFixedSize(form->size());
    } else {
        const int maxW = form->property("MaxWidth").toInt(), maxH = form->property("MaxHeight").toInt();
        form->setMinimumSize(form->property("MinWidth").toInt(), form->property("MinHeight").toInt());
        // Zero maximum constraints leave that side unlimited.
        form->setMaximumSize(maxW > 0 ? maxW : QWIDGETSIZE_MAX, maxH > 0 ? maxH : QWIDGETSIZE_MAX);
    }
}

double screenScale(TAForm *form)
{
    // Falls back to the primary screen, and to 96 dpi when there is none. A 144 dpi screen gives
    // 1.5; at 96 dpi or below the factor is 1.
    QScreen *s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return dpi > 96.0 ? dpi / 96.0 : 1.0;
}

void scaleForm(TAForm *form)
{
    if (!form->Scaled)
        return;
    const double factor = screenScale(form);
    if (factor > 1.0)
        ScaleForm(form, factor);
}

} // namespace

// Only tab widgets tagged as TdbPageControl are touched; an index outside the page range leaves
// the current page as it is.
void ApplyTabIndexes(TAForm *form)
{
    for (QTabWidget *tabs : form->findChildren<QTabWidget *>()) {
        if (tabs->property("_orvKind").toString() != QLatin1String("TdbPageControl"))
            continue;
        const int index = tabs->property("dbTabIndex").toInt();
        if (index >= 0 && index < tabs->count())
            tabs->setCurrentIndex(index);
    }
}

// Only widgets carrying an _orvKind property are scaled. With factor 1.5 a geometry of (10, 20,
// 75, 23) becomes (15, 30, 113, 35), as qRound rounds halves up.
void ScaleForm(TAForm *form, double factor)
{
    auto scaleRect = [factor](const QRect &r) {
        return QRect(qRound(r.x() * factor), qRound(r.y() * factor), qRound(r.width() * factor),
                     qRound(r.height() * factor));
    };
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (!w->property("_orvKind").isValid())
            continue;
        QFont f = w->font();
        // Point-sized fonts are left to the screen; pixel sizes scale and never drop below 1.
        if (f.pixelSize() > 0) {
            f.setPixelSize(qMax(1, qRound(f.pixelSize() * factor)));
            w->setFont(f);
        }
        // Pages are placed by their page control.
        if (w->property("_orvKind").toString() != QLatin1String("TdbTabSheet"))
            w->setGeometry(scaleRect(w->geometry()));
    }
    // Scaled so the limits applyWindowFrame sets later match the scaled size.
    for (const char *k : {"MaxHeight", "MaxWidth", "MinHeight", "MinWidth"})
        form->setProperty(k, qRound(form->property(k).toInt() * factor));
    const QSize client = form->clientSize();
    form->setClientSize(qRound(client.width() * factor), qRound(client.height() * factor));
    // Anchored controls measure from their scaled places.
    Anchors::rebase(form->clientArea());
    for (QWidget *w : controls)
        Anchors::rebase(w);
}

namespace {
// Empty until SetLoaderHooks is called; forms loaded before that get no formBuilt call.
LoaderHooks g_hooks;

void formBuilt(TAForm *form)
{
    // An unset hook is skipped.
    if (g_hooks.formBuilt)
        g_hooks.formBuilt(form);
}
} // namespace

void SetLoaderHooks(LoaderHooks hooks) { g_hooks = std::move(hooks); }

const LoaderHooks &CurrentLoaderHooks() { return g_hooks; }

// An unreadable file gives "Cannot open <path>: <reason>"; otherwise the whole content goes to
// LoadFormsFromData.
bool LoadForms(TAForm *mainForm, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return LoadFormsFromData(mainForm, file.readAll(), path, error);
}

bool LoadFormsFromData(TAForm *mainForm, const QByteArray &data, const QString &path, QString *error)
{
    FormNode root;
    QString message;
    // A parse failure returns before any form is touched.
    if (!ParseFormsXml(data, root, &message)) {
        if (error)
            *error = QStringLiteral("%1 is not a valid forms file: %2").arg(path, message);
        return false;
    }
    // Component kinds are registered before any component of any form is loaded.
    RegisterBuiltInComponentKinds();
    // Only the first child configures the main form; a root with no children returns true and
    // leaves the main form as it was.
    bool first = true;
    try {
        for (const FormNode &e : root.children) {
            if (first) {
                first = false;
                FormReader r{e, mainForm};
                r.position();
                r.clientSize();
                // A form without a context skips this. ConnectDialogDisabled is only ever set
                // here, never cleared, and needs both ScriptEnabled and the exact directive text.
                if (AppContext *ctx = mainForm->context()) {
                    ctx->ScriptEnabled = FormValue::toBoolean(r.attr("ScriptEnabled"), false);
                    if (ctx->ScriptEnabled
                        && r.attr("Directives").contains(QLatin1String("{$MySQL disable_connectdialog}")))
                        ctx->ConnectDialogDisabled = true;
                }
                // The main form's components are loaded after its position and client size, but
                // before the rest of its attributes.
                LoadComponents(mainForm, mainForm->clientArea(), e);
                ApplyTabIndexes(mainForm);
                r.caption();
                mainForm->setObjectName(e.tag);
                r.color();
                r.alphaBlend();
                r.autoScroll();
                r.biDiMode();
                r.borders();
                r.constraints();
                r.cursor();
                r.flags();
                r.scaled(true);
                r.sizeable();
                r.clientSize();
                r.windowState();
                r.defaultMonitor();
                r.events();
                // Scaling precedes applyWindowFrame so a fixed-border form is fixed at its scaled
                // size; the hook comes last, once the form is complete.
                scaleForm(mainForm);
                applyWindowFrame(mainForm);
                ApplyTabOrder(mainForm);
                formBuilt(mainForm);
                continue;
            }
            // Further forms stay hidden until an action or a script shows them.
            auto form = new TAForm(mainForm);
            form->setWindowFlag(Qt::Window);
            form->setObjectName(e.tag);
            FormReader r{e, form};
            r.position();
            r.color();
            r.caption();
            r.clientSize();
            r.alphaBlend();
            r.autoScroll();
            r.biDiMode();
            r.borders();
            r.constraints();
            r.cursor();
            r.flags();
            r.scaled(false);
            r.sizeable();
            r.clientSize();
            r.windowState();
            r.events();
            form->setFocusPolicy(Qt::NoFocus);
            // Unlike the main form, further forms load their components after all their attributes
            // are applied.
            LoadComponents(form, form->clientArea(), e);
            scaleForm(form);
            ApplyTabIndexes(form);
            applyWindowFrame(form);
            ApplyTabOrder(form);
            formBuilt(form);
        }
    } catch (const FormLoadError &e) {
        if (error)
            *error = e.text;
        return false;
    }
    return true;
}
