// The map's objects as scripts use them: markers added, read, moved and relabelled through
// Map.Markers and seen on the map; polylines and polygons built from paths and drawn once
// created; boxes, zoom and options; photos placed by their Exif position; objects whose item
// or map is gone; and the geocoders against a JSON server of the test.
#include "app/TfrmMainVorn.h"
#include "controls/TdbMap.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "support/NetTestServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>
#include <gtest/gtest.h>

using orvanta::script::Value;

namespace {

const QByteArray Forms = "<main><frmMain Caption='Main' Width='500' Height='400' ScriptEnabled='True'>"
                         "<TdbMap Name='mapA' Left='0' Top='0' Width='400' Height='300'/>"
                         "</frmMain></main>";

const char *Script = R"(
var
  Kept: TMarker;
  KeptLine: TPolylineItem;
  KeptPoint: TPathItem;
  KeptBounds: TBounds;

function Place(Lat, Lon: Double): string;
begin
  Result := IntToStr(Round(Lat * 1000)) + '/' + IntToStr(Round(Lon * 1000));
end;

function AddAndRead: string;
var
  M: TMarker;
  i: Integer;
begin
  mapA.Markers.Add(50.1, 30.1).Title := 'First';
  M := mapA.Markers.Add(50.2, 30.2);
  M.Title := 'Second';
  M.Draggable := True;
  M.Data := 'extra';
  M.MapLabel.Text := 'Shop';
  M.MapLabel.OffsetLeft := 5;
  M.MapLabel.OffsetTop := -20;
  mapA.Markers[0].Latitude := 49.5;
  mapA.Markers.Items[0].Visible := False;
  Result := IntToStr(mapA.Markers.Count);
  for i := 0 to mapA.Markers.Count - 1 do
    Result := Result + ';' + mapA.Markers[i].Title + '@' + Place(mapA.Markers[i].Latitude, mapA.Markers[i].Longitude);
  Result := Result + ';label=' + M.MapLabel.Text + IntToStr(M.MapLabel.OffsetLeft) + IntToStr(M.MapLabel.OffsetTop);
end;

// The object follows its marker when the list changes around it.
function Reorder: string;
var
  A, B: TMarker;
begin
  A := mapA.Markers[0];
  B := mapA.Markers[1];
  B.Index := 0;
  Result := mapA.Markers[0].Title + IntToStr(B.Index) + IntToStr(A.Index);
  mapA.Markers.Delete(0);
  Result := Result + ';' + IntToStr(mapA.Markers.Count) + A.Title + IntToStr(A.Index);
  Kept := B;
end;

procedure KeepFirst;
begin
  Kept := mapA.Markers[0];
end;

function ReadKept: string;
begin
  Result := Kept.Title;
end;

function ItemBeyondTheEnd: string;
begin
  Result := mapA.Markers[5].Title;
end;

function BuildLine: string;
begin
  KeptLine := mapA.Polylines.Add;
  KeptLine.Polyline.Path.Add(49.9, 29.9);
  KeptPoint := KeptLine.Polyline.Path.Add(50.1, 30.1);
  KeptLine.Polyline.Color := clBlue;
  KeptLine.Polyline.Width := 7;
  Result := IntToStr(mapA.Polylines.Count) + ',' + IntToStr(KeptLine.Polyline.Path.Count);
end;

function CreateLine: Boolean;
begin
  Result := mapA.CreateMapPolyline(KeptLine.Polyline);
end;

function BuildArea: string;
var
  G: TPolygonItem;
begin
  G := mapA.Polygons.Add;
  G.Polygon.Path.Add(49.95, 30.2);
  G.Polygon.Path.Add(49.95, 30.3);
  G.Polygon.Path.Add(50.05, 30.3);
  G.Polygon.Path.Add(50.05, 30.2);
  G.Polygon.BackgroundColor := clLime;
  G.Polygon.BackgroundOpacity := 100;
  G.Polygon.BorderColor := clRed;
  G.Polygon.BorderWidth := 3;
  if mapA.CreateMapPolygon(G.Polygon) then
    Result := 'created';
  Result := Result + ',' + IntToStr(mapA.Polylines.Count) + ',' + IntToStr(mapA.Polygons.Count) + ','
    + IntToStr(G.Index) + ',' + IntToStr(mapA.Polygons[0].Polygon.Path.Count) + ','
    + IntToStr(G.Polygon.BorderColor) + ',' + IntToStr(G.Polygon.BackgroundOpacity);
end;

function EditAndDelete: string;
var
  G: TMapPolygon;
begin
  KeptPoint.Latitude := 50.2;
  G := mapA.Polygons[0].Polygon;
  mapA.Polylines.Delete(0);
  Result := IntToStr(mapA.Polylines.Count) + ',' + IntToStr(G.Path.Count) + ',' + Place(G.Path[2].Latitude, G.Path[2].Longitude);
end;

function UseDeletedLine: Integer;
begin
  Result := KeptLine.Polyline.Path.Count;
end;

function ZoomToBox: string;
var
  B: TBounds;
begin
  B := TBounds.Create;
  B.SouthWest.Latitude := 50.0;
  B.SouthWest.Longitude := 30.0;
  B.NorthEast.Latitude := 50.5;
  B.NorthEast.Longitude := 31.0;
  if mapA.MapZoomTo(B) then
    Result := 'zoomed';
  B.Free;
end;

function MarkerBox: string;
begin
  mapA.Markers.Clear;
  mapA.Markers.Add(10, 20);
  mapA.Markers.Add(-5, 40);
  mapA.Markers.Add(3, 25);
  KeptBounds := mapA.Markers.Bounds;
  Result := Place(KeptBounds.SouthWest.Latitude, KeptBounds.SouthWest.Longitude) + ' '
    + Place(KeptBounds.NorthEast.Latitude, KeptBounds.NorthEast.Longitude);
  KeptBounds.Free;
end;

function ZoomToFreedBox: Boolean;
begin
  Result := mapA.MapZoomTo(KeptBounds);
end;

function OptionsAndLocation: string;
var
  L: TLocation;
begin
  mapA.MapOptions.ZoomMap := 7;
  mapA.MapOptions.DefaultLatitude := 48.5;
  mapA.MapOptions.ShowTraffic := True;
  L := TLocation.Create;
  L.Latitude := 46.5;
  L.Longitude := 30.7;
  mapA.CurrentLocation := L;
  L.Free;
  Result := IntToStr(mapA.ZoomMap) + ',' + IntToStr(mapA.MapOptions.ZoomMap) + ','
    + Place(mapA.MapOptions.DefaultLatitude, 0) + ',' + BoolToStr(mapA.ShowTraffic, True) + ','
    + Place(mapA.CurrentLocation.Latitude, mapA.CurrentLocation.Longitude);
end;

function GeoImage(FileName: string): string;
var
  M: TMarker;
begin
  M := mapA.AddGeoImage(FileName, 'Photo', 16, 12);
  if M = nil then
    Result := 'nil'
  else
    Result := M.Title + '@' + Place(M.Latitude, M.Longitude) + ' ' + M.Icon;
end;

function Geocode(Address: string): string;
var
  G: TWebGMapsGeocoding;
  R: TGeocodingResult;
begin
  G := TWebGMapsGeocoding.Create(nil);
  try
    G.Address := Address;
    R := G.LaunchGeocoding;
    Result := IntToStr(Ord(R));
    if R = erOk then
      Result := Result + ' ' + Place(G.ResultLatitude, G.ResultLongitude) + ' ' + G.ResultAddress.Street + '|'
        + G.ResultAddress.StreetNumber + '|' + G.ResultAddress.City + '|' + G.ResultAddress.PostalCode + '|'
        + G.ResultAddress.Country + '|' + G.ResultAddress.CountryCode + '|' + G.ResultAddress.FormattedAddress;
  finally
    G.Free;
  end;
end;

function Reverse(Lat, Lon: Double): string;
var
  G: TWebGMapsReverseGeocoding;
  R: TGeocodingResult;
begin
  G := TWebGMapsReverseGeocoding.Create(nil);
  G.Latitude := Lat;
  G.Longitude := Lon;
  R := G.LaunchReverseGeocoding;
  Result := IntToStr(Ord(R));
  if R = erOk then
    Result := Result + ' ' + G.ResultAddress.City + '|' + G.ResultAddress.Region + '|' + G.ResultAddress.FormattedAddress;
  G.Free;
end;

begin
end.
)";

