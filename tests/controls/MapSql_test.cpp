// The map's statements and arithmetic: coordinates as written to the database, marker values
// as SQL, the child-marker read and save statements in both dialects, Web-Mercator positions
// and distances.
#include "controls/MapSql.h"
#include "controls/MapGeo.h"
#include "db/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

// Each case is rounded to six decimal places with halves going away from zero, then trailing zeros
// are dropped: 50.45 keeps two places and 30 has no point. -0.0000004 rounds to zero and is
// written "0", not "-0". -179.9999996 carries into the integer part and gives "-180".
TEST(MapSql, CoordinatesAreRoundedToSixPlacesAwayFromZeroInTheirShortestForm)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {12.34567891, "12.345679"},
        {98.7654321, "98.765432"},
        {-12.34567891, "-12.345679"},
        {50.45, "50.45"},
        {30, "30"},
        {-0.0000004, "0"},
        {0.0000025, "0.000003"},
        {-179.9999996, "-180"},
        {1e-7, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapSql::coordinate(c.value).toStdString(), c.text) << c.value;
    // A NaN coordinate is written as the SQL keyword NULL, not as a number.
    EXPECT_EQ(MapSql::coordinate(std::nan("")), QStringLiteral("NULL"));
}

// Strings have a single quote doubled in both dialects. A backslash is doubled only for MySQL,
// whose string literals treat backslash as an escape by default. Booleans become 1 and 0, and a
// date-looking string stays a quoted string.
TEST(MapSql, MarkerValuesAreWrittenByTheirKind)
{
    const struct {
        QVariant value;
        const char *sqlite, *mysql;
    } cases[] = {
        {QVariant(), "NULL", "NULL"},
        {QVariant(QStringLiteral("O'Hara \\ 5")), "'O''Hara \\ 5'", "'O''Hara \\\\ 5'"},
        {QVariant(12.5), "12.5", "12.5"},
        {QVariant(qlonglong(42)), "42", "42"},
        {QVariant(true), "1", "1"},
        {QVariant(false), "0", "0"},
        {QVariant(QStringLiteral("2026-01-02 00:00:00.000")), "'2026-01-02 00:00:00.000'", "'2026-01-02 00:00:00.000'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MapSql::value(SqliteDialect(), c.value).toStdString(), c.sqlite);
        EXPECT_EQ(MapSql::value(MysqlDialect(), c.value).toStdString(), c.mysql);
    }
}

// Builds a record with no change flags set. An id of -1 marks a marker with no saved row, which
// the save turns into an INSERT.
MarkerRecord marker(qint64 id, double lat, double lon, QStringList fields = {}, QVariantList values = {})
{
    MarkerRecord m;
    m.id = id;
    m.lat = lat;
    m.lon = lon;
    m.fields = fields;
    m.values = values;
    return m;
}

// Besides the changed markers, the list holds an unsaved marker that was deleted and a saved
// marker with no flags. Neither of these produces a statement.
TEST(MapSql, ChildMarkerStatementsInBothDialects)
{
    MarkerRecord moved = marker(7, 50.1, 30.2);
    moved.posChanged = true;
    MarkerRecord edited = marker(8, 1, 2, {"note", "rank"}, {QStringLiteral("it's"), QVariant()});
    edited.dataChanged = true;
    MarkerRecord both = marker(9, 12.34567891, 98.7654321, {"note"}, {QStringLiteral("x")});
    both.posChanged = both.dataChanged = true;
    MarkerRecord gone = marker(10, 0, 0);
    gone.deleted = true;
    MarkerRecord unsavedGone = marker(-1, 5, 5);
    unsavedGone.deleted = true;
    // The expected order is: every INSERT in list order, then one DELETE for all saved deleted
    // ids, then UPDATEs in list order. A record with both flags, such as id 9, gets two UPDATEs,
    // position first.
    const QList<MarkerRecord> markers{marker(-1, 50.4501, 30.5234, {"note"}, {QStringLiteral("new")}),
                                      moved,
                                      edited,
                                      gone,
                                      marker(-1, 1, 2),
                                      unsavedGone,
                                      both,
                                      marker(11, 3, 4)};
    const struct {
        const SqlDialect &d;
        QStringList expected;
    } cases[] = {
        {SqliteDialect(),
         {R"(INSERT INTO "points" ("lat","lon","id_shops","note") VALUES (50.4501,30.5234,3,'new'))",
          R"(INSERT INTO "points" ("lat","lon","id_shops") VALUES (1,2,3))",
          R"(DELETE FROM "points" WHERE "id_shops"=3 AND id IN (10))",
          R"(UPDATE "points" SET "lat"=50.1,"lon"=30.2 WHERE id=7)",
          R"(UPDATE "points" SET "note"='it''s',"rank"=NULL WHERE id=8)",
          R"(UPDATE "points" SET "lat"=12.345679,"lon"=98.765432 WHERE id=9)",
          R"(UPDATE "points" SET "note"='x' WHERE id=9)"}},
        {MysqlDialect(),
         {"INSERT INTO `points` (`lat`,`lon`,`id_shops`,`note`) VALUES (50.4501,30.5234,3,'new')",
          "INSERT INTO `points` (`lat`,`lon`,`id_shops`) VALUES (1,2,3)",
          "DELETE FROM `points` WHERE `id_shops`=3 AND id IN (10)",
          "UPDATE `points` SET `lat`=50.1,`lon`=30.2 WHERE id=7",
          "UPDATE `points` SET `note`='it''s',`rank`=NULL WHERE id=8",
          "UPDATE `points` SET `lat`=12.345679,`lon`=98.765432 WHERE id=9",
          "UPDATE `points` SET `note`='x' WHERE id=9"}},
    };
    for (const auto &c : cases) {
        // The parent key and its value also limit the DELETE, so only rows of parent 3 can be
        // removed.
        EXPECT_EQ(MapSql::saveStatements(c.d, "points", "lat", "lon", "id_shops", 3, markers), c.expected)
            << c.d.name().toStdString();
    }
    // The select reads lat, lon and id first, then the fields in the order given. With no fields,
    // only those three columns remain.
    EXPECT_EQ(MapSql::selectChildren(SqliteDialect(), "points", "lat", "lon", {"note", "rank"}, "id_shops", 3),
              QStringLiteral(R"(SELECT "lat","lon",id,"note","rank" FROM "points" WHERE "id_shops"=3)"));
    EXPECT_EQ(MapSql::selectChildren(MysqlDialect(), "points", "lat", "lon", {}, "id_shops", 12),
              QStringLiteral("SELECT `lat`,`lon`,id FROM `points` WHERE `id_shops`=12"));
    // Nothing changed: nothing to run.
    EXPECT_TRUE(MapSql::saveStatements(SqliteDialect(), "points", "lat", "lon", "id_shops", 3,
                                       {marker(1, 1, 1), marker(2, 2, 2)})
                    .isEmpty());
}

TEST(MapGeo, PositionsDistancesAndTileAddresses)
{
    // The round trip through world pixels must return each point within 1e-9 degrees. The points
    // include the equator and a point near the antimeridian, and the zooms run from 0 to 17.
    for (int zoom : {0, 3, 10, 17})
        for (const auto &[lat, lon] : {std::pair{50.4501, 30.5234}, {-33.8688, 151.2093}, {0.0, 0.0}, {71.0, -179.5}}) {
            double la = 0, lo = 0;
            MapGeo::fromWorld(MapGeo::toWorld(lat, lon, zoom), zoom, &la, &lo);
            EXPECT_NEAR(la, lat, 1e-9) << zoom;
            EXPECT_NEAR(lo, lon, 1e-9) << zoom;
        }
    // The world's centre is the middle of tile space; the north-west corner is (0, 0).
    EXPECT_EQ(MapGeo::toWorld(0, 0, 1), QPointF(256, 256));
    // MaxLatitude is the northern edge of the projection, so it lands on row 0 at any zoom.
    EXPECT_NEAR(MapGeo::toWorld(MapGeo::MaxLatitude, -180, 2).y(), 0, 1e-3);
    // Kyiv to Lviv is about 468 km; a point to itself is 0.
    EXPECT_NEAR(MapGeo::distanceMeters(50.4501, 30.5234, 49.8397, 24.0297) / 1000, 468, 3);
    EXPECT_EQ(MapGeo::distanceMeters(10, 10, 10, 10), 0);
    // Half the equator: 20015 km divided by π gives a sphere radius of about 6371 km.
    EXPECT_NEAR(MapGeo::distanceMeters(0, 0, 0, 180) / 1000, 20015, 2);
    EXPECT_EQ(MapGeo::tileUrl("http://h/{z}/{x}/{y}.png", 3, 4, 1), QStringLiteral("http://h/3/4/1.png"));
    // {-y} counts rows from the south. At zoom 3 there are 8 rows, so row 1 becomes 8 − 1 − 1 = 6.
    EXPECT_EQ(MapGeo::tileUrl("http://h/{z}/{x}/{-y}.png", 3, 4, 1), QStringLiteral("http://h/3/4/6.png"));
}

} // namespace
