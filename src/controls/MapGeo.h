#pragma once
// Web-Mercator arithmetic of the map: world pixels at a zoom level (256 x 2^zoom on a side,
// the usual slippy-tile layout with tile (0, 0) at the north-west corner), great-circle
// distance, and the tile addresses of a URL template.
#include <QPointF>
#include <QString>

namespace MapGeo {

constexpr int TileSize = 256;
constexpr int MinZoom = 0;
constexpr int MaxZoom = 19;
// Web-Mercator stops short of the poles.
constexpr double MaxLatitude = 85.05112878;

double worldSize(int zoom);
// Longitude and latitude to world pixels at `zoom`, and back.
QPointF toWorld(double lat, double lon, int zoom);
void fromWorld(const QPointF &p, int zoom, double *lat, double *lon);
// Great-circle distance in metres (mean Earth radius 6,371,008.8 m).
double distanceMeters(double lat1, double lon1, double lat2, double lon2);
// The template with {z}, {x} and {y} (and {-y}, the row counted from the south) filled in.
QString tileUrl(const QString &urlTemplate, int z, int x, int y);
// The spacing in degrees of the graticule drawn when no tiles are set: a round step that
// gives lines about every 100 pixels at `zoom`.
double graticuleStep(int zoom);

} // namespace MapGeo