class MapClasses : public ScriptedProjectTest {
protected:
    void SetUp() override
    {
        openProject(Forms, Script);
        if (HasFatalFailure())
            return;
        map = main->findChild<TdbMap *>(QStringLiteral("mapA"));
        ASSERT_TRUE(map);
        map->setTileConfig(MapTileConfig());
        map->setZoom(10);
        map->MapPanTo(50, 30);
    }
    // The message of the error a routine must end with.
    QString error(const char *routine)
    {
        run(routine);
        const auto &err = script->engine().lastError();
        EXPECT_FALSE(err.ok) << routine << " ran without an error";
        return QString::fromStdString(err.message);
    }
    QColor pixel(double lat, double lon)
    {
        const QImage image = map->grab().toImage();
        return image.pixelColor(map->toScreen(lat, lon).toPoint());
    }

    TdbMap *map = nullptr;
};

TEST_F(MapClasses, MarkersAreAddedReadAndChangedThroughTheirObjects)
{
    EXPECT_EQ(call("AddAndRead"), QStringLiteral("2;First@49500/30100;Second@50200/30200;label=Shop5-20"));
    ASSERT_EQ(map->MarkerCount(), 2);
    const MapMarker &first = map->markers()[0], &second = map->markers()[1];
    EXPECT_DOUBLE_EQ(first.lat, 49.5);
    EXPECT_TRUE(first.posChanged);
    EXPECT_FALSE(second.posChanged);
    EXPECT_FALSE(first.visible);
    EXPECT_EQ(second.title, QStringLiteral("Second"));
    EXPECT_TRUE(second.draggable);
    EXPECT_EQ(second.data, QStringLiteral("extra"));
    EXPECT_EQ(second.label, QStringLiteral("Shop"));
    EXPECT_EQ(second.labelLeft, 5);
    EXPECT_EQ(second.labelTop, -20);

    // Moving one marker before the other, then deleting the first: each object keeps its own.
    EXPECT_EQ(call("Reorder"), QStringLiteral("Second01;1First0"));
    ASSERT_EQ(map->MarkerCount(), 1);
    EXPECT_EQ(map->markers()[0].title, QStringLiteral("First"));

    // The deleted marker's object, and an index past the end, are errors that say so.
    EXPECT_EQ(error("ReadKept"), QStringLiteral("The marker no longer exists"));
    EXPECT_EQ(error("ItemBeyondTheEnd"), QStringLiteral("List index out of bounds (5)"));
    // Markers added on the map itself are in the list too.
    map->AddMarker(4, QStringLiteral("From the map"), 30.5, 50.5);
    EXPECT_EQ(call("AddAndRead").section(QLatin1Char(';'), 0, 2),
              QStringLiteral("4;First@49500/30100;From the map@50500/30500"));
}

