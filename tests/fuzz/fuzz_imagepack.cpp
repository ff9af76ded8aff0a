// Picture pack fuzz target: whatever the bytes, reading must end with true or an error
// message, never a crash or an allocation beyond the checked limits; every entry handed
// over must carry a name with the backslash in front; and the entries read, packed again,
// must read back the same.
#include "loader/ImagePack.h"
#include "loader/PictureResize.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_imagepack: %s\n", what);
        std::abort();
    }
}

QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

using Entries = QList<QPair<QString, QByteArray>>;

bool read(const QByteArray &bytes, Entries *out, QString *error)
{
    return ReadImagePack(
        bytes,
        [out](const QByteArray &data, const QString &name, QString *) {
            check(name.startsWith(QLatin1Char('\\')), "entry name without its backslash");
            (void)DetectPictureFormat(data);
            out->append({name, data});
            return true;
        },
        error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Entries entries;
    QString error;
    const bool ok = read(bytes, &entries, &error);
    check(ok || !error.isEmpty(), "failure without a message");

    // Pack what was read again (names back in the system code page) and read it back.
    QByteArray again = int32(qint32(entries.size()));
    for (const auto &[name, picture] : entries) {
        const QByteArray rawName = name.mid(1).toLocal8Bit();
        again += int32(qint32(rawName.size())) + rawName + int32(qint32(picture.size()));
        uLongf len = compressBound(uLong(picture.size()));
        QByteArray z(qsizetype(len), '\0');
        check(compress2(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(picture.constData()),
                        uLong(picture.size()), 9)
                  == Z_OK,
              "compress2 failed");
        z.resize(qsizetype(len));
        again += z;
    }
    Entries back;
    QString backError;
    check(read(again, &back, &backError), "a pack written from read entries does not read");
    check(back.size() == entries.size(), "entry count differs after repacking");
    for (qsizetype i = 0; i < back.size(); ++i)
        check(back[i].second == entries[i].second, "picture bytes differ after repacking");
    return 0;
}
