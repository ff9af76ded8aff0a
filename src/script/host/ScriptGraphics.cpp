#include "script/host/ScriptGraphics.h"
#include "script/host/MemberTable.h"

#include "controls/TAForm.h"
#include "controls/TdbImage.h"
#include "script/host/ScriptFont.h"
#include "util/VclColor.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

const QString kBitmapName = QStringLiteral("__orvPictureBitmap");
const QString kBackingName = QStringLiteral("__orvBacking");
const QString kCanvasName = QStringLiteral("__orvCanvas");
const QString kPictureName = QStringLiteral("__orvPicture");
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxPixels = qint64(kMaxSide) * kMaxSide / 2; // 128 MB of picture

bool paintable(const QImage &i)
{
    const QImage::Format f = i.format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
}

// The backing image of a panel. It starts transparent, so the panel's own background, frame
// and caption show wherever nothing was drawn; it is painted after the panel and before the
// children, which Qt paints afterwards.
class PanelBacking : public CanvasSurface {
public:
    explicit PanelBacking(QWidget *w) : CanvasSurface(w), m_widget(w)
    {
        setObjectName(kBackingName);
        w->installEventFilter(this);
    }
    QImage &image() override
    {
        grow(m_widget ? m_widget->size() : QSize(1, 1));
        return m_image;
    }
    void changed() override
    {
        if (m_widget)
            m_widget->update();
    }
    QColor underneath() const override
    {
        return m_widget ? m_widget->palette().color(m_widget->backgroundRole()) : QColor(Qt::white);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget || m_image.isNull())
            return false;
        if (event->type() == QEvent::Resize) {
            grow(m_widget->size());
        } else if (event->type() == QEvent::Paint && !m_painting) {
            // The panel paints itself first; the drawing goes on top of that.
            m_painting = true;
            static_cast<QObject *>(m_widget.data())->event(event);
            m_painting = false;
            QPainter p(m_widget);
            p.drawImage(0, 0, m_image);
            return true;
        }
        return false;
    }

private:
    // Grows (never shrinks, as the drawing would be lost) to cover the panel.
    void grow(const QSize &size)
    {
        // Up to a size a screen can show; a larger panel keeps its drawing in the top-left part.
        const int w = qBound(1, qMax(size.width(), m_image.width()), kMaxSide);
        const int h = qBound(1, qMax(size.height(), m_image.height()), kMaxSide);
        if (!m_image.isNull() && w == m_image.width() && h == m_image.height())
            return;
        QImage bigger(w, h, QImage::Format_ARGB32_Premultiplied);
        bigger.fill(Qt::transparent);
        if (!m_image.isNull()) {
            QPainter p(&bigger);
            p.drawImage(0, 0, m_image);
        }
        m_image = bigger;
    }

    QPointer<QWidget> m_widget;
    QImage m_image;
    bool m_painting = false;
};

// Pen, brush and font of a canvas, or standalone ones scripts create to Assign from.
class ScriptPen : public QObject {
public:
    using QObject::QObject;
    int color = 0; // clBlack
    int width = 1;
    int style = 0; // psSolid
    QPen qpen() const
    {
        const QColor c = VclColor::toQColor(color);
        if (style == 5 || !c.isValid()) // psClear, clNone
            return Qt::NoPen;
        QPen p(c, qMax(1, width));
        static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
        p.setStyle(style >= 0 && style <= 6 ? styles[style] : Qt::SolidLine);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    }
};

class ScriptBrush : public QObject {
public:
    using QObject::QObject;
    int color = 0xFFFFFF; // clWhite
    int style = 0;        // bsSolid
    QPointer<ScriptBitmap> bitmap;
    QBrush qbrush() const
    {
        if (bitmap) {
            const QImage pattern = bitmap->current();
            if (!pattern.isNull())
                return QBrush(pattern);
        }
        const QColor c = VclColor::toQColor(color);
        if (style == 1 || !c.isValid()) // bsClear, clNone
            return Qt::NoBrush;
        static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                                Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                                Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(c, style >= 0 && style <= 7 ? styles[style] : Qt::SolidPattern);
    }
    bool clear() const { return !bitmap && style == 1; }
};

// The rectangle a clip rectangle reads as (Left, Top, Right, Bottom).
class ScriptRect : public QObject {
public:
    using QObject::QObject;
    QRect rect;
};

