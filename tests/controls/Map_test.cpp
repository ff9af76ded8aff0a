// The map control without a database: tiles from a server on 127.0.0.1 (good, damaged and
// silent ones), from an MBTiles file and from the disk cache; the graticule and its note when
// no tiles are set; the context menu; markers, info windows and their templates; geocoding;
// GPX routes and POI files; forms.xml keys.
#include "app/EventRouters.h"
#include "controls/MapGeo.h"
#include "controls/TAForm.h"
#include "controls/TdbMap.h"
#include "core/ScriptSeam.h"
#include "loader/FormsLoader.h"
#include "settings/Lang.h"
#include "support/ScriptedDialogs.h"
#include "support/TestProject.h"
#include "support/TinyHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// Encodes a solid 256×256 image, the size of one tile, as PNG. The colour read at any pixel of a
// decoded tile is therefore known.
QByteArray png(QColor color)
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

class MapControl : public ::testing::Test {
protected:
    // Player state is reset before and after each test so that one test leaves nothing behind for
    // the next. ScriptedDialogs answers the message and input boxes without user input. A size of
    // 512×384 puts the widget centre at (256, 192).
    void SetUp() override
    {
        ResetPlayerState();
        dialogs = ScriptedDialogs::install();
        map = std::make_unique<TdbMap>();
        map->resize(512, 384);
    }
    void TearDown() override
    {
        map.reset();
        ResetPlayerState();
    }
    // The colour in the middle of the tile (z, x, y) as the map draws it, with the view
    // centred on that tile.
    QColor drawnTile(int z, int x, int y)
    {
        map->setZoom(z);
        double lat, lon;
        // The tile's centre in world pixels is ((x + 0.5)·256, (y + 0.5)·256). For tile (3, 4) at
        // zoom 5 this is (896, 1152). Panning to that point puts it under the widget centre, which
        // is where the pixel is read.
        MapGeo::fromWorld(QPointF((x + 0.5) * 256, (y + 0.5) * 256), z, &lat, &lon);
        map->MapPanTo(lat, lon);
        return map->grab().toImage().pixelColor(256, 192);
    }

    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<TdbMap> map;
    // Each test gets a fresh temporary folder for the disk cache and for MBTiles files.
    QTemporaryDir dir;
};

TEST_F(MapControl, ServerTilesLoadWhileBadAndSilentOnesTurnGreyAndTheWindowKeepsRunning)
{
    const QByteArray good = png(QColor(10, 120, 200));
    // Each zoom level gets its own kind of answer: 5 gives a real PNG, 6 a body that cannot be
    // decoded, 7 a 404, and 8 nothing at all. Zoom 8 therefore fails only through the 400 ms
    // timeout.
    TinyHttpServer server([&](const QByteArray &target) {
        HttpAnswer a;
        if (target.startsWith("/tiles/5/"))
            a.body = good;
        else if (target.startsWith("/tiles/6/"))
            a.body = "<html>this is no picture</html>";
        else if (target.startsWith("/tiles/7/"))
            a.status = 404;
        else
            a.silent = true; // zoom 8: a server that never answers
        return a;
    });
    ASSERT_TRUE(server.listening());
    MapTileConfig config;
    config.urlTemplate = server.base() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    config.cacheFolder = dir.path() + QStringLiteral("/cache");
    config.timeoutMs = 400;
    map->setTileConfig(config);
    MapTileLoader *loader = map->tileLoader();
    QImage img;
    // The first request for any tile returns Pending at once and does not wait for the server.
    EXPECT_EQ(loader->tile(5, 3, 4, &img), MapTileLoader::State::Pending);
    EXPECT_EQ(loader->tile(6, 3, 4, &img), MapTileLoader::State::Pending);
    EXPECT_EQ(loader->tile(7, 3, 4, &img), MapTileLoader::State::Pending);
    EXPECT_EQ(loader->tile(8, 3, 4, &img), MapTileLoader::State::Pending);

    // The event loop keeps running while the tiles are on their way.
    int ticks = 0;
    // The timer counts ticks during the wait. A tick count above zero shows that the event loop
    // was served while the downloads ran.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    ASSERT_TRUE(WaitUntil([&] { return loader->pending() == 0; }));
    EXPECT_GT(ticks, 0);

    EXPECT_EQ(loader->tile(5, 3, 4, &img), MapTileLoader::State::Ready);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10, 120, 200));
    // Undecodable data, an HTTP error and a timeout all end in the same Failed state.
    for (int z : {6, 7, 8})
        EXPECT_EQ(loader->tile(z, 3, 4, &img), MapTileLoader::State::Failed) << z;
    // Drawn: the picture, and grey where a tile failed.
    EXPECT_EQ(drawnTile(5, 3, 4), QColor(10, 120, 200));
    // A failed tile is drawn in a neutral grey, so the red, green and blue channels are equal.
    const QColor grey = drawnTile(8, 3, 4);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    // The hint about setting up tiles appears only when there is no tile source, and here one is
    // set even though some tiles failed.
    EXPECT_FALSE(map->showsTileHint());

    // The good tile went to the disk cache: a new loader on the same source has it at once,
    // without asking the server.
    map->setTileConfig(config);
    EXPECT_EQ(map->tileLoader()->tile(5, 3, 4, &img), MapTileLoader::State::Ready);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10, 120, 200));
}

