#include "util/ExifGps.h"

#include <cmath>
#include <cstdint>

namespace {

// A TIFF structure inside the Exif segment: offsets count from its start.
class Tiff {
public:
    Tiff(const char *data, qsizetype size) : m_d(reinterpret_cast<const uint8_t *>(data)), m_size(size) { }
    bool open()
    {
        if (m_size < 8)
            return false;
        if (m_d[0] == 'I' && m_d[1] == 'I')
            m_little = true;
        else if (m_d[0] == 'M' && m_d[1] == 'M')
            m_little = false;
        else
            return false;
        return u16(2) == 42;
    }
    bool has(qint64 offset, qint64 bytes) const { return offset >= 0 && bytes >= 0 && offset + bytes <= m_size; }
    uint32_t u16(qint64 o) const
    {
        if (!has(o, 2))
            return 0;
        return m_little ? uint32_t(m_d[o] | m_d[o + 1] << 8) : uint32_t(m_d[o] << 8 | m_d[o + 1]);
    }
    uint32_t u32(qint64 o) const
    {
        if (!has(o, 4))
            return 0;
        return m_little
            ? uint32_t(m_d[o]) | uint32_t(m_d[o + 1]) << 8 | uint32_t(m_d[o + 2]) << 16 | uint32_t(m_d[o + 3]) << 24
            : uint32_t(m_d[o]) << 24 | uint32_t(m_d[o + 1]) << 16 | uint32_t(m_d[o + 2]) << 8 | uint32_t(m_d[o + 3]);
    }
    uint8_t byte(qint64 o) const { return has(o, 1) ? m_d[o] : 0; }
    // The entry of a tag in the directory at `ifd`; -1 when it is not there.
    qint64 entry(qint64 ifd, uint32_t tag) const
    {
        const uint32_t count = u16(ifd);
        if (!has(ifd, 2 + qint64(count) * 12))
            return -1;
        for (uint32_t i = 0; i < count; ++i) {
            const qint64 e = ifd + 2 + qint64(i) * 12;
            if (u16(e) == tag)
                return e;
        }
        return -1;
    }
    // Degrees, minutes and seconds (three unsigned rationals) as degrees.
    bool degrees(qint64 e, double *out) const
    {
        if (e < 0 || u16(e + 2) != 5 || u32(e + 4) != 3)
            return false;
        const qint64 at = u32(e + 8);
        if (!has(at, 24))
            return false;
        double parts[3];
        for (int i = 0; i < 3; ++i) {
            const uint32_t num = u32(at + i * 8), den = u32(at + i * 8 + 4);
            if (den == 0)
                return false;
            parts[i] = double(num) / double(den);
        }
        *out = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
        return std::isfinite(*out);
    }
    // The first letter of a short ASCII value (N, S, E, W), which sits in the entry itself.
    char letter(qint64 e) const { return e < 0 || u16(e + 2) != 2 ? 0 : char(byte(e + 8)); }

private:
    const uint8_t *m_d;
    qsizetype m_size;
    bool m_little = true;
};

bool fromTiff(const char *data, qsizetype size, double *latitude, double *longitude)
{
    Tiff t(data, size);
    if (!t.open())
        return false;
    const qint64 ifd0 = t.u32(4);
    const qint64 pointer = t.entry(ifd0, 0x8825);
    if (pointer < 0)
        return false;
    const qint64 gps = t.u32(pointer + 8);
    double lat = 0, lon = 0;
    if (!t.degrees(t.entry(gps, 2), &lat) || !t.degrees(t.entry(gps, 4), &lon))
        return false;
    const char latRef = t.letter(t.entry(gps, 1)), lonRef = t.letter(t.entry(gps, 3));
    if (latRef == 'S')
        lat = -lat;
    if (lonRef == 'W')
        lon = -lon;
    if (std::abs(lat) > 90 || std::abs(lon) > 180)
        return false;
    *latitude = lat;
    *longitude = lon;
    return true;
}

} // namespace

bool ReadExifGps(const QByteArray &jpeg, double *latitude, double *longitude)
{
    const auto *d = reinterpret_cast<const uint8_t *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF)
            return false;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the picture data begins: no more headers
            return false;
        const qsizetype length = qsizetype(d[at + 2]) << 8 | d[at + 3];
        if (length < 2 || at + 2 + length > n)
            return false;
        const qsizetype body = at + 4, bodySize = length - 2;
        if (marker == 0xE1 && bodySize > 6 && jpeg.mid(body, 6) == QByteArray("Exif\0\0", 6))
            if (fromTiff(jpeg.constData() + body + 6, bodySize - 6, latitude, longitude))
                return true;
        at += 2 + length;
    }
    return false;
}