class ScriptCanvas : public QObject {
public:
    explicit ScriptCanvas(CanvasSurface *surface)
        : QObject(surface), surface(surface), pen(new ScriptPen(this)), brush(new ScriptBrush(this)),
          clip(new ScriptRect(this)), fontHolder(std::make_unique<QWidget>())
    {
        setObjectName(kCanvasName);
        // A canvas font of its own, independent of the control's: it lives on a widget that is
        // never shown, so the script's TFont object serves it unchanged.
        QPalette p = fontHolder->palette();
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(role, Qt::black);
        fontHolder->setPalette(p);
    }
    QFont font() const
    {
        QFont f = fontHolder->font();
        // A surface of a given resolution (a printer page) sizes point fonts in its own dots,
        // for drawing and for measuring alike.
        if (const int dpi = surface->fontDpi(); dpi > 0) {
            if (f.pointSizeF() > 0)
                f.setPixelSize(std::max(1, qRound(f.pointSizeF() * dpi / 72.0)));
            else if (f.pixelSize() > 0) // sized for the screen's 96 dots per inch
                f.setPixelSize(std::max(1, qRound(f.pixelSize() * dpi / 96.0)));
        }
        return f;
    }
    QColor fontColor() const { return fontHolder->palette().color(QPalette::WindowText); }

    CanvasSurface *surface;
    ScriptPen *pen;
    ScriptBrush *brush;
    ScriptRect *clip;
    std::unique_ptr<QWidget> fontHolder;
    QPoint penPos;
};

ScriptCanvas *canvasOf(CanvasSurface *s)
{
    for (QObject *c : s->children())
        if (auto *canvas = dynamic_cast<ScriptCanvas *>(c))
            return canvas;
    return new ScriptCanvas(s);
}

// TPicture: the picture of an image control, or one of its own.
class ScriptPicture : public QObject {
public:
    ScriptPicture(QObject *parent, ScriptBitmap *bitmap) : QObject(parent), bitmap(bitmap)
    {
        setObjectName(kPictureName);
    }
    QPointer<ScriptBitmap> bitmap;
};

ScriptPicture *pictureOf(TdbImage *image)
{
    for (QObject *c : image->children())
        if (auto *p = dynamic_cast<ScriptPicture *>(c))
            return p;
    return new ScriptPicture(image, ScriptBitmap::of(image));
}

template<typename T> T *objectOf(HostCall &c, uint32_t handle)
{
    auto *o = dynamic_cast<T *>(HostObjects::of(c.engine).objectOf(handle));
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return o;
}
template<typename T> T *selfAs(HostCall &c) { return objectOf<T>(c, c.self); }

// The handle of one of the graphics objects under its script class.
Value graphicsValue(HostCall &c, QObject *o, const char *cls)
{
    return Value::object(GraphicsHandle(c.engine, HostObjects::of(c.engine), o, cls));
}

} // namespace

QImage ScriptGraphicArg(HostCall &c, const Value &v, bool required)
{
    if (!v.isObject() || v.toHandle() == 0) {
        if (required)
            throw ScriptError("A graphic is required", "EInvalidGraphic");
        return {};
    }
    QObject *o = HostObjects::of(c.engine).objectOf(v.toHandle());
    if (!o)
        throw ScriptError("The graphic no longer exists", "EAccessViolation");
    if (auto *b = dynamic_cast<ScriptBitmap *>(o))
        return b->current();
    if (auto *p = dynamic_cast<ScriptPicture *>(o))
        return p->bitmap ? p->bitmap->current() : QImage();
    throw ScriptError("A graphic (TBitmap or TPicture) is required", "EInvalidGraphic");
}

