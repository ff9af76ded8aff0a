#pragma once
// Drawing for scripts: TCanvas with its TPen, TBrush and TFont, TBitmap, TPicture and the
// pictures of image controls. A canvas always draws into an image kept by its target, so
// what a script draws shows and survives repaints:
//  - a TBitmap keeps its own image;
//  - an image control (TImage, TdbImage) is drawn on through its picture, as a bitmap the
//    size of the control when it has none yet;
//  - a panel (TPanel, TdbPanel) keeps a backing image painted over its own background and
//    under its children, grown with the panel.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class QWidget;
#include "controls/TdbImage.h"

// Something a canvas draws into.
class CanvasSurface : public QObject {
public:
    using QObject::QObject;
    // The image to draw on, sized and ready.
    virtual QImage &image() = 0;
    // After drawing: keep the result and show it.
    virtual void changed() = 0;
    // The colour a pixel that was never drawn shows (for Pixels[] on a transparent backing).
    virtual QColor underneath() const { return Qt::white; }
    // A surface that keeps text as text (a printer page, so that a PDF holds real text) takes
    // TextOut here and answers true; others draw it into the image.
    virtual bool takeText(const QRect &box, const QString &text, const QFont &font, const QColor &color)
    {
        return false;
    }
    // The resolution point-sized fonts are drawn at; 0: the device's own.
    virtual int fontDpi() const { return 0; }
};

// A bitmap: its own image, or the picture of an image control (`view`), which it reads and
// writes so that the control keeps showing it. Writes to a control's picture are handed over
// once per turn of the event loop (flush), so that pixel loops do not copy the picture each
// time; anything reading the picture through scripts flushes first.
class ScriptBitmap : public CanvasSurface {
public:
    explicit ScriptBitmap(QObject *parent = nullptr) : CanvasSurface(parent) { }
    // The bitmap standing for the picture of an image control (one per control).
    static ScriptBitmap *of(TdbImage *image);

    QImage &image() override;
    void changed() override;
    // The image as it is now, without creating one (null when empty).
    QImage current();
    // `isBitmapFile`: the picture counts as a bitmap, whose transparency is a colour key.
    void setImage(const QImage &image, bool isBitmapFile = true);
    // Width and Height as scripts set them one after the other: an empty bitmap keeps the
    // size it was given until both are positive.
    void setSize(int width, int height);
    QSize size();
    void flush();
    TdbImage *view() const { return m_view; }

private:
    void sync();

    QImage m_image;
    QPointer<TdbImage> m_view;
    qint64 m_pushedKey = 0;
    bool m_dirty = false;
    bool m_flushQueued = false;
    bool m_isBitmapFile = true;
    QSize m_emptySize;
};

// The image of a graphic argument (TBitmap, TGraphic or TPicture); null for nil, and a
// script error when it is required or no graphic.
QImage ScriptGraphicArg(orvanta::script::HostCall &c, const orvanta::script::Value &v, bool required);
// The TCanvas that draws on a surface (one per surface).
orvanta::script::Value ScriptCanvasValue(orvanta::script::HostCall &c, CanvasSurface *surface);

// Loads a picture file by its content (whatever its extension). Throws a script error
// naming the file when it is missing or does not decode.
QImage LoadScriptPicture(const QString &fileName);
// Saves by the file's extension (a bitmap when it has none). Throws a script error on failure.
void SaveScriptPicture(const QImage &image, const QString &fileName);

// The canvas of a target control: an image control draws into its picture, any other
// widget into a backing image of its own. Made on first use, owned by the widget.
CanvasSurface *SurfaceOf(QWidget *widget);

// TCanvas, TPen, TBrush, TGraphic, TBitmap, TPicture, and Canvas/Picture on the image and
// panel classes that are registered. Call after those classes exist.
void RegisterScriptGraphics(orvanta::script::Engine &e, HostObjects &objects);

// The handle of a graphics object under its script class.
uint32_t GraphicsHandle(orvanta::script::Engine &e, HostObjects &objects, QObject *o, const char *cls);
// Drops the drawing helpers a widget owns at once (when a script frees the widget), so that
// handles to its canvas or picture fail from then on instead of drawing into a dying control.
void ReleaseGraphicsOf(QObject *widget);
