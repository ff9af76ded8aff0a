/*
 * Holds a picture, decoded by LoadPicture or handed in through setPicture, and draws a derived
 * copy of it. m_picture keeps the source. pictureChanged rebuilds m_shown from it whenever the
 * picture or the Transparent flag changes, so the colour key is applied once rather than on every
 * paint. The layout flags only request a repaint, and on each paint paintEvent asks pictureRect
 * where to draw m_shown.
 */
#include "controls/TdbImage.h"

#include <QEvent>
#include <QFileInfo>
#include <QPainter>

TdbImage::TdbImage(QWidget *parent) : QLabel(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Click | DblClick | Mouse);
}

bool TdbImage::LoadPicture(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    const QString ext = info.suffix().toLower();
    const char *format = nullptr;
    // Only these five extensions are accepted; any other returns false before the file is read.
    if (ext == QLatin1String("bmp"))
        format = "BMP";
    else if (ext == QLatin1String("png"))
        format = "PNG";
    else if (ext == QLatin1String("gif"))
        format = "GIF";
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "JPG";
    else
        return false;
    QImage image;
    if (!image.load(fileName, format))
        return false;
    // Only a .bmp file is flagged as a bitmap, so the colour key never touches PNG, GIF or JPEG
    // pictures.
    setPicture(image, ext == QLatin1String("bmp"));
    return true;
}

void TdbImage::setPicture(const QImage &picture, bool isBitmap)
{
    m_picture = picture;
    m_isBitmap = isBitmap;
    pictureChanged();
}

void TdbImage::pictureChanged()
{
    m_shown = m_picture;
    if (m_transparent && m_isBitmap && !m_picture.isNull()) {
        // The bottom-left pixel's colour is the transparent one.
        const QRgb key = m_picture.pixel(0, m_picture.height() - 1);
        m_shown = m_picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < m_shown.height(); ++y) {
            // After conversion to ARGB32, each scan line is a run of 32-bit QRgb values, so pixels
            // are edited in place.
            auto *line = reinterpret_cast<QRgb *>(m_shown.scanLine(y));
            // Alpha is masked off on both sides so only RGB is compared, and matching pixels
            // become 0, which is fully transparent.
            for (int x = 0; x < m_shown.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
    }
    // AutoSize uses the source size, which equals m_shown's size since conversion keeps the
    // dimensions.
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
    update();
}

void TdbImage::setProportional(bool on)
{
    m_proportional = on;
    update();
}
void TdbImage::setStretch(bool on)
{
    m_stretch = on;
    update();
}
void TdbImage::setCenter(bool on)
{
    m_center = on;
    update();
}

void TdbImage::setTransparent(bool on)
{
    m_transparent = on;
    pictureChanged();
}

void TdbImage::setAutoSize(bool on)
{
    m_autoSize = on;
    // Turning AutoSize off keeps the current size; only turning it on with a picture resizes.
    if (on && !m_picture.isNull())
        resize(m_picture.size());
}

QRect TdbImage::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    const QSize client = size();
    QSize s = m_picture.size();
    // With Proportional set, a smaller picture keeps its own size unless Stretch is on; for
    // example, 400x200 in a 200x200 control becomes 200x100.
    if (m_proportional) {
        const bool larger = s.width() > client.width() || s.height() > client.height();
        if (m_stretch || larger)
            s = s.scaled(client, Qt::KeepAspectRatio);
    } else if (m_stretch) {
        // Stretch without Proportional fills the whole control, so the picture's shape is not
        // kept.
        s = client;
    }
    QRect r(QPoint(0, 0), s);
    // Without Center, the rectangle stays at the top-left corner.
    if (m_center)
        r.moveCenter(rect().center());
    return r;
}

void TdbImage::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_shown);
}