namespace {

QImage graphicArg(HostCall &c, const Value &v, bool required) { return ScriptGraphicArg(c, v, required); }

int coord(const Value &v)
{
    const int64_t i = v.toInt();
    return int(std::clamp<int64_t>(i, -1000000, 1000000));
}

// The rectangle GDI fills for (X1, Y1)-(X2, Y2): the right and bottom edges are outside.
QRect gdiRect(const HostCall &c, size_t first = 0)
{
    int x1 = coord(c.args[first]), y1 = coord(c.args[first + 1]), x2 = coord(c.args[first + 2]),
        y2 = coord(c.args[first + 3]);
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

// The same rectangle as outlined shapes take it: a one-pixel pen draws on its inner edge.
QRectF outlineRect(const QRect &r)
{
    return QRectF(r.x() + 0.5, r.y() + 0.5, qMax(0, r.width() - 1), qMax(0, r.height() - 1));
}

// Draws with the canvas's settings and keeps the result.
template<typename F> void draw(ScriptCanvas *canvas, F &&f)
{
    QImage &img = canvas->surface->image();
    if (img.isNull())
        return; // an empty bitmap: nothing to draw on
    {
        QPainter p(&img);
        p.setPen(canvas->pen->qpen());
        p.setBrush(canvas->brush->qbrush());
        p.setFont(canvas->font());
        f(p);
    }
    canvas->surface->changed();
}

// A field of a pen or brush as an Integer property (enumerations included).
template<typename T, int T::*field> void getField(HostCall &c) { c.result = Value::integer(selfAs<T>(c)->*field); }
template<typename T, int T::*field> void setField(HostCall &c) { selfAs<T>(c)->*field = int(c.args[0].toInt()); }

// Pens, brushes and bitmaps a script creates are its own, freed with Free or the engine.
void own(HostCall &c, QObject *o, const char *cls)
{
    c.engine.registerObject(o, cls, [](void *p) { delete static_cast<QObject *>(p); });
    c.result = Value::object(HostObjects::of(c.engine).handleOf(o));
}

// ---- TPen

void createPen(HostCall &c) { own(c, new ScriptPen, "TPen"); }
void setPenWidth(HostCall &c) { selfAs<ScriptPen>(c)->width = int(std::clamp<int64_t>(c.args[0].toInt(), 0, 1000)); }
void assignPen(HostCall &c)
{
    auto *pen = selfAs<ScriptPen>(c);
    const auto *from = objectOf<ScriptPen>(c, c.args[0].toHandle());
    pen->color = from->color;
    pen->width = from->width;
    pen->style = from->style;
}

const ScriptMember kPenMembers[] = {
    ScriptMember::constructor("constructor Create", createPen),
    ScriptMember::property("Color", "Integer", getField<ScriptPen, &ScriptPen::color>,
                           setField<ScriptPen, &ScriptPen::color>),
    ScriptMember::property("Width", "Integer", getField<ScriptPen, &ScriptPen::width>, setPenWidth),
    ScriptMember::property("Style", "TPenStyle", getField<ScriptPen, &ScriptPen::style>,
                           setField<ScriptPen, &ScriptPen::style>),
    ScriptMember::method("procedure Assign(Source: TPersistent)", assignPen),
};

// ---- TBrush

void createBrush(HostCall &c) { own(c, new ScriptBrush, "TBrush"); }
void setBrushColor(HostCall &c)
{
    auto *b = selfAs<ScriptBrush>(c);
    b->color = int(c.args[0].toInt());
    if (b->style == 1) // as the platform does: a colour makes a clear brush solid
        b->style = 0;
}
void getBrushBitmap(HostCall &c)
{
    auto *b = selfAs<ScriptBrush>(c);
    c.result = b->bitmap ? graphicsValue(c, b->bitmap, "TBitmap") : Value::object(0);
}
void setBrushBitmap(HostCall &c)
{
    auto *b = selfAs<ScriptBrush>(c);
    b->bitmap =
        c.args[0].isObject() && c.args[0].toHandle() ? objectOf<ScriptBitmap>(c, c.args[0].toHandle()) : nullptr;
}
void assignBrush(HostCall &c)
{
    auto *b = selfAs<ScriptBrush>(c);
    const auto *from = objectOf<ScriptBrush>(c, c.args[0].toHandle());
    b->color = from->color;
    b->style = from->style;
    b->bitmap = from->bitmap;
}

const ScriptMember kBrushMembers[] = {
    ScriptMember::constructor("constructor Create", createBrush),
    ScriptMember::property("Color", "Integer", getField<ScriptBrush, &ScriptBrush::color>, setBrushColor),
    ScriptMember::property("Style", "TBrushStyle", getField<ScriptBrush, &ScriptBrush::style>,
                           setField<ScriptBrush, &ScriptBrush::style>),
    ScriptMember::property("Bitmap", "TBitmap", getBrushBitmap, setBrushBitmap),
    ScriptMember::method("procedure Assign(Source: TPersistent)", assignBrush),
};

// ---- TFont

void getFontName(HostCall &c) { c.result = str(selfAs<ScriptFont>(c)->name()); }
void setFontName(HostCall &c) { selfAs<ScriptFont>(c)->setName(qstr(c.args[0])); }
void getFontSize(HostCall &c) { c.result = Value::integer(selfAs<ScriptFont>(c)->size()); }
void setFontSize(HostCall &c)
{
    selfAs<ScriptFont>(c)->setSize(int(std::clamp<int64_t>(c.args[0].toInt(), -1000, 1000)));
}
void getFontColor(HostCall &c) { c.result = Value::integer(selfAs<ScriptFont>(c)->color()); }
void setFontColor(HostCall &c) { selfAs<ScriptFont>(c)->setColor(int(c.args[0].toInt())); }
void getFontStyle(HostCall &c) { c.result = Value::integer(selfAs<ScriptFont>(c)->style()); }
void setFontStyle(HostCall &c) { selfAs<ScriptFont>(c)->setStyle(int(c.args[0].toInt())); }

// Declared one by one: a font is no control, so the control members of the same names (Color
// above all) must not answer for it.
const ScriptMember kFontMembers[] = {
    ScriptMember::property("Name", "String", getFontName, setFontName),
    ScriptMember::property("Size", "Integer", getFontSize, setFontSize),
    ScriptMember::property("Color", "Integer", getFontColor, setFontColor),
    ScriptMember::property("Style", "TFontStyles", getFontStyle, setFontStyle),
};

void registerPenBrush(Engine &e, HostObjects &objects)
{
    AddMembers(e.addClass("TPen", "TPersistent"), kPenMembers);
    AddMembers(e.addClass("TBrush", "TPersistent"), kBrushMembers);
    if (!e.hasClass("TFont"))
        objects.bindClass(&ScriptFont::staticMetaObject, "TFont", "TPersistent");
    AddMembers(e.addClass("TFont", ""), kFontMembers);
}

// ---- TRect

void getRectLeft(HostCall &c) { c.result = Value::integer(selfAs<ScriptRect>(c)->rect.left()); }
void getRectTop(HostCall &c) { c.result = Value::integer(selfAs<ScriptRect>(c)->rect.top()); }
void getRectRight(HostCall &c)
{
    const QRect r = selfAs<ScriptRect>(c)->rect;
    c.result = Value::integer(r.x() + r.width());
}
void getRectBottom(HostCall &c)
{
    const QRect r = selfAs<ScriptRect>(c)->rect;
    c.result = Value::integer(r.y() + r.height());
}

const ScriptMember kRectMembers[] = {
    ScriptMember::property("Left", "Integer", getRectLeft),
    ScriptMember::property("Top", "Integer", getRectTop),
    ScriptMember::property("Right", "Integer", getRectRight),
    ScriptMember::property("Bottom", "Integer", getRectBottom),
};

// ---- TCanvas

ScriptCanvas *canvasSelf(HostCall &c)
{
    auto *cv = selfAs<ScriptCanvas>(c);
    if (!cv->surface)
        throw ScriptError("The canvas no longer has anything to draw on", "EAccessViolation");
    return cv;
}

void createCanvas(HostCall &)
{
    throw ScriptError("A canvas belongs to a bitmap or a control: use its Canvas property", "EInvalidOperation");
}
void getPen(HostCall &c) { c.result = graphicsValue(c, canvasSelf(c)->pen, "TPen"); }
void getBrush(HostCall &c) { c.result = graphicsValue(c, canvasSelf(c)->brush, "TBrush"); }
void getFont(HostCall &c) { c.result = graphicsValue(c, ScriptFont::of(canvasSelf(c)->fontHolder.get()), "TFont"); }
void getPenPosX(HostCall &c) { c.result = Value::integer(canvasSelf(c)->penPos.x()); }
void getPenPosY(HostCall &c) { c.result = Value::integer(canvasSelf(c)->penPos.y()); }
void getClipRect(HostCall &c)
{
    ScriptCanvas *cv = canvasSelf(c);
    cv->clip->rect = QRect(QPoint(0, 0), cv->surface->image().size());
    c.result = graphicsValue(c, cv->clip, "TRect");
}
void moveTo(HostCall &c) { canvasSelf(c)->penPos = QPoint(coord(c.args[0]), coord(c.args[1])); }
void lineTo(HostCall &c)
{
    ScriptCanvas *cv = canvasSelf(c);
    const QPoint to(coord(c.args[0]), coord(c.args[1]));
    draw(cv, [&](QPainter &p) { p.drawLine(cv->penPos, to); });
    cv->penPos = to;
}
void rectangle(HostCall &c)
{
    const QRect r = gdiRect(c);
    draw(canvasSelf(c), [&](QPainter &p) {
        p.fillRect(r, p.brush());
        if (p.pen().style() != Qt::NoPen) {
            p.setBrush(Qt::NoBrush);
            p.drawRect(outlineRect(r));
        }
    });
}
void fillRect(HostCall &c)
{
    const QRect r = gdiRect(c);
    draw(canvasSelf(c), [&](QPainter &p) { p.fillRect(r, p.brush()); });
}
void ellipse(HostCall &c)
{
    const QRect r = gdiRect(c);
    draw(canvasSelf(c), [&](QPainter &p) { p.drawEllipse(outlineRect(r)); });
}
void roundRect(HostCall &c)
{
    const QRect r = gdiRect(c);
    const double rx = coord(c.args[4]) / 2.0, ry = coord(c.args[5]) / 2.0;
    draw(canvasSelf(c), [&](QPainter &p) { p.drawRoundedRect(outlineRect(r), rx, ry); });
}
void textOut(HostCall &c)
{
    ScriptCanvas *cv = canvasSelf(c);
    const QPoint at(coord(c.args[0]), coord(c.args[1]));
    const QString text = qstr(c.args[2]);
    const QFontMetrics fm(cv->font());
    const QRect box(at, QSize(fm.horizontalAdvance(text), fm.height()));
    const bool kept = cv->surface->takeText(box, text, cv->font(), cv->fontColor());
    draw(cv, [&](QPainter &p) {
        // The text's cell takes the brush unless the brush is clear, as on the platform.
        if (!cv->brush->clear())
            p.fillRect(box, p.brush());
        if (kept)
            return;
        p.setPen(cv->fontColor());
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    });
    cv->penPos = QPoint(box.x() + box.width(), at.y());
}
void textWidth(HostCall &c)
{
    c.result = Value::integer(QFontMetrics(canvasSelf(c)->font()).horizontalAdvance(qstr(c.args[0])));
}
void textHeight(HostCall &c) { c.result = Value::integer(QFontMetrics(canvasSelf(c)->font()).height()); }
void drawGraphic(HostCall &c)
{
    const QImage g = graphicArg(c, c.args[2], true);
    draw(canvasSelf(c), [&](QPainter &p) { p.drawImage(QPoint(coord(c.args[0]), coord(c.args[1])), g); });
}
void stretchDraw(HostCall &c)
{
    const QImage g = graphicArg(c, c.args[4], true);
    const QRect r = gdiRect(c);
    draw(canvasSelf(c), [&](QPainter &p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, g);
    });
}
void pixels(HostCall &c)
{
    ScriptCanvas *cv = canvasSelf(c);
    QImage &img = cv->surface->image();
    const int64_t x = c.args[0].toInt(), y = c.args[1].toInt();
    const bool inside = x >= 0 && y >= 0 && x < img.width() && y < img.height();
    if (c.name == "PIXELS.SET") {
        if (!inside)
            return; // outside the picture nothing changes, as on the platform
        const QColor col = VclColor::toQColor(int(c.args[2].toInt()));
        if (!col.isValid())
            return;
        img.setPixelColor(int(x), int(y), col);
        cv->surface->changed();
        return;
    }
    if (!inside) {
        c.result = Value::integer(-1); // CLR_INVALID
        return;
    }
    const QColor px = img.pixelColor(int(x), int(y));
    c.result = Value::integer(VclColor::fromQColor(px.alpha() == 0 ? cv->surface->underneath() : px));
}

const ScriptMember kCanvasMembers[] = {
    ScriptMember::constructor("constructor Create", createCanvas),
    ScriptMember::property("Pen", "TPen", getPen),
    ScriptMember::property("Brush", "TBrush", getBrush),
    ScriptMember::property("Font", "TFont", getFont),
    ScriptMember::property("PenPosX", "Integer", getPenPosX),
    ScriptMember::property("PenPosY", "Integer", getPenPosY),
    ScriptMember::property("ClipRect", "TRect", getClipRect),
    ScriptMember::method("procedure MoveTo(X, Y: Integer)", moveTo),
    ScriptMember::method("procedure LineTo(X, Y: Integer)", lineTo),
    ScriptMember::method("procedure Rectangle(X1, Y1, X2, Y2: Integer)", rectangle),
    ScriptMember::method("procedure FillRect(X1, Y1, X2, Y2: Integer)", fillRect),
    ScriptMember::method("procedure Ellipse(X1, Y1, X2, Y2: Integer)", ellipse),
    ScriptMember::method("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)", roundRect),
    ScriptMember::method("procedure TextOut(X, Y: Integer; const Text: string)", textOut),
    ScriptMember::method("function TextWidth(const Text: string): Integer", textWidth),
    ScriptMember::method("function TextHeight(const Text: string): Integer", textHeight),
    ScriptMember::method("procedure Draw(X, Y: Integer; Graphic: TGraphic)", drawGraphic),
    ScriptMember::method("procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)", stretchDraw),
    ScriptMember::indexedWritable("Pixels", "Integer, Integer", "Integer", pixels),
};

void registerCanvas(Engine &e)
{
    AddMembers(e.addClass("TRect", "TPersistent"), kRectMembers);
    AddMembers(e.addClass("TCanvas", "TPersistent"), kCanvasMembers);
}

// ---- TGraphic and TBitmap

ScriptBitmap *bitmapSelf(HostCall &c) { return selfAs<ScriptBitmap>(c); }
int side(int64_t v) { return int(std::clamp<int64_t>(v, 0, kMaxSide)); }

void createGraphic(HostCall &) { throw ScriptError("TGraphic is abstract: create a TBitmap", "EInvalidOperation"); }
void getGraphicWidth(HostCall &c) { c.result = Value::integer(bitmapSelf(c)->size().width()); }
void setGraphicWidth(HostCall &c)
{
    ScriptBitmap *b = bitmapSelf(c);
    b->setSize(side(c.args[0].toInt()), b->size().height());
}
void getGraphicHeight(HostCall &c) { c.result = Value::integer(bitmapSelf(c)->size().height()); }
void setGraphicHeight(HostCall &c)
{
    ScriptBitmap *b = bitmapSelf(c);
    b->setSize(b->size().width(), side(c.args[0].toInt()));
}
void getGraphicEmpty(HostCall &c) { c.result = Value::boolean(bitmapSelf(c)->current().isNull()); }
void loadGraphic(HostCall &c)
{
    const QString name = qstr(c.args[0]);
    ScriptBitmap *b = bitmapSelf(c);
    b->setImage(LoadScriptPicture(name));
}
void saveGraphic(HostCall &c) { SaveScriptPicture(bitmapSelf(c)->current(), qstr(c.args[0])); }
void assignGraphic(HostCall &c) { bitmapSelf(c)->setImage(graphicArg(c, c.args[0], false)); }

const ScriptMember kGraphicMembers[] = {
    ScriptMember::constructor("constructor Create", createGraphic),
    ScriptMember::property("Width", "Integer", getGraphicWidth, setGraphicWidth),
    ScriptMember::property("Height", "Integer", getGraphicHeight, setGraphicHeight),
    ScriptMember::property("Empty", "Boolean", getGraphicEmpty),
    ScriptMember::method("procedure LoadFromFile(const FileName: string)", loadGraphic),
    ScriptMember::method("procedure SaveToFile(const FileName: string)", saveGraphic),
    ScriptMember::method("procedure Assign(Source: TPersistent)", assignGraphic),
};

void createBitmap(HostCall &c) { own(c, new ScriptBitmap, "TBitmap"); }
void setBitmapSize(HostCall &c) { bitmapSelf(c)->setSize(side(c.args[0].toInt()), side(c.args[1].toInt())); }
void getBitmapCanvas(HostCall &c) { c.result = graphicsValue(c, canvasOf(bitmapSelf(c)), "TCanvas"); }

const ScriptMember kBitmapMembers[] = {
    ScriptMember::constructor("constructor Create", createBitmap),
    ScriptMember::method("procedure SetSize(AWidth, AHeight: Integer)", setBitmapSize),
    ScriptMember::property("Canvas", "TCanvas", getBitmapCanvas),
};

// ---- TPicture

ScriptPicture *pictureSelf(HostCall &c)
{
    auto *p = selfAs<ScriptPicture>(c);
    if (!p->bitmap)
        throw ScriptError("The picture no longer exists", "EAccessViolation");
    return p;
}

void createPicture(HostCall &c)
{
    auto *p = new ScriptPicture(nullptr, nullptr);
    p->bitmap = new ScriptBitmap(p);
    own(c, p, "TPicture");
}
void loadPicture(HostCall &c)
{
    const QString name = qstr(c.args[0]);
    ScriptPicture *p = pictureSelf(c);
    p->bitmap->setImage(LoadScriptPicture(name),
                        QFileInfo(name).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0);
}
void savePicture(HostCall &c) { SaveScriptPicture(pictureSelf(c)->bitmap->current(), qstr(c.args[0])); }
void assignPicture(HostCall &c) { pictureSelf(c)->bitmap->setImage(graphicArg(c, c.args[0], false)); }
void getPictureWidth(HostCall &c) { c.result = Value::integer(pictureSelf(c)->bitmap->current().width()); }
void getPictureHeight(HostCall &c) { c.result = Value::integer(pictureSelf(c)->bitmap->current().height()); }
void getPictureBitmap(HostCall &c) { c.result = graphicsValue(c, pictureSelf(c)->bitmap, "TBitmap"); }
void getPictureGraphic(HostCall &c)
{
    ScriptBitmap *b = pictureSelf(c)->bitmap;
    c.result = b->current().isNull() ? Value::object(0) : graphicsValue(c, b, "TBitmap");
}

const ScriptMember kPictureMembers[] = {
    ScriptMember::constructor("constructor Create", createPicture),
    ScriptMember::method("procedure LoadFromFile(const FileName: string)", loadPicture),
    ScriptMember::method("procedure SaveToFile(const FileName: string)", savePicture),
    ScriptMember::method("procedure Assign(Source: TPersistent)", assignPicture),
    ScriptMember::property("Width", "Integer", getPictureWidth),
    ScriptMember::property("Height", "Integer", getPictureHeight),
    ScriptMember::property("Bitmap", "TBitmap", getPictureBitmap, assignPicture),
    ScriptMember::property("Graphic", "TGraphic", getPictureGraphic, assignPicture),
};

void registerBitmapAndPicture(Engine &e)
{
    AddMembers(e.addClass("TGraphic", "TPersistent"), kGraphicMembers);
    AddMembers(e.addClass("TBitmap", "TGraphic"), kBitmapMembers);
    AddMembers(e.addClass("TPicture", "TPersistent"), kPictureMembers);
}

// ---- Canvas and Picture of the controls

QWidget *widgetSelf(HostCall &c)
{
    auto *w = qobject_cast<QWidget *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!w)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return w;
}

