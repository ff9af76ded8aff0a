#include "util/GifCodec.h"

#include <QFile>
#include <QSaveFile>

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace {

QString gifError(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code);
}

// giflib writes through a callback, so the file goes to a QSaveFile: nothing replaces an
// existing file until the whole animation is written.
int writeToSaveFile(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<QSaveFile *>(gif->UserData);
    return int(out->write(reinterpret_cast<const char *>(data), length));
}

int readFromFile(GifFileType *gif, GifByteType *data, int length)
{
    auto *in = static_cast<QFile *>(gif->UserData);
    return int(in->read(reinterpret_cast<char *>(data), length));
}

} // namespace

bool WriteGif(const QString &fileName, const GifAnimation &anim, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (anim.frames.isEmpty())
        return fail(QStringLiteral("The GIF picture has no frames"));
    int width = 1, height = 1;
    for (const auto &f : anim.frames) {
        width = std::max(width, f.image.width());
        height = std::max(height, f.image.height());
    }
    if (width > 65535 || height > 65535)
        return fail(QStringLiteral("The picture is too large for a GIF file"));

    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot create the file %1: %2").arg(fileName, out.errorString()));
    int code = 0;
    GifFileType *gif = EGifOpen(&out, writeToSaveFile, &code);
    if (!gif)
        return fail(gifError(code));
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    if (ok && anim.loops >= 0) {
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType loop[] = {1, GifByteType(anim.loops & 0xFF), GifByteType((anim.loops >> 8) & 0xFF)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
            && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
            && EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (qsizetype i = 0; ok && i < anim.frames.size(); ++i) {
        const GifAnimation::Frame &frame = anim.frames.at(i);
        QImage argb = frame.image.convertToFormat(QImage::Format_ARGB32);
        bool transparent = false;
        for (int y = 0; y < argb.height() && !transparent; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) < 128) {
                    transparent = true;
                    break;
                }
        }
        // Qt's palette conversion picks the colours; with transparency one entry is kept back
        // by mapping the picture onto the first 255 of them.
        const QImage opaque = argb.convertToFormat(QImage::Format_RGB32);
        QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        QList<QRgb> table = indexed.colorTable();
        if (transparent && table.size() >= 256) {
            table.resize(255);
            indexed = opaque.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
            table = indexed.colorTable();
        }
        const int transparentIndex = transparent ? int(table.size()) : NO_TRANSPARENT_COLOR;
        if (transparent) {
            table.append(qRgb(0, 0, 0));
            for (int y = 0; y < indexed.height(); ++y) {
                uchar *line = indexed.scanLine(y);
                const auto *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < indexed.width(); ++x)
                    if (qAlpha(src[x]) < 128)
                        line[x] = uchar(transparentIndex);
            }
        }
        int size = 2;
        while (size < table.size())
            size *= 2;
        std::vector<GifColorType> colors(size_t(size), GifColorType{0, 0, 0});
        for (qsizetype k = 0; k < table.size(); ++k)
            colors[size_t(k)] = {GifByteType(qRed(table[k])), GifByteType(qGreen(table[k])),
                                 GifByteType(qBlue(table[k]))};
        ColorMapObject *map = GifMakeMapObject(size, colors.data());
        if (!map) {
            ok = false;
            break;
        }
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.UserInputFlag = false;
        gcb.DelayTime = std::clamp(frame.delay, 0, 65535);
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK
            && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, map) == GIF_OK;
        for (int y = 0; ok && y < indexed.height(); ++y)
            ok = EGifPutLine(gif, indexed.scanLine(y), indexed.width()) == GIF_OK;
        GifFreeMapObject(map);
    }
    const int lastError = gif->Error;
    if (EGifCloseFile(gif, &code) != GIF_OK)
        ok = false;
    if (!ok) {
        out.cancelWriting();
        return fail(
            QStringLiteral("Cannot write the GIF file %1: %2").arg(fileName, gifError(lastError ? lastError : code)));
    }
    if (!out.commit())
        return fail(QStringLiteral("Cannot write the GIF file %1: %2").arg(fileName, out.errorString()));
    return true;
}

bool ReadGif(const QString &fileName, GifAnimation &anim, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open the file %1: %2").arg(fileName, in.errorString()));
    int code = 0;
    GifFileType *gif = DGifOpen(&in, readFromFile, &code);
    if (!gif)
        return fail(QStringLiteral("%1 is not a GIF picture: %2").arg(fileName, gifError(code)));
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        const QString text = QStringLiteral("The GIF picture %1 is damaged: %2").arg(fileName, gifError(gif->Error));
        DGifCloseFile(gif, &code);
        return fail(text);
    }
    GifAnimation result;
    const int width = std::max(1, gif->SWidth), height = std::max(1, gif->SHeight);
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &img = gif->SavedImages[i];
        for (int e = 0; e + 1 < img.ExtensionBlockCount && result.loops < 0; ++e) {
            const ExtensionBlock &b = img.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
                && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock &sub = img.ExtensionBlocks[e + 1];
                if (sub.ByteCount >= 3 && sub.Bytes[0] == 1)
                    result.loops = sub.Bytes[1] | sub.Bytes[2] << 8;
            }
        }
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject *map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc &d = img.ImageDesc;
        const QImage before = canvas;
        if (map && img.RasterBits) {
            for (int y = 0; y < d.Height; ++y) {
                const int cy = d.Top + y;
                if (cy < 0 || cy >= height)
                    continue;
                auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(cy));
                for (int x = 0; x < d.Width; ++x) {
                    const int cx = d.Left + x;
                    if (cx < 0 || cx >= width)
                        continue;
                    const int k = img.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                    if (k == gcb.TransparentColor || k >= map->ColorCount)
                        continue;
                    const GifColorType &c = map->Colors[k];
                    line[cx] = qRgb(c.Red, c.Green, c.Blue);
                }
            }
        }
        result.frames.append({canvas, gcb.DelayTime});
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(height, d.Top + d.Height); ++y) {
                auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
                for (int x = std::max(0, d.Left); x < std::min(width, d.Left + d.Width); ++x)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    DGifCloseFile(gif, &code);
    anim = std::move(result);
    return true;
}
