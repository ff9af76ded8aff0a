// What scripts call on a map: positions through var parameters, markers, distances, and the
// procedures that map events run.
#include "app/TfrmMainVorn.h"
#include "controls/TdbMap.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

const QByteArray Forms = "<main><frmMain Caption='Main' Width='500' Height='400' ScriptEnabled='True'>"
                         "<TdbMap Name='mapA' Left='0' Top='0' Width='400' Height='300' "
                         "dbOnPolylineClick='LineClicked' dbOnPolygonDblClick='AreaDoubleClicked'/>"
                         "</frmMain></main>";

const char *Script = R"(
var Log: string;

procedure LineClicked(Sender: TObject; Id: Integer; Left, Right, Middle: Boolean);
begin
  Log := Log + 'line:' + IntToStr(Id);
  if Left then Log := Log + ':left';
  Log := Log + ';';
end;

procedure AreaDoubleClicked(Sender: TObject; Id: Integer);
begin
  Log := Log + 'area:' + IntToStr(Id) + ';';
end;

function Positions: string;
var Lon, Lat: Double;
    X, Y: Integer;
begin
  mapA.ZoomMap := 12;
  mapA.MapPanTo(50, 30);
  mapA.XYToLonLat(200, 150, Lon, Lat);
  Result := IntToStr(Round(Lon * 1000)) + ',' + IntToStr(Round(Lat * 1000));
  mapA.LonLatToXY(30, 50, X, Y);
  Result := Result + ',' + IntToStr(X) + ',' + IntToStr(Y);
  Result := Result + ',' + IntToStr(mapA.AddMarker(7, 'Shop', 30.1, 50.1)) + ',' + IntToStr(mapA.MarkerCount);
  Result := Result + ',' + IntToStr(Round(mapA.Distance(50.4501, 30.5234, 49.8397, 24.0297) / 1000));
  if mapA.DeleteMapMarker(0) then Result := Result + ',deleted';
  Result := Result + ',' + IntToStr(mapA.MarkerCount);
end;

function Shot: string;
var B: TGraphic;
begin
  B := mapA.ScreenShot(0);
  Result := IntToStr(B.Width) + 'x' + IntToStr(B.Height);
  B.Free;
end;

begin
end.
)";

class MapScript : public ScriptedProjectTest {
protected:
    void SetUp() override { openProject(Forms, Script); }
    QString log() { return QString::fromStdU16String(script->engine().variable("Log").toStr()); }
};

TEST_F(MapScript, PositionsMarkersDistancesAndPictures)
{
    EXPECT_EQ(script->CallFunction(QStringLiteral("Positions"), {}).toString(),
              QStringLiteral("30000,50000,200,150,0,1,468,deleted,0"))
        << dialogs->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(script->CallFunction(QStringLiteral("Shot"), {}).toString(), QStringLiteral("400x300"))
        << dialogs->texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(MapScript, ClicksOnLinesAndAreasRunTheirProcedures)
{
    auto *map = main->findChild<TdbMap *>(QStringLiteral("mapA"));
    ASSERT_TRUE(map);
    map->setTileConfig(MapTileConfig());
    map->setZoom(12);
    map->MapPanTo(50, 30);
    map->AddPolyline({49.9, 29.9, 50.1, 30.1}, Qt::red, 3);
    map->AddPolygon({49.95, 30.2, 49.95, 30.3, 50.05, 30.3, 50.05, 30.2}, Qt::blue, 1);
    auto mouse = [&](QEvent::Type type, QPointF pos) {
        QMouseEvent e(type, pos, map->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &e);
    };
    // On the line (its middle is the map's centre), inside the area, and on neither.
    const QPointF line = map->toScreen(50, 30) + QPointF(1, 0);
    const QPointF area = map->toScreen(50, 30.25);
    mouse(QEvent::MouseButtonPress, line);
    mouse(QEvent::MouseButtonRelease, line);
    mouse(QEvent::MouseButtonDblClick, area);
    mouse(QEvent::MouseButtonPress, QPointF(5, 5));
    mouse(QEvent::MouseButtonRelease, QPointF(5, 5));
    EXPECT_EQ(log(), QStringLiteral("line:0:left;area:1;"));
    EXPECT_EQ(map->pathAt(QPointF(5, 5)), -1);
}

} // namespace