void getControlCanvas(HostCall &c) { c.result = graphicsValue(c, canvasOf(SurfaceOf(widgetSelf(c))), "TCanvas"); }
// A form draws on its client area, under its controls.
void getFormCanvas(HostCall &c)
{
    auto *form = qobject_cast<TAForm *>(widgetSelf(c));
    if (!form)
        throw ScriptError("Not a form", "EInvalidCast");
    c.result = graphicsValue(c, canvasOf(SurfaceOf(form->clientArea())), "TCanvas");
}

TdbImage *imageSelf(HostCall &c)
{
    auto *img = qobject_cast<TdbImage *>(widgetSelf(c));
    if (!img)
        throw ScriptError("Not an image control", "EInvalidCast");
    return img;
}
void getImagePicture(HostCall &c) { c.result = graphicsValue(c, pictureOf(imageSelf(c)), "TPicture"); }
void setImagePicture(HostCall &c) { ScriptBitmap::of(imageSelf(c))->setImage(graphicArg(c, c.args[0], false)); }

const ScriptMember kControlCanvasMembers[] = {
    ScriptMember::property("Canvas", "TCanvas", getControlCanvas),
};
const ScriptMember kFormCanvasMembers[] = {
    ScriptMember::property("Canvas", "TCanvas", getFormCanvas),
};
const ScriptMember kImagePictureMembers[] = {
    ScriptMember::property("Picture", "TPicture", getImagePicture, setImagePicture),
};

} // namespace