TEST_F(MapClasses, PolylinesAndPolygonsAreBuiltFromPathsAndDrawnOnceCreated)
{
    EXPECT_EQ(call("BuildLine"), QStringLiteral("1,2"));
    ASSERT_EQ(map->paths().size(), 1);
    const MapPath &line = map->paths()[0];
    EXPECT_FALSE(line.polygon);
    EXPECT_EQ(line.points, (QList<QPointF>{{49.9, 29.9}, {50.1, 30.1}}));
    EXPECT_EQ(line.color, QColor(Qt::blue));
    EXPECT_EQ(line.width, 7);
    // Not on the map until the script creates it: not drawn, and clicks go through.
    const QColor before = pixel(50, 30);
    EXPECT_NE(before, QColor(Qt::blue));
    EXPECT_EQ(map->pathAt(map->toScreen(50, 30)), -1);
    EXPECT_EQ(call("CreateLine"), QStringLiteral("True"));
    EXPECT_EQ(pixel(50, 30), QColor(Qt::blue));
    EXPECT_EQ(map->pathAt(map->toScreen(50, 30)), 0);

    // A polygon after the line: its own list, index 0 there, filled and bordered as set.
    EXPECT_EQ(call("BuildArea"), QStringLiteral("created,1,1,0,4,255,100"));
    ASSERT_EQ(map->paths().size(), 2);
    const MapPath &area = map->paths()[1];
    EXPECT_TRUE(area.polygon);
    EXPECT_EQ(area.fill, QColor(Qt::green));
    EXPECT_EQ(area.color, QColor(Qt::red));
    EXPECT_EQ(area.width, 3);
    EXPECT_EQ(pixel(50, 30.25), QColor(Qt::green));

    // A point moved through its object, the line deleted through the list: the polygon's
    // objects still find their polygon, the line's report it gone.
    EXPECT_EQ(call("EditAndDelete"), QStringLiteral("0,4,50050/30300"));
    ASSERT_EQ(map->paths().size(), 1);
    EXPECT_TRUE(map->paths()[0].polygon);
    EXPECT_EQ(error("UseDeletedLine"), QStringLiteral("The polyline no longer exists"));
}