TEST_F(MapControl, TheDiskCacheStaysWithinItsLimit)
{
    const QByteArray tile = png(Qt::darkGreen);
    TinyHttpServer server([&](const QByteArray &) { return HttpAnswer{200, tile}; });
    MapTileConfig config;
    config.urlTemplate = server.base() + QStringLiteral("/{z}/{x}/{y}");
    config.cacheFolder = dir.path() + QStringLiteral("/cache");
    // The limit holds three tiles plus 10 bytes, while eight tiles are fetched, so the cache must
    // drop files. The files left on disk must fit the limit, and cacheBytes must match their real
    // total.
    config.cacheLimit = tile.size() * 3 + 10; // room for three tiles
    map->setTileConfig(config);
    MapTileLoader *loader = map->tileLoader();
    QImage img;
    for (int x = 0; x < 8; ++x)
        loader->tile(3, x, 2, &img);
    ASSERT_TRUE(WaitUntil([&] { return loader->pending() == 0; }));
    qint64 onDisk = 0;
    int files = 0;
    // The loop counts files and adds up their sizes across all subfolders of the cache.
    for (QDirIterator it(config.cacheFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files)
        onDisk += it.nextFileInfo().size();
    EXPECT_LE(onDisk, config.cacheLimit);
    EXPECT_GE(files, 1);
    EXPECT_EQ(loader->cacheBytes(), onDisk);
    // Files evicted from the disk cache are still served from memory, so all eight tiles are
    // Ready.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(loader->tile(3, x, 2, &img), MapTileLoader::State::Ready) << x; // still in memory
}

// MBTiles numbers tile_row from the south. The row from the north is therefore 2^z − 1 − tile_row:
// at zoom 4 that gives 16 − 1 − 10 = 5 and 16 − 1 − 11 = 4.
TEST_F(MapControl, MbtilesFileGivesItsTilesRowsCountedFromTheSouth)
{
    const QString path = dir.path() + QStringLiteral("/area.mbtiles");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Only the tiles table is filled. The metadata table is created empty.
    sqlite3_exec(db,
                 "CREATE TABLE metadata (name TEXT, value TEXT);"
                 "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?,?,?,?)", -1, &st, nullptr);
    const QByteArray red = png(Qt::red), damaged = "not a picture";
    const struct {
        int z, x, tmsRow;
        const QByteArray &data;
    } rows[] = {{4, 9, 10, red}, {4, 9, 11, damaged}};
    for (const auto &r : rows) {
        sqlite3_bind_int(st, 1, r.z);
        sqlite3_bind_int(st, 2, r.x);
        sqlite3_bind_int(st, 3, r.tmsRow);
        // SQLITE_TRANSIENT makes SQLite copy the blob before the step.
        sqlite3_bind_blob(st, 4, r.data.constData(), int(r.data.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    MapTileConfig config;
    config.mbtiles = path;
    map->setTileConfig(config);
    QImage img;
    // Row 10 from the south at zoom 4 is row 5 from the north.
    EXPECT_EQ(map->tileLoader()->tile(4, 9, 5, &img), MapTileLoader::State::Ready);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(map->tileLoader()->tile(4, 9, 4, &img), MapTileLoader::State::Failed); // damaged
    // Column 2, row 2 has no row in the table, which gives Failed, the same as a damaged tile.
    EXPECT_EQ(map->tileLoader()->tile(4, 2, 2, &img), MapTileLoader::State::Failed); // missing
    EXPECT_EQ(drawnTile(4, 9, 5), QColor(Qt::red));

    // A file that is not there, or no database: grey tiles, no crash.
    for (const QString &bad : {dir.path() + QStringLiteral("/none.mbtiles"), dir.path()}) {
        config.mbtiles = bad;
        map->setTileConfig(config);
        EXPECT_EQ(map->tileLoader()->tile(4, 9, 5, &img), MapTileLoader::State::Failed);
        map->grab();
    }
}

TEST_F(MapControl, WithoutATileSourceTheMapDrawsAGraticuleAndSaysHowToSetOne)
{
    map->setTileConfig(MapTileConfig());
    EXPECT_TRUE(map->showsTileHint());
    const QImage shot = map->ScreenShot();
    EXPECT_EQ(shot.size(), QSize(512, 384));
    // Scanning the pixels of row 100 for the graticule's line colour shows that the grid was
    // drawn.
    int grid = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, 100) == QColor(200, 200, 196))
            ++grid;
    EXPECT_GT(grid, 0);
    // Markers are drawn on the graticule.
    map->setZoom(12);
    map->MapPanTo(50, 30);
    // AddMarker takes the longitude before the latitude, so (30, 50) here is the point the view
    // was panned to.
    map->AddMarker(-1, QString(), 30, 50);
    // The pin is drawn above its anchor, so a point 20 px above the widget centre hits marker 0.
    // markerAt returns -1 on a miss.
    EXPECT_EQ(map->markerAt(QPointF(256, 192 - 20)), 0);
    // The pixel 15 px above the anchor differs from the empty-graticule shot because the pin
    // covers it.
    EXPECT_NE(map->grab().toImage().pixelColor(256, 192 - 15), shot.pixelColor(256, 192 - 15));
}

TEST_F(MapControl, ContextMenuOffersSettingOnTheMapAndDeletingOnAMarker)
{
    map->setTileConfig(MapTileConfig());
    map->setZoom(10);
    map->MapPanTo(50, 30);
    const QPointF empty(100, 100);
    // On an empty spot the two Set actions show and Delete stays hidden.
    map->prepareMenu(empty, false);
    EXPECT_TRUE(map->setMarkerAction()->isVisible());
    EXPECT_TRUE(map->setMarkerAtAddressAction()->isVisible());
    EXPECT_FALSE(map->deleteMarkerAction()->isVisible());
    EXPECT_EQ(map->setMarkerAction()->text(), Lang().Set_marker);
    EXPECT_EQ(map->setMarkerAtAddressAction()->text(), Lang().Set_marker_at_address);
    EXPECT_EQ(map->deleteMarkerAction()->text(), Lang().Delete_marker);

    // Set marker: at the clicked place; without ManyMarkers it replaces the marker there was.
    map->setMarkerAction()->trigger();
    ASSERT_EQ(map->MarkerCount(), 1);
    const QPointF placed = map->toScreen(map->markers()[0].lat, map->markers()[0].lon);
    EXPECT_NEAR(placed.x(), 100, 0.5);
    EXPECT_NEAR(placed.y(), 100, 0.5);
    EXPECT_EQ(map->markers()[0].dbID, -1);
    map->prepareMenu(QPointF(300, 300), false);
    map->setMarkerAction()->trigger();
    EXPECT_EQ(map->MarkerCount(), 1);
    map->ManyMarkers = true;
    map->prepareMenu(QPointF(400, 100), false);
    map->setMarkerAction()->trigger();
    EXPECT_EQ(map->MarkerCount(), 2);

    // On a marker only Delete marker shows; an unsaved marker goes at once, a saved one of
    // ManyMarkers is hidden until the save deletes its record.
    map->prepareMenu(QPointF(400, 100 - 20), false);
    EXPECT_FALSE(map->setMarkerAction()->isVisible());
    EXPECT_FALSE(map->setMarkerAtAddressAction()->isVisible());
    EXPECT_TRUE(map->deleteMarkerAction()->isVisible());
    map->deleteMarkerAction()->trigger();
    EXPECT_EQ(map->MarkerCount(), 1);
    // Giving the remaining marker record id 5 makes it count as saved. Deleting it then hides it
    // and sets its data to "delete", but it stays in the list, and hit testing no longer finds it.
    map->marker(0).dbID = 5;
    const QPointF saved = map->toScreen(map->markers()[0].lat, map->markers()[0].lon);
    map->prepareMenu(saved - QPointF(0, 20), false);
    map->deleteMarkerAction()->trigger();
    ASSERT_EQ(map->MarkerCount(), 1);
    EXPECT_FALSE(map->markers()[0].visible);
    EXPECT_EQ(map->markers()[0].data, QStringLiteral("delete"));
    EXPECT_EQ(map->markerAt(saved - QPointF(0, 20)), -1);

    // DisableMenu: a right click prepares nothing.
    map->DisableMenu = true;
    // Hiding the action first means a visible action afterwards could only come from prepareMenu,
    // which DisableMenu must stop.
    map->setMarkerAction()->setVisible(false);
    map->prepareMenu(empty, false);
    EXPECT_FALSE(map->setMarkerAction()->isVisible());
}

TEST_F(MapControl, InfoWindowTemplateShowsFieldsPositionAndIdAsText)
{
    map->dbFieldLatitude = QStringLiteral("lat");
    map->dbFieldLongitude = QStringLiteral("lon");
    // {NAME} finds the field "name" regardless of case. {id} gives the marker's record id, and
    // {lat} uses the latitude field name. A placeholder that matches nothing, such as {missing},
    // is left as written.
    map->MarkerInfoHTML = QStringLiteral("<b>{NAME}</b> #{id} {note}|{lat}|{missing}");
    const int i = map->AddMarker(17, QString(), 30.5, 50.25);
    MapMarker &m = map->marker(i);
    m.fields = QStringList{"name", "note"};
    m.values = QVariantList{QStringLiteral("<i>Tom & Jerry</i>\r\n"), QVariant()};
    const QString html = map->markerInfoHtml(i);
    // The value is HTML-escaped and its trailing CR LF is dropped. The null "note" becomes empty
    // text. The latitude is written with the current locale using up to 10 significant digits.
    EXPECT_EQ(html,
              QStringLiteral("<b>&lt;i&gt;Tom &amp; Jerry&lt;/i&gt;</b> #17 |") + QLocale().toString(50.25, 'g', 10)
                  + QStringLiteral("|{missing}"));
    // The text after '#' starts with -1, the id of an unsaved marker.
    EXPECT_EQ(map->markerInfoHtml(map->AddMarker(-1, QString(), 1, 1)).section(QLatin1Char('#'), 1, 1).left(2),
              QStringLiteral("-1"));
    EXPECT_TRUE(map->OpenMarkerInfoWindowHtml(i, html));
    EXPECT_EQ(map->infoWindowHtml(i), html);
    EXPECT_TRUE(map->CloseMarkerInfoWindowHtml(i));
    EXPECT_TRUE(map->infoWindowHtml(i).isEmpty());
    // Index 99 is not a marker, so opening fails and returns false.
    EXPECT_FALSE(map->OpenMarkerInfoWindowHtml(99, html));
}

TEST_F(MapControl, SetMarkerAtAddressAsksTheGeocoderWithTheAddressEncoded)
{
    TinyHttpServer server([&](const QByteArray &target) {
        // Answers are chosen by the query text: "nowhere" gets an empty array, "broken" gets
        // invalid JSON, "slow" gets no answer, and anything else gets one result whose lat and lon
        // are strings.
        HttpAnswer a;
        a.contentType = "application/json";
        if (target.contains("nowhere"))
            a.body = "[]";
        else if (target.contains("broken"))
            a.body = "{not json";
        else if (target.contains("slow"))
            a.silent = true;
        else
            a.body = R"([{"lat":"49.8397","lon":"24.0297","display_name":"x"}])";
        return a;
    });
    MapTileConfig config;
    config.geocoder = server.base() + QStringLiteral("/search?countrycodes=ua");
    config.timeoutMs = 400;
    map->setTileConfig(config);

    // The address contains spaces, &, #, +, = and ? as well as non-ASCII letters. Each of these
    // would split or cut the query unless percent-encoded, and decoding the parameter must give
    // the address back exactly.
    const QString address = QStringLiteral("Rynok Sq. 1 & 2, #3 +Львів=?");
    dialogs->inputs.push_back(address);
    map->prepareMenu(QPointF(10, 10), false);
    map->setMarkerAtAddressAction()->trigger();
    // The marker is added only after the answer arrives, and the view also moves to the found
    // point.
    ASSERT_TRUE(WaitUntil([&] { return map->MarkerCount() == 1; }));
    EXPECT_NEAR(map->markers()[0].lat, 49.8397, 1e-9);
    EXPECT_NEAR(map->markers()[0].lon, 24.0297, 1e-9);
    EXPECT_NEAR(map->centerLatitude(), 49.8397, 1e-6);
    ASSERT_EQ(server.requests.size(), 1);
    const QUrlQuery query(QUrl(QString::fromLatin1(server.requests[0])));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), address);
    // The request keeps the query parameter from the geocoder setting and adds the q and format
    // parameters.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("countrycodes")), QStringLiteral("ua"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));

    // Not found, an answer that is no JSON, and a server that never answers: the message,
    // no marker.
    for (const char *text : {"nowhere", "broken", "slow"}) {
        const qsizetype before = dialogs->shown.size();
        bool finished = false, found = true;
        map->geocode(QString::fromLatin1(text), [&](bool ok) {
            finished = true;
            found = ok;
        });
        ASSERT_TRUE(WaitUntil([&] { return finished; })) << text;
        EXPECT_FALSE(found) << text;
        ASSERT_EQ(dialogs->shown.size(), before + 1) << text;
        EXPECT_EQ(dialogs->shown.last().text, QStringLiteral("Problem with the geocoding of the address.")) << text;
        EXPECT_EQ(map->MarkerCount(), 1) << text;
    }
    // An empty answer to the input box asks nothing.
    dialogs->inputs.push_back(QString());
    map->setMarkerAtAddressAction()->trigger();
    // The count is the one address search plus the three failures. The empty input added no
    // request.
    EXPECT_EQ(server.requests.size(), 4);
}