// ---- ScriptBitmap

ScriptBitmap *ScriptBitmap::of(TdbImage *image)
{
    for (QObject *c : image->children())
        if (auto *b = dynamic_cast<ScriptBitmap *>(c); b && b->m_view == image)
            return b;
    auto *b = new ScriptBitmap(image);
    b->setObjectName(kBitmapName);
    b->m_view = image;
    return b;
}

void ScriptBitmap::sync()
{
    if (!m_view)
        return;
    // A picture the control got elsewhere (LoadPicture) replaces what was drawn before it.
    const QImage shown = m_view->picture();
    if (shown.cacheKey() != m_pushedKey) {
        m_image = shown;
        m_pushedKey = shown.cacheKey();
        m_dirty = false;
    }
}

QImage &ScriptBitmap::image()
{
    sync();
    if (m_image.isNull() && m_view) {
        // An empty picture is drawn on as a white bitmap the size of the control.
        const QSize s = m_view->size().boundedTo(QSize(kMaxSide, kMaxSide));
        m_image = QImage(qMax(1, s.width()), qMax(1, s.height()), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::white);
        m_isBitmapFile = true;
        changed();
    }
    if (!m_image.isNull() && !paintable(m_image))
        m_image = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return m_image;
}

void ScriptBitmap::changed()
{
    if (!m_view)
        return;
    m_dirty = true;
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_flushQueued = false;
            flush();
        });
    }
}