TEST_F(MapClasses, BoundsZoomOptionsAndCurrentLocation)
{
    EXPECT_EQ(call("ZoomToBox"), QStringLiteral("zoomed"));
    EXPECT_NEAR(map->centerLatitude(), 50.25, 0.01);
    EXPECT_NEAR(map->centerLongitude(), 30.5, 0.01);
    const QRectF view(0, 0, map->width(), map->height());
    EXPECT_TRUE(view.contains(map->toScreen(50.0, 30.0)));
    EXPECT_TRUE(view.contains(map->toScreen(50.5, 31.0)));

    EXPECT_EQ(call("MarkerBox"), QStringLiteral("-5000/20000 10000/40000"));
    EXPECT_TRUE(error("ZoomToFreedBox").contains(QLatin1String("TBounds")));

    EXPECT_EQ(call("OptionsAndLocation"), QStringLiteral("7,7,48500/0,True,46500/30700"));
    EXPECT_EQ(map->zoom(), 7);
    EXPECT_DOUBLE_EQ(map->DefaultLatitude, 48.5);
}

// A JPEG with an Exif segment whose GPS directory holds `lat` and `lon` (degrees, minutes,
// seconds); `gpsOffset` overrides where the directory is said to be.
QByteArray photo(const char *latRef, const uint32_t lat[3], const char *lonRef, const uint32_t lon[3],
                 int gpsOffset = 26)
{
    QByteArray tiff("II*\0", 4);
    auto u16 = [&](uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xFF));
    };
    u32(8);
    u16(1); // IFD0: the pointer to the GPS directory
    u16(0x8825), u16(4), u32(1), u32(uint32_t(gpsOffset));
    u32(0);
    u16(4); // the GPS directory at 26
    u16(1), u16(2), u32(2), tiff.append(latRef, 1).append("\0\0\0", 3);
    u16(2), u16(5), u32(3), u32(80);
    u16(3), u16(2), u32(2), tiff.append(lonRef, 1).append("\0\0\0", 3);
    u16(4), u16(5), u32(3), u32(104);
    u32(0);
    for (const uint32_t *dms : {lat, lon})
        for (int i = 0; i < 3; ++i)
            u32(dms[i]), u32(1);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(&buffer, "JPG");
    const qsizetype length = exif.size() + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif + jpeg.mid(2);
}

TEST_F(MapClasses, GeoImagesArePlacedWhereTheirCameraWasAndOthersGiveNil)
{
    const uint32_t lat[] = {50, 27, 0}, lon[] = {30, 31, 24};
    project.write(QStringLiteral("kyiv.jpg"), photo("N", lat, "E", lon));
    project.write(QStringLiteral("south-west.jpg"), photo("S", lat, "W", lon));
    project.write(QStringLiteral("damaged.jpg"), photo("N", lat, "E", lon, 5000));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "JPG");
    project.write(QStringLiteral("plain.jpg"), plain);
    project.write(QStringLiteral("text.jpg"), "not a picture at all");

    EXPECT_EQ(call("GeoImage", {Value::string(u"kyiv.jpg")}), QStringLiteral("Photo@50450/30523 kyiv.jpg"));
    ASSERT_EQ(map->MarkerCount(), 1);
    EXPECT_EQ(map->markers()[0].icon.size(), QSize(16, 12));
    EXPECT_EQ(call("GeoImage", {Value::string(u"south-west.jpg")}),
              QStringLiteral("Photo@-50450/-30523 south-west.jpg"));
    for (const char16_t *name : {u"damaged.jpg", u"plain.jpg", u"text.jpg"})
        EXPECT_EQ(call("GeoImage", {Value::string(name)}), QStringLiteral("nil"));
    EXPECT_EQ(map->MarkerCount(), 2);
    run("GeoImage", {Value::string(u"missing.jpg")});
    EXPECT_FALSE(script->engine().lastError().ok);
}

TEST_F(MapClasses, ObjectsOfAFreedMapFailWithAMessage)
{
    EXPECT_EQ(call("AddAndRead").left(1), QStringLiteral("2"));
    call("KeepFirst");
    EXPECT_EQ(call("ReadKept"), QStringLiteral("First"));
    delete map;
    const QString gone = error("ReadKept");
    EXPECT_TRUE(gone.contains(QLatin1String("no longer"))) << gone.toStdString();
}

struct GeocodeCase {
    const char *address;
    int result; // Ord(TGeocodingResult)
};

