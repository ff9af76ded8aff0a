/*
 * Does the map's arithmetic. worldSize scales the pixel world by zoom, and toWorld and fromWorld
 * convert between degrees and those pixels. The other functions, for distance, tile URLs and grid
 * spacing, each stand alone.
 */
#include "controls/MapGeo.h"

#include <QtMath>
#include <cmath>

namespace MapGeo {

// 2^zoom tiles on a side: zoom 0 gives 256 pixels, zoom 3 gives 2048.
double worldSize(int zoom) { return TileSize * std::ldexp(1.0, zoom); }

QPointF toWorld(double lat, double lon, int zoom)
{
    const double size = worldSize(zoom);
    // The clamp keeps s away from 1 and -1, so the logarithm stays finite. Latitude 0 and
    // longitude 0 land at the centre, (size/2, size/2).
    lat = qBound(-MaxLatitude, lat, MaxLatitude);
    const double x = (lon + 180.0) / 360.0 * size;
    const double s = std::sin(qDegreesToRadians(lat));
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * size;
    return {x, y};
}

void fromWorld(const QPointF &p, int zoom, double *lat, double *lon)
{
    const double size = worldSize(zoom);
    *lon = p.x() / size * 360.0 - 180.0;
    const double n = M_PI - 2.0 * M_PI * p.y() / size;
    *lat = qRadiansToDegrees(std::atan(std::sinh(n)));
}

double distanceMeters(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double R = 6371008.8;
    const double p1 = qDegreesToRadians(lat1), p2 = qDegreesToRadians(lat2);
    const double dp = p2 - p1, dl = qDegreesToRadians(lon2 - lon1);
    const double a =
        std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Haversine form; the max keeps the square root defined when rounding makes 1 - a slightly
    // negative.
    return 2 * R * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
}

QString tileUrl(const QString &urlTemplate, int z, int x, int y)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    // At z 2 there are 4 rows, so y 1 becomes row 2 counted from the south.
    url.replace(QLatin1String("{-y}"), QString::number((1 << z) - 1 - y));
    url.replace(QLatin1String("{y}"), QString::number(y));
    return url;
}

double graticuleStep(int zoom)
{
    // Degrees of longitude per 100 pixels, rounded up to 1, 2 or 5 times a power of ten.
    const double raw = 100.0 * 360.0 / worldSize(zoom);
    // At zoom 10 the size is 262144 and raw is about 0.137, so p is 0.1 and the first fit, 2 ×
    // 0.1, gives 0.2 degrees. At zoom 0 raw is about 140.6, and the 30-degree cap applies.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p)
            return std::min(m * p, 30.0);
    return 30.0;
}

} // namespace MapGeo