QImage ScriptBitmap::current()
{
    sync();
    return m_image;
}

void ScriptBitmap::setImage(const QImage &image, bool isBitmapFile)
{
    sync();
    m_image = image;
    m_isBitmapFile = isBitmapFile;
    if (m_view) {
        m_dirty = true;
        flush();
    }
}

QSize ScriptBitmap::size()
{
    const QImage img = current();
    return img.isNull() ? m_emptySize : img.size();
}

void ScriptBitmap::setSize(int width, int height)
{
    const QImage old = current();
    if (!old.isNull() && old.width() == width && old.height() == height)
        return;
    if (width <= 0 || height <= 0) {
        m_emptySize = QSize(qMax(0, width), qMax(0, height));
        if (!old.isNull())
            setImage(QImage(), m_isBitmapFile);
        return;
    }
    if (qint64(width) * height > kMaxPixels)
        throw ScriptError("A bitmap of " + std::to_string(width) + " x " + std::to_string(height)
                              + " pixels is too large",
                          "EOutOfResources");
    m_emptySize = QSize();
    // What was drawn stays in the top-left corner; new room is white.
    QImage sized(width, height, QImage::Format_ARGB32_Premultiplied);
    sized.fill(Qt::white);
    if (!old.isNull()) {
        QPainter p(&sized);
        p.drawImage(0, 0, old);
    }
    setImage(sized, m_isBitmapFile);
}

