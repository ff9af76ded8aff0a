// Draws the example project's map: a made-up little town (a river, a park, a square and a grid
// of streets) around the example's shops, as an MBTiles file of a few tiles at zoom 13 to 15.
// Every line comes from the coordinates below; no other map's data is used.
//
// Usage: orvanta-map-tiles OUT.mbtiles
#include "controls/MapGeo.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The area, south-west and north-east corners; the streets run on past its edges.
constexpr double South = 50.432, North = 50.468, West = 30.480, East = 30.560;
// The drawn area is widened by 0.02 degrees of latitude and 0.03 of longitude, and streets end on
// these wider edges, so no street visibly stops inside a tile that covers South to North and West
// to East.
constexpr double S = South - 0.02, N = North + 0.02, W = West - 0.03, E = East + 0.03;

// A straight segment from (lat1, lon1) to (lat2, lon2); main picks a wider, yellow road, and equal
// latitudes mark it as east-west for labelling.
struct Street {
    double lat1, lon1, lat2, lon2;
    const char *name;
    bool main;
};

// Five east-west streets at fixed latitudes and five north-south streets at fixed longitudes.
const Street Streets[] = {
    {50.4440, W, 50.4440, E, "Tea Street", false},    {50.4480, W, 50.4480, E, "Market Row", true},
    {50.4520, W, 50.4520, E, "Coffee Lane", false},   {50.4560, W, 50.4560, E, "Harbour Road", true},
    {50.4600, W, 50.4600, E, "Garden Street", false}, {S, 30.5060, N, 30.5060, "Mill Street", false},
    {S, 30.5140, N, 30.5140, "Bakers Walk", false},   {S, 30.5220, N, 30.5220, "Main Avenue", true},
    {S, 30.5300, N, 30.5300, "Spice Road", false},    {S, 30.5380, N, 30.5380, "Quay Street", false},
};

// Paints one 256-pixel tile; later steps cover earlier ones: background, park and square, river,
// street casings, roads, then labels.
void drawTile(QImage &img, int z, int tx, int ty)
{
    img.fill(QColor(242, 239, 233));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifting by the tile's origin in world pixels puts tile (tx, ty) at (0, 0), so every shape
    // is given in world coordinates and clipped by the image.
    p.translate(-tx * 256.0, -ty * 256.0);
    auto at = [z](double lat, double lon) { return MapGeo::toWorld(lat, lon, z); };
    // For example, 0.25 at zoom 13, 0.5 at 14 and 1 at 15, so a main road is 2.25, 4.5 or 9 pixels
    // wide.
    const double scale = std::ldexp(1.0, z - 15); // line widths grow with the zoom

    // The park and the square.
    QPolygonF park{at(50.4575, 30.5070), at(50.4575, 30.5125), at(50.4535, 30.5125), at(50.4535, 30.5070)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 225, 190));
    p.drawPolygon(park);
    QPolygonF square{at(50.4505, 30.5195), at(50.4505, 30.5250), at(50.4495, 30.5250), at(50.4495, 30.5195)};
    p.setBrush(QColor(230, 220, 200));
    p.drawPolygon(square);

    // The river, from north-west to south-east.
    QPainterPath river;
    // The river starts north of North and ends south of South, so it crosses the whole area.
    river.moveTo(at(North + 0.01, 30.488));
    river.cubicTo(at(50.455, 30.505), at(50.458, 30.530), at(50.449, 30.541));
    river.cubicTo(at(50.444, 30.548), at(50.438, 30.552), at(South - 0.01, 30.556));
    p.setBrush(Qt::NoBrush);
    // 38 pixels wide at zoom 15, 9.5 at zoom 13.
    p.setPen(QPen(QColor(160, 196, 230), 38 * scale, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(river);

    // Streets: a casing, then the road.
    for (int pass = 0; pass < 2; ++pass)
        for (const Street &s : Streets) {
            const double w = (s.main ? 9 : 6) * scale;
            // All casings are drawn in the first pass, before any road, so crossing roads join
            // without a casing line across them; the casing adds one scale unit on each side.
            p.setPen(pass == 0 ? QPen(QColor(200, 195, 185), w + 2 * scale, Qt::SolidLine, Qt::FlatCap)
                               : QPen(s.main ? QColor(252, 230, 160) : Qt::white, w, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(at(s.lat1, s.lon1), at(s.lat2, s.lon2));
        }
    // Labels appear only at zooms 14 and 15.
    if (z >= 14) {
        QFont f(QStringLiteral("DejaVu Sans"));
        // Gives 5 pixels at zoom 14 and 10 at zoom 15; the 1.6 cap never applies within zooms 13
        // to 15.
        f.setPixelSize(int(10 * std::min(scale, 1.6)));
        p.setFont(f);
        p.setPen(QColor(90, 90, 90));
        for (const Street &s : Streets) {
            const bool horizontal = s.lat1 == s.lat2;
            // Each street is labelled twice, at 18% and 62% of its length; because every tile
            // draws every label, a label crossing a tile border is painted in both halves.
            for (double k : {0.18, 0.62}) {
                const QPointF a = at(s.lat1, s.lon1), b = at(s.lat2, s.lon2);
                const QPointF mid = a + (b - a) * k;
                // save and restore keep this label's translate and rotate from reaching the next
                // one.
                p.save();
                p.translate(mid);
                if (!horizontal)
                    p.rotate(-90);
                p.drawText(QRectF(-80, -8, 160, 16), Qt::AlignCenter, QString::fromLatin1(s.name));
                p.restore();
            }
        }
        p.setPen(QColor(70, 120, 60));
        p.drawText(QRectF(at(50.4562, 30.5070), at(50.4548, 30.5125)), Qt::AlignCenter, QStringLiteral("Town Park"));
    }
}

QByteArray pngOf(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // QGuiApplication is needed before fonts can be used to draw text.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.mbtiles\n", argv[0]);
        return 2;
    }
    // Removing any old file lets the CREATE TABLE statements succeed.
    QFile::remove(QString::fromLocal8Bit(argv[1]));
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // bounds are written as longitude, latitude pairs and match West, South, East and North.
    sqlite3_exec(db,
                 "CREATE TABLE metadata (name TEXT, value TEXT);"
                 "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
                 "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
                 "INSERT INTO metadata VALUES ('name', 'Example town'), ('format', 'png'), "
                 "('bounds', '30.480,50.432,30.560,50.468'), ('minzoom', '13'), ('maxzoom', '15');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    // One transaction holds every insert until COMMIT.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int count = 0;
    for (int z = 13; z <= 15; ++z) {
        const QPointF nw = MapGeo::toWorld(North, West, z), se = MapGeo::toWorld(South, East, z);
        // Tile y grows southward, so the north-west corner gives the lowest indices; both ranges
        // include their last tile.
        for (int ty = int(nw.y() / 256); ty <= int(se.y() / 256); ++ty)
            for (int tx = int(nw.x() / 256); tx <= int(se.x() / 256); ++tx) {
                QImage img(256, 256, QImage::Format_RGB32);
                drawTile(img, z, tx, ty);
                const QByteArray png = pngOf(img);
                sqlite3_bind_int(insert, 1, z);
                sqlite3_bind_int(insert, 2, tx);
                // MBTiles counts rows from the south, so at zoom 13 the top row ty = 0 is stored
                // as 8191.
                sqlite3_bind_int(insert, 3, (1 << z) - 1 - ty);
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since png is freed at the end of
                // this iteration.
                sqlite3_bind_blob(insert, 4, png.constData(), int(png.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                ++count;
            }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::printf("%d tiles written to %s\n", count, argv[1]);
    return 0;
}
