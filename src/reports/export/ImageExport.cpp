// Page images: JPEG one file per page, TIFF one file with a page per page (libtiff).
#include "reports/ReportRenderer.h"
#include "reports/export/ExportCommon.h"
#include "reports/export/Writers.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <tiffio.h>

namespace reports::exporting {

// page must be a valid index. The paper size goes from millimetres to 96-dpi pixels and then to
// dpi: A4's 210 mm at 300 dpi is 793.7 × 3.125 ≈ 2480 pixels wide. Each side is held to 1..20000.
// The painter is scaled first, so the margin offset and RenderPage's drawing are both in 96-dpi
// pixels.
QImage PageImage(const PreparedReport &report, int page, int dpi)
{
    const PreparedPage &pg = report.pages[size_t(page)];
    const double scale = dpi / 96.0;
    const int w = std::clamp(int(std::lround(pg.paperWidthMm * kPxPerMm * scale)), 1, 20000);
    const int h = std::clamp(int(std::lround(pg.paperHeightMm * kPxPerMm * scale)), 1, 20000);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The resolution is stored in dots per metre, e.g. 300 dpi → 11811.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter p(&image);
    p.scale(scale, scale);
    p.translate(pg.leftMm * kPxPerMm, pg.topMm * kPxPerMm);
    RenderPage(report, page, p);
    p.end();
    return image;
}

bool WriteJpegs(const PreparedReport &report, const QString &path, const ExportOptions &options, QStringList *written,
                QString *error)
{
    const QFileInfo info(path);
    // An empty report still gives one file.
    const int pages = std::max(1, report.pageCount());
    for (int i = 0; i < pages; ++i) {
        // With several pages, _N goes before the suffix (jpg when the path has none): out.jpeg
        // with three pages gives out_1.jpeg to out_3.jpeg.
        const QString file = pages == 1 ? path
                                        : info.path() + QLatin1Char('/') + info.completeBaseName()
                + QStringLiteral("_%1.").arg(i + 1) + (info.suffix().isEmpty() ? QStringLiteral("jpg") : info.suffix());
        // With no pages, the file holds a single white 1×1 image.
        QImage image = report.pageCount() ? PageImage(report, i, options.imageDpi) : QImage(1, 1, QImage::Format_RGB32);
        if (!report.pageCount())
            image.fill(Qt::white);
        QImageWriter writer(file, "jpeg");
        writer.setQuality(std::clamp(options.jpegQuality, 0, 100));
        if (!writer.write(image)) {
            *error = file + QStringLiteral(": ") + writer.errorString();
            return false;
        }
        if (written)
            written->append(QFileInfo(file).absoluteFilePath());
    }
    return true;
}

// A report with no pages leaves a TIFF with no page directories. The loop stops at the first
// failed scanline or directory, and the file is closed either way.
bool WriteTiff(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        *error = path + QStringLiteral(": cannot create the file");
        return false;
    }
    const int pages = report.pageCount();
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) {
        // RGB888 rows have three bytes per pixel, matching the sample tags set below.
        const QImage image = PageImage(report, i, options.imageDpi).convertToFormat(QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(options.imageDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(options.imageDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Gives the zero-based page number and the page total.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages));
        for (int y = 0; y < image.height() && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar *>(image.constScanLine(y)), uint32_t(y), 0) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    if (!ok)
        *error = path + QStringLiteral(": the page images could not be written");
    return ok;
}

} // namespace reports::exporting