void ScriptBitmap::flush()
{
    if (!m_view || !m_dirty)
        return;
    m_dirty = false;
    m_view->setPicture(m_image, m_isBitmapFile);
    m_pushedKey = m_view->picture().cacheKey();
}

// ---- files

Value ScriptCanvasValue(HostCall &c, CanvasSurface *surface) { return graphicsValue(c, canvasOf(surface), "TCanvas"); }

QImage LoadScriptPicture(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        throw ScriptError(("Cannot load picture " + fileName + ": the file does not exist").toStdString(),
                          "EFOpenError");
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    // Pictures larger than this are refused rather than allowed to exhaust memory.
    reader.setAllocationLimit(256);
    QImage image = reader.read();
    if (image.isNull())
        throw ScriptError(("Cannot load picture " + fileName + ": " + reader.errorString()).toStdString(),
                          "EInvalidGraphic");
    return image;
}

void SaveScriptPicture(const QImage &image, const QString &fileName)
{
    if (image.isNull())
        throw ScriptError(("Cannot save picture " + fileName + ": the picture is empty").toStdString(),
                          "EInvalidGraphic");
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "bmp";
    QImageWriter writer(fileName, format);
    const QImage out = format == "bmp" || format == "jpg" ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!writer.write(out))
        throw ScriptError(("Cannot save picture " + fileName + ": " + writer.errorString()).toStdString(),
                          "EWriteError");
}

