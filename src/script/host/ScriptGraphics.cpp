#include "script/host/ScriptGraphics.h"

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
    QFont font() const { return fontHolder->font(); }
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

template<typename T> T *objectOf(HostObjects &objects, uint32_t handle)
{
    auto *o = dynamic_cast<T *>(objects.objectOf(handle));
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return o;
}

// The image of a graphic argument (TBitmap, TGraphic or TPicture); null for nil.
QImage graphicArg(HostObjects &objects, const Value &v, bool required)
{
    if (!v.isObject() || v.toHandle() == 0) {
        if (required)
            throw ScriptError("A graphic is required", "EInvalidGraphic");
        return {};
    }
    QObject *o = objects.objectOf(v.toHandle());
    if (!o)
        throw ScriptError("The graphic no longer exists", "EAccessViolation");
    if (auto *b = dynamic_cast<ScriptBitmap *>(o))
        return b->current();
    if (auto *p = dynamic_cast<ScriptPicture *>(o))
        return p->bitmap ? p->bitmap->current() : QImage();
    throw ScriptError("A graphic (TBitmap or TPicture) is required", "EInvalidGraphic");
}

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

void registerPenBrush(Engine &e, HostObjects &objects)
{
    auto own = [&objects](HostCall &c, QObject *o, const char *cls) {
        c.engine.registerObject(o, cls, [](void *p) { delete static_cast<QObject *>(p); });
        c.result = Value::object(objects.handleOf(o));
    };
    e.addClass("TPen", "TPersistent")
        .constructor("constructor Create", [own](HostCall &c) { own(c, new ScriptPen, "TPen"); })
        .property(
            "Color", "Integer",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptPen>(objects, c.self)->color); },
            [&objects](HostCall &c) { objectOf<ScriptPen>(objects, c.self)->color = int(c.args[0].toInt()); })
        .property(
            "Width", "Integer",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptPen>(objects, c.self)->width); },
            [&objects](HostCall &c) {
                objectOf<ScriptPen>(objects, c.self)->width = int(std::clamp<int64_t>(c.args[0].toInt(), 0, 1000));
            })
        .property(
            "Style", "TPenStyle",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptPen>(objects, c.self)->style); },
            [&objects](HostCall &c) { objectOf<ScriptPen>(objects, c.self)->style = int(c.args[0].toInt()); })
        .method("procedure Assign(Source: TPersistent)", [&objects](HostCall &c) {
            auto *pen = objectOf<ScriptPen>(objects, c.self);
            const auto *from = objectOf<ScriptPen>(objects, c.args[0].toHandle());
            pen->color = from->color;
            pen->width = from->width;
            pen->style = from->style;
        });
    e.addClass("TBrush", "TPersistent")
        .constructor("constructor Create", [own](HostCall &c) { own(c, new ScriptBrush, "TBrush"); })
        .property(
            "Color", "Integer",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptBrush>(objects, c.self)->color); },
            [&objects](HostCall &c) {
                auto *b = objectOf<ScriptBrush>(objects, c.self);
                b->color = int(c.args[0].toInt());
                if (b->style == 1) // as the platform does: a colour makes a clear brush solid
                    b->style = 0;
            })
        .property(
            "Style", "TBrushStyle",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptBrush>(objects, c.self)->style); },
            [&objects](HostCall &c) { objectOf<ScriptBrush>(objects, c.self)->style = int(c.args[0].toInt()); })
        .property(
            "Bitmap", "TBitmap",
            [&objects](HostCall &c) {
                auto *b = objectOf<ScriptBrush>(objects, c.self);
                c.result = Value::object(b->bitmap ? GraphicsHandle(c.engine, objects, b->bitmap, "TBitmap") : 0);
            },
            [&objects](HostCall &c) {
                auto *b = objectOf<ScriptBrush>(objects, c.self);
                b->bitmap = c.args[0].isObject() && c.args[0].toHandle()
                    ? objectOf<ScriptBitmap>(objects, c.args[0].toHandle())
                    : nullptr;
            })
        .method("procedure Assign(Source: TPersistent)", [&objects](HostCall &c) {
            auto *b = objectOf<ScriptBrush>(objects, c.self);
            const auto *from = objectOf<ScriptBrush>(objects, c.args[0].toHandle());
            b->color = from->color;
            b->style = from->style;
            b->bitmap = from->bitmap;
        });
    if (!e.hasClass("TFont"))
        objects.bindClass(&ScriptFont::staticMetaObject, "TFont", "TPersistent");
    // Declared one by one: a font is no control, so the control members of the same names
    // (Color above all) must not answer for it.
    auto font = [&objects](HostCall &c) { return objectOf<ScriptFont>(objects, c.self); };
    e.addClass("TFont", "")
        .property(
            "Name", "String", [font](HostCall &c) { c.result = str(font(c)->name()); },
            [font](HostCall &c) { font(c)->setName(qstr(c.args[0])); })
        .property(
            "Size", "Integer", [font](HostCall &c) { c.result = Value::integer(font(c)->size()); },
            [font](HostCall &c) { font(c)->setSize(int(std::clamp<int64_t>(c.args[0].toInt(), -1000, 1000))); })
        .property(
            "Color", "Integer", [font](HostCall &c) { c.result = Value::integer(font(c)->color()); },
            [font](HostCall &c) { font(c)->setColor(int(c.args[0].toInt())); })
        .property(
            "Style", "TFontStyles", [font](HostCall &c) { c.result = Value::integer(font(c)->style()); },
            [font](HostCall &c) { font(c)->setStyle(int(c.args[0].toInt())); });
}