TEST_F(MapControl, GpxRoutesAndPoiFilesLoadAndBadOnesAreRefusedWithAMessage)
{
    TestProject project;
    project.write(QStringLiteral("walk.gpx"),
                  "<?xml version='1.0'?><gpx version='1.1'><wpt lat='50.1' lon='30.1'><name>Start</name></wpt>"
                  "<trk><name>Morning walk</name><trkseg><trkpt lat='50.0' lon='30.0'/><trkpt lat='50.2' "
                  "lon='30.3'/>"
                  "<trkpt lat='50.4' lon='30.1'/></trkseg></trk></gpx>");
    // The colour integer is read with red in its lowest byte, so 0xFF0000 becomes blue. The call
    // returns the track's name, its three points form one path, and the waypoint becomes a marker
    // titled Start.
    EXPECT_EQ(map->LoadGPSRoute(project.path() + QStringLiteral("walk.gpx"), 0xFF0000, 3, true),
              QStringLiteral("Morning walk"));
    ASSERT_EQ(map->paths().size(), 1);
    EXPECT_EQ(map->paths()[0].points.size(), 3);
    EXPECT_EQ(map->paths()[0].color, QColor(Qt::blue));
    ASSERT_EQ(map->MarkerCount(), 1);
    EXPECT_EQ(map->markers()[0].title, QStringLiteral("Start"));
    // Centring on the route's extent, latitudes 50.0 to 50.4, puts the centre near 50.2.
    EXPECT_NEAR(map->centerLatitude(), 50.2, 0.05); // zoomed to the route

    project.write(QStringLiteral("bad.gpx"), "<gpx><trk><trkseg><trkpt lat='1' lon='2'>");
    // The cases are cut-off XML, a missing file, and an empty name that leaves only the project
    // folder. Each returns an empty name, shows one message and adds no path.
    for (const QString &name : {QStringLiteral("bad.gpx"), QStringLiteral("none.gpx"), QString()}) {
        const qsizetype before = dialogs->shown.size();
        EXPECT_TRUE(map->LoadGPSRoute(project.path() + name, 255, 2, false).isEmpty()) << name.toStdString();
        EXPECT_EQ(dialogs->shown.size(), before + 1) << name.toStdString();
    }
    EXPECT_EQ(map->paths().size(), 1);

    map->ClearMarkers();
    // The title contains quotes and a comma, so it must be quoted in the CSV and read back intact.
    map->AddMarker(-1, QStringLiteral("Shop \"North\", main"), 30.123456789, 50.5);
    map->AddMarker(3, QString(), -0.1, 51.5);
    const QString poi = project.path() + QStringLiteral("shops.csv");
    ASSERT_TRUE(map->SaveMarkersToPoi(poi));
    map->ClearMarkers();
    // A line with no coordinates and a blank line are added to the file. Loading skips both and
    // still yields exactly two markers.
    project.write(QStringLiteral("shops.csv"), project.read(QStringLiteral("shops.csv")) + "not,a point\n\n");
    ASSERT_TRUE(map->LoadMarkersFromPoi(poi));
    ASSERT_EQ(map->MarkerCount(), 2);
    EXPECT_EQ(map->markers()[0].title, QStringLiteral("Shop \"North\", main"));
    // The longitude comes back rounded to six places.
    EXPECT_NEAR(map->markers()[0].lon, 30.123457, 1e-9);
    EXPECT_NEAR(map->markers()[1].lat, 51.5, 1e-9);
    EXPECT_FALSE(map->LoadMarkersFromPoi(project.path() + QStringLiteral("none.csv")));
}