// ---- targets

CanvasSurface *SurfaceOf(QWidget *widget)
{
    if (auto *image = qobject_cast<TdbImage *>(widget))
        return ScriptBitmap::of(image);
    for (QObject *c : widget->children())
        if (auto *b = dynamic_cast<PanelBacking *>(c))
            return b;
    return new PanelBacking(widget);
}

uint32_t GraphicsHandle(Engine &e, HostObjects &objects, QObject *o, const char *cls)
{
    if (!o)
        return 0;
    e.registerObject(o, cls);
    return objects.handleOf(o);
}

void ReleaseGraphicsOf(QObject *widget)
{
    const QObjectList children = widget->children();
    for (QObject *c : children)
        if (dynamic_cast<CanvasSurface *>(c) || dynamic_cast<ScriptPicture *>(c))
            delete c;
}

void RegisterScriptGraphics(Engine &e, HostObjects &objects)
{
    registerPenBrush(e, objects);
    registerCanvas(e);
    registerBitmapAndPicture(e);

    for (const char *cls : {"TImage", "TdbImage", "TPanel", "TdbPanel", "TStatusBar"})
        if (e.hasClass(cls))
            AddMembers(e.addClass(cls, ""), kControlCanvasMembers);
    AddMembers(e.addClass("TAForm", ""), kFormCanvasMembers);
    for (const char *cls : {"TImage", "TdbImage"})
        if (e.hasClass(cls))
            AddMembers(e.addClass(cls, ""), kImagePictureMembers);
}