void registerCanvas(Engine &e, HostObjects &objects)
{
    auto canvas = [&objects](HostCall &c) {
        auto *cv = objectOf<ScriptCanvas>(objects, c.self);
        if (!cv->surface)
            throw ScriptError("The canvas no longer has anything to draw on", "EAccessViolation");
        return cv;
    };
    e.addClass("TRect", "TPersistent")
        .property(
            "Left", "Integer",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptRect>(objects, c.self)->rect.left()); })
        .property(
            "Top", "Integer",
            [&objects](HostCall &c) { c.result = Value::integer(objectOf<ScriptRect>(objects, c.self)->rect.top()); })
        .property("Right", "Integer",
                  [&objects](HostCall &c) {
                      const QRect r = objectOf<ScriptRect>(objects, c.self)->rect;
                      c.result = Value::integer(r.x() + r.width());
                  })
        .property("Bottom", "Integer", [&objects](HostCall &c) {
            const QRect r = objectOf<ScriptRect>(objects, c.self)->rect;
            c.result = Value::integer(r.y() + r.height());
        });

    e.addClass("TCanvas", "TPersistent")
        .constructor("constructor Create",
                     [](HostCall &) {
                         throw ScriptError("A canvas belongs to a bitmap or a control: use its Canvas property",
                                           "EInvalidOperation");
                     })
        .property("Pen", "TPen",
                  [&objects, canvas](HostCall &c) {
                      c.result = Value::object(GraphicsHandle(c.engine, objects, canvas(c)->pen, "TPen"));
                  })
        .property("Brush", "TBrush",
                  [&objects, canvas](HostCall &c) {
                      c.result = Value::object(GraphicsHandle(c.engine, objects, canvas(c)->brush, "TBrush"));
                  })
        .property("Font", "TFont",
                  [&objects, canvas](HostCall &c) {
                      c.result = Value::object(
                          GraphicsHandle(c.engine, objects, ScriptFont::of(canvas(c)->fontHolder.get()), "TFont"));
                  })
        .property("PenPosX", "Integer", [canvas](HostCall &c) { c.result = Value::integer(canvas(c)->penPos.x()); })
        .property("PenPosY", "Integer", [canvas](HostCall &c) { c.result = Value::integer(canvas(c)->penPos.y()); })
        .property("ClipRect", "TRect",
                  [&objects, canvas](HostCall &c) {
                      ScriptCanvas *cv = canvas(c);
                      cv->clip->rect = QRect(QPoint(0, 0), cv->surface->image().size());
                      c.result = Value::object(GraphicsHandle(c.engine, objects, cv->clip, "TRect"));
                  })
        .method("procedure MoveTo(X, Y: Integer)",
                [canvas](HostCall &c) { canvas(c)->penPos = QPoint(coord(c.args[0]), coord(c.args[1])); })
        .method("procedure LineTo(X, Y: Integer)",
                [canvas](HostCall &c) {
                    ScriptCanvas *cv = canvas(c);
                    const QPoint to(coord(c.args[0]), coord(c.args[1]));
                    draw(cv, [&](QPainter &p) { p.drawLine(cv->penPos, to); });
                    cv->penPos = to;
                })
        .method("procedure Rectangle(X1, Y1, X2, Y2: Integer)",
                [canvas](HostCall &c) {
                    const QRect r = gdiRect(c);
                    draw(canvas(c), [&](QPainter &p) {
                        p.fillRect(r, p.brush());
                        if (p.pen().style() != Qt::NoPen) {
                            p.setBrush(Qt::NoBrush);
                            p.drawRect(outlineRect(r));
                        }
                    });
                })
        .method("procedure FillRect(X1, Y1, X2, Y2: Integer)",
                [canvas](HostCall &c) {
                    const QRect r = gdiRect(c);
                    draw(canvas(c), [&](QPainter &p) { p.fillRect(r, p.brush()); });
                })
        .method("procedure Ellipse(X1, Y1, X2, Y2: Integer)",
                [canvas](HostCall &c) {
                    const QRect r = gdiRect(c);
                    draw(canvas(c), [&](QPainter &p) { p.drawEllipse(outlineRect(r)); });
                })
        .method("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)",
                [canvas](HostCall &c) {
                    const QRect r = gdiRect(c);
                    const double rx = coord(c.args[4]) / 2.0, ry = coord(c.args[5]) / 2.0;
                    draw(canvas(c), [&](QPainter &p) { p.drawRoundedRect(outlineRect(r), rx, ry); });
                })
        .method("procedure TextOut(X, Y: Integer; const Text: string)",
                [canvas](HostCall &c) {
                    ScriptCanvas *cv = canvas(c);
                    const QPoint at(coord(c.args[0]), coord(c.args[1]));
                    const QString text = qstr(c.args[2]);
                    const QFontMetrics fm(cv->font());
                    const QRect box(at, QSize(fm.horizontalAdvance(text), fm.height()));
                    draw(cv, [&](QPainter &p) {
                        // The text's cell takes the brush unless the brush is clear, as on the platform.
                        if (!cv->brush->clear())
                            p.fillRect(box, p.brush());
                        p.setPen(cv->fontColor());
                        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
                    });
                    cv->penPos = QPoint(box.x() + box.width(), at.y());
                })
        .method("function TextWidth(const Text: string): Integer",
                [canvas](HostCall &c) {
                    c.result = Value::integer(QFontMetrics(canvas(c)->font()).horizontalAdvance(qstr(c.args[0])));
                })
        .method("function TextHeight(const Text: string): Integer",
                [canvas](HostCall &c) { c.result = Value::integer(QFontMetrics(canvas(c)->font()).height()); })
        .method("procedure Draw(X, Y: Integer; Graphic: TGraphic)",
                [&objects, canvas](HostCall &c) {
                    const QImage g = graphicArg(objects, c.args[2], true);
                    draw(canvas(c), [&](QPainter &p) { p.drawImage(QPoint(coord(c.args[0]), coord(c.args[1])), g); });
                })
        .method("procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
                [&objects, canvas](HostCall &c) {
                    const QImage g = graphicArg(objects, c.args[4], true);
                    const QRect r = gdiRect(c);
                    draw(canvas(c), [&](QPainter &p) {
                        p.setRenderHint(QPainter::SmoothPixmapTransform);
                        p.drawImage(r, g);
                    });
                })
        .indexedProperty("Pixels", "Integer, Integer", "Integer", [canvas](HostCall &c) {
            ScriptCanvas *cv = canvas(c);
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
        });
}