TEST_F(MapControl, WheelKeysAndDraggingMoveTheViewAndTheMarkers)
{
    map->setTileConfig(MapTileConfig());
    map->setZoom(10);
    map->MapPanTo(50, 30);
    // An angle delta of 120 is one wheel notch forward, which zooms in by one level.
    QWheelEvent wheel(QPointF(256, 192), map->mapToGlobal(QPointF(256, 192)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map.get(), &wheel);
    EXPECT_EQ(map->zoom(), 11);
    map->ScrollWheel = false;
    // With ScrollWheel off, the same wheel event leaves the zoom at 11.
    QCoreApplication::sendEvent(map.get(), &wheel);
    EXPECT_EQ(map->zoom(), 11);
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &minus);
    EXPECT_EQ(map->zoom(), 10);
    const double lon = map->centerLongitude();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &right);
    EXPECT_GT(map->centerLongitude(), lon);

    // A draggable marker follows the mouse and is marked as moved.
    map->MarkersDraggable = true;
    map->MapPanTo(50, 30);
    // The marker sits at the widget centre (256, 192). Pressing at (256, 180) hits its pin, which
    // starts a marker drag instead of a map pan.
    const int i = map->AddMarker(4, QString(), 30, 50);
    int dragEnds = 0;
    // MapEvent carries the event's key name. Only the end of the drag is counted, and it must come
    // once for the whole press-move-release sequence.
    QObject::connect(map.get(), &TdbMap::MapEvent, [&](const char *p, const QVariantList &) {
        if (QByteArray(p) == "dbOnMarkerDragEnd")
            ++dragEnds;
    });
    auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, map->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(map.get(), &e);
    };
    mouse(QEvent::MouseButtonPress, QPointF(256, 180), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(280, 180), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(306, 180), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(306, 180), Qt::NoButton);
    EXPECT_TRUE(map->markers()[i].posChanged);
    EXPECT_GT(map->markers()[i].lon, 30);
    EXPECT_EQ(dragEnds, 1);
    EXPECT_NEAR(map->centerLongitude(), 30, 1e-9); // the map itself stayed
}