TEST_F(MapClasses, GeocodingAndReverseGeocodingAskTheGeocoderOfTheSettings)
{
    HttpTestServer server([](const HttpTestRequest &r) {
        const QUrl url(QString::fromLatin1(r.target));
        const QUrlQuery query(url);
        const QList<QByteArray> json{"Content-Type: application/json"};
        if (url.path() == QLatin1String("/search")) {
            const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            if (q == QLatin1String("nowhere"))
                return HttpTestReply(200, "[]", json);
            if (q == QLatin1String("busy"))
                return HttpTestReply(429, "slow down");
            if (q == QLatin1String("refused"))
                return HttpTestReply(403, "no key");
            if (q == QLatin1String("down"))
                return HttpTestReply(500, "oops");
            if (q == QLatin1String("broken"))
                return HttpTestReply(200, "[{\"lat\":", json);
            if (q == QLatin1String("slow")) {
                HttpTestReply silent;
                silent.silent = true;
                return silent;
            }
            return HttpTestReply(
                200,
                R"([{"lat":"49.8419","lon":"24.0315","display_name":"Rynok Square 1, Lviv, 79008, Ukraine",
                                   "address":{"house_number":"1","road":"Rynok Square","city":"Lviv",
                                   "state":"Lviv Oblast","postcode":"79008","country":"Ukraine","country_code":"ua"}}])",
                json);
        }
        if (url.path() == QLatin1String("/reverse") || url.path() == QLatin1String("/where")) {
            if (query.queryItemValue(QStringLiteral("lat")) == QLatin1String("0"))
                return HttpTestReply(200, R"({"error":"Unable to geocode"})", json);
            return HttpTestReply(200,
                                 QByteArray(R"({"lat":"50.45","lon":"30.52","display_name":")") + url.path().toUtf8()
                                     + R"(","address":{"town":"Kyiv","state":"Kyiv City","country":"Ukraine"}})",
                                 json);
        }
        return HttpTestReply(404, "no such page");
    });
    auto settings = [&](const QString &map) {
        project.write(QStringLiteral("settings.ini"), (QStringLiteral("[map]\ntimeout=400\n") + map).toUtf8());
    };
    settings(QStringLiteral("geocoder=%1/search?countrycodes=ua\n").arg(server.base()));

    // The address travels as one percent-encoded parameter, whatever it holds.
    const std::u16string address = u"Rynok Sq. 1 & 2, #3 +Львів=?";
    EXPECT_EQ(
        call("Geocode", {Value::string(address)}),
        QStringLiteral("0 49842/24032 Rynok Square|1|Lviv|79008|Ukraine|UA|Rynok Square 1, Lviv, 79008, Ukraine"));
    ASSERT_EQ(server.requests().size(), 1);
    const QUrlQuery sent(QUrl(QString::fromLatin1(server.requests()[0].target)));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QString::fromStdU16String(address));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("countrycodes")), QStringLiteral("ua"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
    EXPECT_EQ(sent.queryItems().size(), 5);

    // Nothing found, the service's refusals, and failures of the service or the network.
    const GeocodeCase cases[] = {{"nowhere", 1}, {"busy", 2},   {"refused", 3}, {"", 4},
                                 {"down", 5},    {"broken", 5}, {"slow", 5}};
    for (const GeocodeCase &c : cases)
        EXPECT_EQ(call("Geocode", {Value::string(QString::fromLatin1(c.address).toStdU16String())}),
                  QString::number(c.result))
            << c.address;

    // Reverse: the endpoint next to the search one, unless the settings name one.
    EXPECT_EQ(call("Reverse", {Value::number(50.45), Value::number(30.52)}),
              QStringLiteral("0 Kyiv|Kyiv City|/reverse"));
    const QUrlQuery reverse(QUrl(QString::fromLatin1(server.requests().last().target)));
    EXPECT_EQ(reverse.queryItemValue(QStringLiteral("lat")), QStringLiteral("50.45"));
    EXPECT_EQ(reverse.queryItemValue(QStringLiteral("lon")), QStringLiteral("30.52"));
    EXPECT_EQ(call("Reverse", {Value::number(0), Value::number(0)}), QStringLiteral("1"));
    settings(QStringLiteral("geocoder=%1/search\nreversegeocoder=%1/where\n").arg(server.base()));
    EXPECT_EQ(call("Reverse", {Value::number(50.45), Value::number(30.52)}), QStringLiteral("0 Kyiv|Kyiv City|/where"));

    // No geocoder, or one nobody listens at: a failure, not an error.
    settings(QString());
    EXPECT_EQ(call("Geocode", {Value::string(u"Lviv")}), QStringLiteral("5"));
    EXPECT_EQ(call("Reverse", {Value::number(50), Value::number(30)}), QStringLiteral("5"));
    settings(QStringLiteral("geocoder=http://127.0.0.1:1/search\n"));
    EXPECT_EQ(call("Geocode", {Value::string(u"Lviv")}), QStringLiteral("5"));
    EXPECT_EQ(call("Reverse", {Value::number(50), Value::number(30)}), QStringLiteral("5"));
}

} // namespace