void registerBitmapAndPicture(Engine &e, HostObjects &objects)
{
    auto bitmap = [&objects](HostCall &c) { return objectOf<ScriptBitmap>(objects, c.self); };
    auto size = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, kMaxSide)); };

    e.addClass("TGraphic", "TPersistent")
        .constructor(
            "constructor Create",
            [](HostCall &) { throw ScriptError("TGraphic is abstract: create a TBitmap", "EInvalidOperation"); })
        .property(
            "Width", "Integer", [bitmap](HostCall &c) { c.result = Value::integer(bitmap(c)->size().width()); },
            [bitmap, size](HostCall &c) {
                ScriptBitmap *b = bitmap(c);
                b->setSize(size(c.args[0].toInt()), b->size().height());
            })
        .property(
            "Height", "Integer", [bitmap](HostCall &c) { c.result = Value::integer(bitmap(c)->size().height()); },
            [bitmap, size](HostCall &c) {
                ScriptBitmap *b = bitmap(c);
                b->setSize(b->size().width(), size(c.args[0].toInt()));
            })
        .property("Empty", "Boolean",
                  [bitmap](HostCall &c) { c.result = Value::boolean(bitmap(c)->current().isNull()); })
        .method("procedure LoadFromFile(const FileName: string)",
                [bitmap](HostCall &c) {
                    const QString name = qstr(c.args[0]);
                    ScriptBitmap *b = bitmap(c);
                    b->setImage(LoadScriptPicture(name));
                })
        .method("procedure SaveToFile(const FileName: string)",
                [bitmap](HostCall &c) { SaveScriptPicture(bitmap(c)->current(), qstr(c.args[0])); })
        .method("procedure Assign(Source: TPersistent)",
                [&objects, bitmap](HostCall &c) { bitmap(c)->setImage(graphicArg(objects, c.args[0], false)); });

    e.addClass("TBitmap", "TGraphic")
        .constructor("constructor Create",
                     [&objects](HostCall &c) {
                         auto *b = new ScriptBitmap;
                         c.engine.registerObject(b, "TBitmap", [](void *p) { delete static_cast<QObject *>(p); });
                         c.result = Value::object(objects.handleOf(b));
                     })
        .method("procedure SetSize(AWidth, AHeight: Integer)",
                [bitmap, size](HostCall &c) { bitmap(c)->setSize(size(c.args[0].toInt()), size(c.args[1].toInt())); })
        .property("Canvas", "TCanvas", [&objects, bitmap](HostCall &c) {
            c.result = Value::object(GraphicsHandle(c.engine, objects, canvasOf(bitmap(c)), "TCanvas"));
        });

    auto picture = [&objects](HostCall &c) {
        auto *p = objectOf<ScriptPicture>(objects, c.self);
        if (!p->bitmap)
            throw ScriptError("The picture no longer exists", "EAccessViolation");
        return p;
    };
    e.addClass("TPicture", "TPersistent")
        .constructor("constructor Create",
                     [&objects](HostCall &c) {
                         auto *p = new ScriptPicture(nullptr, nullptr);
                         p->bitmap = new ScriptBitmap(p);
                         c.engine.registerObject(p, "TPicture", [](void *o) { delete static_cast<QObject *>(o); });
                         c.result = Value::object(objects.handleOf(p));
                     })
        .method("procedure LoadFromFile(const FileName: string)",
                [picture](HostCall &c) {
                    const QString name = qstr(c.args[0]);
                    ScriptPicture *p = picture(c);
                    p->bitmap->setImage(LoadScriptPicture(name),
                                        QFileInfo(name).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive)
                                            == 0);
                })
        .method("procedure SaveToFile(const FileName: string)",
                [picture](HostCall &c) { SaveScriptPicture(picture(c)->bitmap->current(), qstr(c.args[0])); })
        .method(
            "procedure Assign(Source: TPersistent)",
            [&objects, picture](HostCall &c) { picture(c)->bitmap->setImage(graphicArg(objects, c.args[0], false)); })
        .property("Width", "Integer",
                  [picture](HostCall &c) { c.result = Value::integer(picture(c)->bitmap->current().width()); })
        .property("Height", "Integer",
                  [picture](HostCall &c) { c.result = Value::integer(picture(c)->bitmap->current().height()); })
        .property(
            "Bitmap", "TBitmap",
            [&objects, picture](HostCall &c) {
                c.result = Value::object(GraphicsHandle(c.engine, objects, picture(c)->bitmap, "TBitmap"));
            },
            [&objects, picture](HostCall &c) { picture(c)->bitmap->setImage(graphicArg(objects, c.args[0], false)); })
        .property(
            "Graphic", "TGraphic",
            [&objects, picture](HostCall &c) {
                ScriptBitmap *b = picture(c)->bitmap;
                c.result = Value::object(b->current().isNull() ? 0 : GraphicsHandle(c.engine, objects, b, "TBitmap"));
            },
            [&objects, picture](HostCall &c) { picture(c)->bitmap->setImage(graphicArg(objects, c.args[0], false)); });
}