TEST_F(MapControl, FormsXmlKeysOfTheMap)
{
    TestProject project;
    // mapA sets most keys. mapB checks what happens with a comma decimal and with names that are
    // not known values.
    project.write(QStringLiteral("forms.xml"),
                  "<main><frmMain Caption='M' Width='600' Height='400'>"
                  "<TdbMap Name='mapA' Left='0' Top='0' Width='300' Height='200' dbTable='shops' "
                  "dbFieldLatitude='lat' dbFieldLongitude='lon' DefaultLatitude='48.5' DefaultLongitude='35.25' "
                  "ZoomMap='7' MarkersDraggable='True' DisableMenu='True' MapType='mtHybrid' Language='lnUkrainian' "
                  "FormMarker='frmPoint' MarkerInfoHTML='a&#10;b' dbOnMapClick='MapClicked'/>"
                  "<TdbMap Name='mapB' Left='0' Top='200' Width='300' Height='200' DefaultLatitude='48,5' "
                  "DefaultLongitude='35.25' MapType='satellite' Language='Ukrainian'/>"
                  "</frmMain></main>");
    TAForm main;
    QString error;
    ASSERT_TRUE(LoadForms(&main, project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
    auto *a = main.findChild<TdbMap *>(QStringLiteral("mapA"));
    auto *b = main.findChild<TdbMap *>(QStringLiteral("mapB"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->dbTable, QStringLiteral("shops"));
    EXPECT_NEAR(a->centerLatitude(), 48.5, 1e-6);
    EXPECT_NEAR(a->centerLongitude(), 35.25, 1e-6);
    EXPECT_EQ(a->zoom(), 7);
    EXPECT_TRUE(a->MarkersDraggable);
    EXPECT_TRUE(a->DisableMenu);
    // Named values such as mtHybrid and lnUkrainian are read into the integers that the assertions
    // give.
    EXPECT_EQ(a->MapType, 2);
    EXPECT_EQ(a->Language, 50);
    EXPECT_EQ(a->FormMarker, QStringLiteral("frmPoint"));
    // The encoded newline in the attribute is stored as CR LF.
    EXPECT_EQ(a->MarkerInfoHTML, QStringLiteral("a\r\nb"));
    // An event key is kept as a dynamic property holding the procedure's name.
    EXPECT_EQ(a->property("dbOnMapClick").toString(), QStringLiteral("MapClicked"));
    // DisableDoubleClickZoom is expected to be true even though forms.xml gives no key of that
    // name.
    EXPECT_TRUE(a->DisableDoubleClickZoom);
    // A comma in one coordinate keeps the default centre; unknown names give the first value.
    EXPECT_NEAR(b->centerLatitude(), TdbMap().centerLatitude(), 1e-9);
    EXPECT_EQ(b->MapType, 0);
    EXPECT_EQ(b->Language, 0);
    // mapB gives no ZoomMap, so its zoom is 10.
    EXPECT_EQ(b->zoom(), 10);
}

} // namespace

namespace {

// Records the procedures the map's events call.
class RecordingScript : public ScriptSeam {
public:
    // Records each call in order, keeps the last arguments for each procedure name and returns an
    // empty QVariant.
    QVariant CallFunction(const QString &name, const QVariantList &args) override
    {
        calls << name;
        lastArgs[name] = args;
        return QVariant();
    }
    QStringList calls;
    QHash<QString, QVariantList> lastArgs;
};

TEST_F(MapControl, MapEventsCallTheProceduresTheirKeysName)
{
    TestProject project;
    project.write(QStringLiteral("forms.xml"),
                  "<main><frmMain Caption='M' Width='600' Height='400'>"
                  "<TdbMap Name='map' Left='0' Top='0' Width='400' Height='300' MarkersDraggable='True' "
                  "dbOnMapClick='MapClicked' dbOnMarkerClick='MarkerClicked' dbOnMarkerDragEnd='MarkerMoved' "
                  "dbOnMapZoomChange='Zoomed'/>"
                  "</frmMain></main>");
    TAForm main;
    QString error;
    ASSERT_TRUE(LoadForms(&main, project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
    auto host = std::make_unique<RecordingScript>();
    RecordingScript *script = host.get();
    // The script host takes ownership of the recorder, and the raw pointer is kept only to read
    // the calls. AttachRouters links the form's map events to the procedures named in its keys.
    InstallScriptHost(std::move(host));
    AttachRouters(&main);
    auto *m = main.findChild<TdbMap *>(QStringLiteral("map"));
    ASSERT_TRUE(m);
    m->setTileConfig(MapTileConfig());
    m->MapPanTo(50, 30);
    const int marker = m->AddMarker(12, QStringLiteral("Shop"), 30, 50);
    auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, m->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m, &e);
    };
    // A click at (50, 60) is far from the marker at the centre (200, 150), so it counts as a map
    // click.
    mouse(QEvent::MouseButtonPress, QPointF(50, 60), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(50, 60), Qt::LeftButton, Qt::NoButton);
    const QVariantList click = script->lastArgs.value(QStringLiteral("MapClicked"));
    // The eight arguments are: the map, the latitude and longitude of the point, the widget x and
    // y, and three flags. For this left click the flags are true, false, false.
    ASSERT_EQ(click.size(), 8);
    EXPECT_EQ(click[0].value<QObject *>(), m);
    double lat, lon;
    m->fromScreen(QPointF(50, 60), &lat, &lon);
    EXPECT_DOUBLE_EQ(click[1].toDouble(), lat);
    EXPECT_DOUBLE_EQ(click[2].toDouble(), lon);
    EXPECT_EQ(click[3].toInt(), 50);
    EXPECT_EQ(click[4].toInt(), 60);
    EXPECT_EQ((QList<bool>{click[5].toBool(), click[6].toBool(), click[7].toBool()}),
              (QList<bool>{true, false, false}));

    // The pin is hit 20 px above the marker's anchor. The procedure receives the title and the
    // marker's index.
    const QPointF pin = m->toScreen(50, 30) - QPointF(0, 20);
    mouse(QEvent::MouseButtonPress, pin, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pin, Qt::LeftButton, Qt::NoButton);
    const QVariantList markerClick = script->lastArgs.value(QStringLiteral("MarkerClicked"));
    ASSERT_EQ(markerClick.size(), 8);
    EXPECT_EQ(markerClick[1].toString(), QStringLiteral("Shop"));
    EXPECT_EQ(markerClick[2].toInt(), marker);

    // Moving a marker from code also calls the drag-end procedure, and its fourth argument is the
    // new latitude.
    m->moveMarker(marker, 50.5, 30.5);
    EXPECT_EQ(script->lastArgs.value(QStringLiteral("MarkerMoved")).value(3).toDouble(), 50.5);
    m->setZoom(12);
    EXPECT_EQ(script->lastArgs.value(QStringLiteral("Zoomed")), (QVariantList{QVariant::fromValue<QObject *>(m), 12}));
    // Events without a procedure call nothing.
    EXPECT_EQ(script->calls, (QStringList{"MapClicked", "MarkerClicked", "MarkerMoved", "Zoomed"}));
    // Removes the recorder as script host so that later tests start without it.
    InstallScriptHost(nullptr);
}

} // namespace
