/*
 * Encodes text as a QR module matrix with libqrencode and draws it as black rectangles on white.
 * EncodeQr turns the text into bytes according to the encoding name and copies the library's
 * symbol into a square matrix with a light margin around it. QrCodeKind::draw scales that matrix
 * by PixelSize to set the object's size, then hands the matrix to a QrDrawing, which paints it
 * into whatever rectangle it is given.
 */
#include "reports/objects/QrCodeView.h"

#include <QPainter>
#include <cmath>
#include <qrencode.h>

namespace reports {

namespace {

// Draws the modules as squares, so that the code stays sharp at any zoom and in a PDF.
class QrDrawing : public CustomDrawing {
public:
    explicit QrDrawing(QrMatrix matrix) : m_matrix(std::move(matrix)) { }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        // Module size follows the target rectangle, so a rectangle that is not square stretches
        // the modules rather than clipping the code.
        const double mw = rect.width() / m_matrix.size, mh = rect.height() / m_matrix.size;
        painter.save();
        painter.fillRect(rect, Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int y = 0; y < m_matrix.size; ++y) {
            // One rectangle per run of dark modules keeps the drawing small.
            for (int x = 0; x < m_matrix.size;) {
                if (!m_matrix.at(x, y)) {
                    ++x;
                    continue;
                }
                // end stops at the first light module or at the row's end; e.g. a row light, dark,
                // dark, light gives one rectangle from x 1 that is 2 modules wide.
                int end = x;
                while (end < m_matrix.size && m_matrix.at(end, y))
                    ++end;
                painter.drawRect(QRectF(rect.left() + x * mw, rect.top() + y * mh, (end - x) * mw, mh));
                x = end;
            }
        }
        painter.restore();
    }

private:
    QrMatrix m_matrix;
};

} // namespace

QrMatrix EncodeQr(const QString &data, const QString &encoding, int margin)
{
    QrMatrix m;
    QByteArray bytes;
    const QString e = encoding.toLower();
    // Only these exact names, compared case-insensitively, pick Latin-1 or a BOM; every other
    // name, the empty one included, gives plain UTF-8 bytes.
    if (e == QLatin1String("qriso88591"))
        bytes = data.toLatin1();
    else if (e == QLatin1String("qrutf8bom"))
        bytes = QByteArray("\xEF\xBB\xBF") + data.toUtf8();
    else
        bytes = data.toUtf8();
    QRcode *code = nullptr;
    // Version 0 lets the library choose the smallest version that holds the data, always at
    // error-correction level L.
    if (e == QLatin1String("qrnumeric") || e == QLatin1String("qralphanumeric") || e == QLatin1String("qrauto")
        || e.isEmpty())
        // The library splits the text into numeric, alphanumeric and byte segments itself.
        code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    else
        code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                 QR_ECLEVEL_L);
    if (!code)
        return m;
    // Clamping keeps a huge or negative Margin from blowing up the matrix; e.g. a 21-module code
    // with margin 2 gives size 25.
    margin = std::clamp(margin, 0, 100);
    m.size = code->width + 2 * margin;
    m.dark.assign(size_t(m.size) * size_t(m.size), false);
    // The library marks a dark module in bit 0 of each byte; the other bits carry its own flags.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            m.dark[size_t(y + margin) * size_t(m.size) + size_t(x + margin)] =
                code->data[size_t(y) * size_t(code->width) + size_t(x)] & 1;
    QRcode_free(code);
    return m;
}

std::shared_ptr<const CustomDrawing> QrCodeKind::draw(const Node &object, const QString &data, QSizeF *size,
                                                      QString *problem) const
{
    if (data.isEmpty())
        return nullptr; // the frame and fill only, at the object's own size
    const double pixelSize = std::clamp(object.number(u"CodeParams.PixelSize", 2.0), 0.01, 1000.0);
    QrMatrix m = EncodeQr(data, object.attr(u"CodeParams.Encoding", QStringLiteral("qrAuto")),
                          object.integer(u"CodeParams.Margin", 2));
    // A failed encode leaves size 0, which is reported as text that is too long; *size keeps its
    // old value.
    if (m.size == 0) {
        *problem = QStringLiteral("the text is too long for a QR code");
        return nullptr;
    }
    // The side is cut down to whole report pixels: 25 modules at PixelSize 2 give 50, and at 0.3
    // they give 7.5, which is cut to 7.
    const double side = std::trunc(m.size * pixelSize);
    *size = QSizeF(side, side);
    return std::make_shared<QrDrawing>(std::move(m));
}

} // namespace reports