QWidget *widgetOf(HostObjects &objects, HostCall &c)
{
    auto *w = qobject_cast<QWidget *>(objects.objectOf(c.self));
    if (!w)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return w;
}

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
    registerCanvas(e, objects);
    registerBitmapAndPicture(e, objects);

    auto canvasProperty = [&objects](HostCall &c) {
        c.result =
            Value::object(GraphicsHandle(c.engine, objects, canvasOf(SurfaceOf(widgetOf(objects, c))), "TCanvas"));
    };
    for (const char *cls : {"TImage", "TdbImage", "TPanel", "TdbPanel"})
        if (e.hasClass(cls))
            e.addClass(cls, "").property("Canvas", "TCanvas", canvasProperty);
    // A form draws on its client area, under its controls.
    e.addClass("TAForm", "").property("Canvas", "TCanvas", [&objects](HostCall &c) {
        auto *form = qobject_cast<TAForm *>(widgetOf(objects, c));
        if (!form)
            throw ScriptError("Not a form", "EInvalidCast");
        c.result = Value::object(GraphicsHandle(c.engine, objects, canvasOf(SurfaceOf(form->clientArea())), "TCanvas"));
    });

    auto image = [&objects](HostCall &c) {
        auto *img = qobject_cast<TdbImage *>(widgetOf(objects, c));
        if (!img)
            throw ScriptError("Not an image control", "EInvalidCast");
        return img;
    };
    for (const char *cls : {"TImage", "TdbImage"})
        if (e.hasClass(cls))
            e.addClass(cls, "").property(
                "Picture", "TPicture",
                [&objects, image](HostCall &c) {
                    c.result = Value::object(GraphicsHandle(c.engine, objects, pictureOf(image(c)), "TPicture"));
                },
                [&objects, image](HostCall &c) {
                    ScriptBitmap::of(image(c))->setImage(graphicArg(objects, c.args[0], false));
                });
}
