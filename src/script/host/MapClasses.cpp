#include "script/host/MapClasses.h"

#include "controls/TAForm.h"
#include "controls/TdbMap.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptObjects.h"
#include "settings/NetworkSettings.h"
#include "util/ExifGps.h"
#include "util/VclColor.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

MapPart::MapPart(TdbMap *map, quint64 uid_, int point_, QObject *parent)
    : QObject(parent), uid(uid_), point(point_), m_map(map)
{ }

TdbMap *MapPart::map() const { return m_map.data(); }

GeocodingService::GeocodingService(QObject *owner, bool reverse_) : QObject(owner), reverse(reverse_) { }

namespace {

[[noreturn]] void fail(const QString &message, const char *cls = "EListError")
{
    throw ScriptError(message.toStdString(), cls);
}

[[noreturn]] void outOfBounds(qint64 index) { fail(QStringLiteral("List index out of bounds (%1)").arg(index)); }

int intArg(const Value &v) { return int(std::clamp<qint64>(v.toInt(), INT_MIN, INT_MAX)); }

double coordinate(const Value &v)
{
    const double d = v.toFloat();
    if (!std::isfinite(d))
        fail(QStringLiteral("A coordinate must be a finite number"), "EInvalidOp");
    return d;
}

Value handleOf(HostCall &c, QObject *o) { return Value::object(HostObjects::of(c.engine).handleOf(o)); }

// ---- the parts of one map

enum PartKind {
    pkMarkers = 1,
    pkMarker,
    pkLabel,
    pkPolylines,
    pkPolygons,
    pkPolylineItem,
    pkPolyline,
    pkPolygonItem,
    pkPolygon,
    pkPath,
    pkPathItem,
    pkOptions
};

// The parts of one map live under one store, a child of the map, so that they die with it; a
// part is made on first use and reused, so a script gets the same object for the same item.
// Parts of items that are gone are dropped now and then: a script still holding one then
// gets "no longer exists" as it would from the part itself.
class PartStore : public QObject {
public:
    explicit PartStore(TdbMap *map) : QObject(map), m_map(map) { setObjectName(QStringLiteral("_orvScriptMapParts")); }
    QPointer<MapPart> &slot(int kind, quint64 uid, int point)
    {
        if (parts.size() >= m_pruneAt)
            prune();
        return parts[{kind, uid, point}];
    }
    // The map's CurrentLocation.
    MapLocation *current()
    {
        if (!m_current)
            m_current = new MapLocation(this);
        return m_current;
    }

private:
    void prune()
    {
        for (auto it = parts.begin(); it != parts.end();) {
            MapPart *p = it->second;
            int path = -1;
            const bool gone = !p
                || (p->uid != 0 && m_map->markerIndex(p->uid) < 0
                    && ((path = m_map->pathIndex(p->uid)) < 0 || p->point >= m_map->paths()[path].points.size()));
            if (gone) {
                delete p;
                it = parts.erase(it);
            } else {
                ++it;
            }
        }
        m_pruneAt = std::max<size_t>(256, parts.size() * 2);
    }
    TdbMap *m_map;
    QPointer<MapLocation> m_current;
    // Guarded: a script may delete a part through the methods every QObject has.
    std::map<std::tuple<int, quint64, int>, QPointer<MapPart>> parts;
    size_t m_pruneAt = 256;
};

PartStore *storeOf(TdbMap *map)
{
    auto *store = map->findChild<PartStore *>(QStringLiteral("_orvScriptMapParts"), Qt::FindDirectChildrenOnly);
    return store ? store : new PartStore(map);
}

template<class T> T *partOf(TdbMap *map, int kind, quint64 uid = 0, int point = -1)
{
    PartStore *store = storeOf(map);
    QPointer<MapPart> &p = store->slot(kind, uid, point);
    if (!p)
        p = new T(map, uid, point, store);
    return static_cast<T *>(p.data());
}

template<class T> T *self(HostCall &c)
{
    auto *o = qobject_cast<T *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!o)
        fail(QStringLiteral("The object no longer exists"), "EAccessViolation");
    return o;
}

TdbMap *mapOf(MapPart *p)
{
    if (!p->map())
        fail(QStringLiteral("The map no longer exists"), "EAccessViolation");
    return p->map();
}

TdbMap *selfMap(HostCall &c) { return self<TdbMap>(c); }

// An object argument of one of the given classes; `what` names it in the error.
template<class T> T *objectArg(HostCall &c, size_t i, const char *what)
{
    const Value &v = c.args.at(i);
    T *o = v.isObject() ? qobject_cast<T *>(HostObjects::of(c.engine).objectOf(v.toHandle())) : nullptr;
    if (!o)
        fail(QStringLiteral("A %1 object is required").arg(QLatin1String(what)), "EInvalidCast");
    return o;
}

// A new box around the points, owned by the script (it frees it, or the engine does at the end).
Value newBounds(HostCall &c, const QList<QPointF> &points)
{
    auto *b = new MapBounds;
    if (!points.isEmpty()) {
        double s = 90, n = -90, w = 180, e = -180;
        for (const QPointF &p : points) {
            s = std::min(s, p.x());
            n = std::max(n, p.x());
            w = std::min(w, p.y());
            e = std::max(e, p.y());
        }
        b->southWest()->latitude = s;
        b->southWest()->longitude = w;
        b->northEast()->latitude = n;
        b->northEast()->longitude = e;
    }
    return Value::object(scriptobj::adopt(c, b, "TBounds"));
}

QString projectFile(TdbMap *map, const QString &path)
{
    const QString folder = TAForm::contextOf(map).ProjectFolder;
    return folder.isEmpty() || path.isEmpty() || !QFileInfo(path).isRelative() ? path : folder + path;
}

// ---- markers

struct MarkerAt {
    TdbMap *map;
    int index;
    MapMarker &m;
};

// The marker of a TMarker or a TMapLabel.
MarkerAt markerOf(HostCall &c)
{
    MapPart *p = self<MapPart>(c);
    TdbMap *map = mapOf(p);
    const int i = map->markerIndex(p->uid);
    if (i < 0)
        fail(QStringLiteral("The marker no longer exists"), "EAccessViolation");
    return {map, i, map->marker(i)};
}

Value markerPart(HostCall &c, TdbMap *map, int index)
{
    return handleOf(c, partOf<MapMarkerPart>(map, pkMarker, map->markers()[index].uid));
}

template<auto Member> void markerGetDouble(HostCall &c) { c.result = Value::number(markerOf(c).m.*Member); }
template<auto Member> void markerSetDouble(HostCall &c)
{
    const double v = coordinate(c.args.back());
    MarkerAt at = markerOf(c);
    at.m.*Member = v;
    // Moved as if dragged: saving the record writes the new position.
    at.m.posChanged = true;
    at.map->markersChanged();
}
template<auto Member> void markerGetBool(HostCall &c) { c.result = Value::boolean(markerOf(c).m.*Member); }
template<auto Member> void markerSetBool(HostCall &c)
{
    MarkerAt at = markerOf(c);
    at.m.*Member = c.args.back().toBool();
    at.map->markersChanged();
}
template<auto Member> void markerGetText(HostCall &c) { c.result = str(markerOf(c).m.*Member); }
template<auto Member> void markerSetText(HostCall &c)
{
    MarkerAt at = markerOf(c);
    at.m.*Member = qstr(c.args.back());
    at.map->markersChanged();
}
template<auto Member> void markerGetInt(HostCall &c) { c.result = Value::integer(markerOf(c).m.*Member); }
template<auto Member> void markerSetInt(HostCall &c)
{
    MarkerAt at = markerOf(c);
    at.m.*Member = std::clamp(intArg(c.args.back()), -10000, 10000);
    at.map->markersChanged();
}

void markerSetIndex(HostCall &c)
{
    MarkerAt at = markerOf(c);
    const qint64 to = c.args.back().toInt();
    if (to < 0 || to >= at.map->MarkerCount())
        outOfBounds(to);
    at.map->moveMarkerIndex(at.index, int(to));
}

void markerSetIcon(HostCall &c)
{
    MarkerAt at = markerOf(c);
    const QString file = qstr(c.args.back()).trimmed();
    if (!at.map->SetMarkerIcon(at.index, projectFile(at.map, file)))
        fail(QStringLiteral("The picture \"%1\" cannot be read").arg(file), "EInvalidGraphic");
    at.map->marker(at.index).iconFile = file;
}

const ScriptMember kMarkerMembers[] = {
    ScriptMember::property("Latitude", "Double", markerGetDouble<&MapMarker::lat>, markerSetDouble<&MapMarker::lat>),
    ScriptMember::property("Longitude", "Double", markerGetDouble<&MapMarker::lon>, markerSetDouble<&MapMarker::lon>),
    ScriptMember::property("Title", "String", markerGetText<&MapMarker::title>, markerSetText<&MapMarker::title>),
    ScriptMember::property("Visible", "Boolean", markerGetBool<&MapMarker::visible>,
                           markerSetBool<&MapMarker::visible>),
    ScriptMember::property("Draggable", "Boolean", markerGetBool<&MapMarker::draggable>,
                           markerSetBool<&MapMarker::draggable>),
    ScriptMember::property("Data", "String", markerGetText<&MapMarker::data>, markerSetText<&MapMarker::data>),
    ScriptMember::property(
        "Icon", "String", [](HostCall &c) { c.result = str(markerOf(c).m.iconFile); }, markerSetIcon),
    ScriptMember::property(
        "Index", "Integer", [](HostCall &c) { c.result = Value::integer(markerOf(c).index); }, markerSetIndex),
    ScriptMember::property("MapLabel", "TMapLabel",
                           [](HostCall &c) {
                               MarkerAt at = markerOf(c);
                               c.result = handleOf(c, partOf<MapLabelPart>(at.map, pkLabel, at.m.uid));
                           }),
};

const ScriptMember kLabelMembers[] = {
    ScriptMember::property("Text", "String", markerGetText<&MapMarker::label>, markerSetText<&MapMarker::label>),
    ScriptMember::property("OffsetLeft", "Integer", markerGetInt<&MapMarker::labelLeft>,
                           markerSetInt<&MapMarker::labelLeft>),
    ScriptMember::property("OffsetTop", "Integer", markerGetInt<&MapMarker::labelTop>,
                           markerSetInt<&MapMarker::labelTop>),
};

TdbMap *listMap(HostCall &c) { return mapOf(self<MapPart>(c)); }

int markerIndexArg(TdbMap *map, const Value &v)
{
    const qint64 i = v.toInt();
    if (i < 0 || i >= map->MarkerCount())
        outOfBounds(i);
    return int(i);
}

const ScriptMember kMarkersMembers[] = {
    ScriptMember::method("function Add(Latitude, Longitude: Double): TMarker",
                         [](HostCall &c) {
                             const double lat = coordinate(c.args.at(0)), lon = coordinate(c.args.at(1));
                             TdbMap *map = listMap(c);
                             c.result = markerPart(c, map, map->AddMarker(-1, QString(), lon, lat));
                         }),
    ScriptMember::method("function Bounds: TBounds",
                         [](HostCall &c) {
                             QList<QPointF> points;
                             for (const MapMarker &m : listMap(c)->markers())
                                 points << QPointF(m.lat, m.lon);
                             c.result = newBounds(c, points);
                         }),
    ScriptMember::method("procedure Delete(Index: Integer)",
                         [](HostCall &c) {
                             TdbMap *map = listMap(c);
                             map->DeleteMapMarker(markerIndexArg(map, c.args.at(0)));
                         }),
    ScriptMember::method("procedure Clear", [](HostCall &c) { listMap(c)->ClearMarkers(); }),
    ScriptMember::property("Count", "Integer",
                           [](HostCall &c) { c.result = Value::integer(listMap(c)->MarkerCount()); }),
    ScriptMember::indexed(
        "Items", "Integer", "TMarker",
        [](HostCall &c) {
            TdbMap *map = listMap(c);
            c.result = markerPart(c, map, markerIndexArg(map, c.args.at(0)));
        },
        true),
};

// ---- polylines and polygons

// The indexes in the map's list of its polylines, or of its polygons.
QList<int> pathsOfKind(TdbMap *map, bool polygons)
{
    QList<int> out;
    const QList<MapPath> &paths = map->paths();
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (paths[i].polygon == polygons)
            out << int(i);
    return out;
}

bool isPolygonPart(const MapPart *p)
{
    return qobject_cast<const MapPolygonItemPart *>(p) || qobject_cast<const MapPolygonPart *>(p)
        || qobject_cast<const MapPolygonsPart *>(p);
}

struct PathAt {
    TdbMap *map;
    int index;
    MapPath &path;
};

// The path of a polyline or polygon item, its polyline or polygon, its path or a point.
PathAt pathOf(HostCall &c)
{
    MapPart *p = self<MapPart>(c);
    TdbMap *map = mapOf(p);
    const int i = map->pathIndex(p->uid);
    if (i < 0)
        fail(isPolygonPart(p) ? QStringLiteral("The polygon no longer exists")
                              : QStringLiteral("The polyline no longer exists"),
             "EAccessViolation");
    return {map, i, map->path(i)};
}

Value itemPart(HostCall &c, TdbMap *map, int pathIndex)
{
    const MapPath &p = map->paths()[pathIndex];
    if (p.polygon)
        return handleOf(c, partOf<MapPolygonItemPart>(map, pkPolygonItem, p.uid));
    return handleOf(c, partOf<MapPolylineItemPart>(map, pkPolylineItem, p.uid));
}

int kindIndexArg(const QList<int> &kind, const Value &v)
{
    const qint64 i = v.toInt();
    if (i < 0 || i >= kind.size())
        outOfBounds(i);
    return kind[int(i)];
}

template<bool Polygons> void pathsAdd(HostCall &c)
{
    TdbMap *map = listMap(c);
    MapPath p;
    p.polygon = Polygons;
    // Drawn once the script has built it and creates it on the map.
    p.created = false;
    c.result = itemPart(c, map, map->addPath(p));
}

template<bool Polygons> void pathsBounds(HostCall &c)
{
    TdbMap *map = listMap(c);
    QList<QPointF> points;
    for (int i : pathsOfKind(map, Polygons))
        points += map->paths()[i].points;
    c.result = newBounds(c, points);
}

template<bool Polygons> void pathsDelete(HostCall &c)
{
    TdbMap *map = listMap(c);
    const int i = kindIndexArg(pathsOfKind(map, Polygons), c.args.at(0));
    if (Polygons)
        map->DeleteMapPolygon(i);
    else
        map->DeleteMapPolyline(i);
}

template<bool Polygons> void pathsItems(HostCall &c)
{
    TdbMap *map = listMap(c);
    c.result = itemPart(c, map, kindIndexArg(pathsOfKind(map, Polygons), c.args.at(0)));
}

template<bool Polygons> void pathsCount(HostCall &c)
{
    c.result = Value::integer(pathsOfKind(listMap(c), Polygons).size());
}

template<bool Polygons> void pathsClear(HostCall &c)
{
    TdbMap *map = listMap(c);
    if (Polygons)
        map->ClearPolygons();
    else
        map->ClearPolylines();
}

const ScriptMember kPolylinesMembers[] = {
    ScriptMember::method("function Add: TPolylineItem", pathsAdd<false>),
    ScriptMember::method("function Bounds: TBounds", pathsBounds<false>),
    ScriptMember::method("procedure Delete(Index: Integer)", pathsDelete<false>),
    ScriptMember::method("procedure Clear", pathsClear<false>),
    ScriptMember::property("Count", "Integer", pathsCount<false>),
    ScriptMember::indexed("Items", "Integer", "TPolylineItem", pathsItems<false>, true),
};

const ScriptMember kPolygonsMembers[] = {
    ScriptMember::method("function Add: TPolygonItem", pathsAdd<true>),
    ScriptMember::method("function Bounds: TBounds", pathsBounds<true>),
    ScriptMember::method("procedure Delete(Index: Integer)", pathsDelete<true>),
    ScriptMember::method("procedure Clear", pathsClear<true>),
    ScriptMember::property("Count", "Integer", pathsCount<true>),
    ScriptMember::indexed("Items", "Integer", "TPolygonItem", pathsItems<true>, true),
};

// An item's Index counts among the paths of its kind; moving it keeps the other kind's order.
void itemIndex(HostCall &c)
{
    PathAt at = pathOf(c);
    c.result = Value::integer(pathsOfKind(at.map, at.path.polygon).indexOf(at.index));
}
void setItemIndex(HostCall &c)
{
    PathAt at = pathOf(c);
    at.map->movePathIndex(at.index, kindIndexArg(pathsOfKind(at.map, at.path.polygon), c.args.back()));
}

void pathPart(HostCall &c)
{
    PathAt at = pathOf(c);
    c.result = handleOf(c, partOf<MapPathPart>(at.map, pkPath, at.path.uid));
}

const ScriptMember kPolylineItemMembers[] = {
    ScriptMember::property("Index", "Integer", itemIndex, setItemIndex),
    ScriptMember::property("Polyline", "TPolyline",
                           [](HostCall &c) {
                               PathAt at = pathOf(c);
                               c.result = handleOf(c, partOf<MapPolylinePart>(at.map, pkPolyline, at.path.uid));
                           }),
};

const ScriptMember kPolygonItemMembers[] = {
    ScriptMember::property("Index", "Integer", itemIndex, setItemIndex),
    ScriptMember::property("Polygon", "TMapPolygon",
                           [](HostCall &c) {
                               PathAt at = pathOf(c);
                               c.result = handleOf(c, partOf<MapPolygonPart>(at.map, pkPolygon, at.path.uid));
                           }),
};

// Colours come and go as TColor; the opacity (0 to 100) is the colour's alpha.
QColor withColor(const QColor &old, const Value &v)
{
    QColor c = VclColor::toQColor(intArg(v));
    if (!c.isValid())
        c = Qt::black;
    c.setAlpha(old.alpha());
    return c;
}
int opacityOf(const QColor &c) { return int(std::lround(c.alphaF() * 100)); }
QColor withOpacity(QColor c, const Value &v)
{
    c.setAlphaF(float(std::clamp<qint64>(v.toInt(), 0, 100)) / 100.0f);
    return c;
}

template<auto Member> void pathColor(HostCall &c)
{
    c.result = Value::integer(VclColor::fromQColor(pathOf(c).path.*Member));
}
template<auto Member> void setPathColor(HostCall &c)
{
    PathAt at = pathOf(c);
    at.path.*Member = withColor(at.path.*Member, c.args.back());
    at.map->update();
}
template<auto Member> void pathOpacity(HostCall &c) { c.result = Value::integer(opacityOf(pathOf(c).path.*Member)); }
template<auto Member> void setPathOpacity(HostCall &c)
{
    PathAt at = pathOf(c);
    at.path.*Member = withOpacity(at.path.*Member, c.args.back());
    at.map->update();
}
void pathWidth(HostCall &c) { c.result = Value::integer(pathOf(c).path.width); }
void setPathWidth(HostCall &c)
{
    PathAt at = pathOf(c);
    at.path.width = std::clamp(intArg(c.args.back()), 0, 100);
    at.map->update();
}
void pathVisible(HostCall &c) { c.result = Value::boolean(pathOf(c).path.visible); }
void setPathVisible(HostCall &c)
{
    PathAt at = pathOf(c);
    at.path.visible = c.args.back().toBool();
    at.map->update();
}

const ScriptMember kPolylineMembers[] = {
    ScriptMember::property("Path", "TPath", pathPart),
    ScriptMember::property("Color", "TColor", pathColor<&MapPath::color>, setPathColor<&MapPath::color>),
    ScriptMember::property("Opacity", "Integer", pathOpacity<&MapPath::color>, setPathOpacity<&MapPath::color>),
    ScriptMember::property("Width", "Integer", pathWidth, setPathWidth),
    ScriptMember::property("Visible", "Boolean", pathVisible, setPathVisible),
};

const ScriptMember kPolygonMembers[] = {
    ScriptMember::property("Path", "TPath", pathPart),
    ScriptMember::property("BackgroundColor", "TColor", pathColor<&MapPath::fill>, setPathColor<&MapPath::fill>),
    ScriptMember::property("BackgroundOpacity", "Integer", pathOpacity<&MapPath::fill>, setPathOpacity<&MapPath::fill>),
    ScriptMember::property("BorderColor", "TColor", pathColor<&MapPath::color>, setPathColor<&MapPath::color>),
    ScriptMember::property("BorderOpacity", "Integer", pathOpacity<&MapPath::color>, setPathOpacity<&MapPath::color>),
    ScriptMember::property("BorderWidth", "Integer", pathWidth, setPathWidth),
    ScriptMember::property("Visible", "Boolean", pathVisible, setPathVisible),
};

// ---- a path's points

int pointIndexArg(const MapPath &path, const Value &v)
{
    const qint64 i = v.toInt();
    if (i < 0 || i >= path.points.size())
        outOfBounds(i);
    return int(i);
}

Value pointPart(HostCall &c, TdbMap *map, const MapPath &path, int point)
{
    return handleOf(c, partOf<MapPathItemPart>(map, pkPathItem, path.uid, point));
}

const ScriptMember kPathMembers[] = {
    ScriptMember::method("function Add(Latitude, Longitude: Double): TPathItem",
                         [](HostCall &c) {
                             const double lat = coordinate(c.args.at(0)), lon = coordinate(c.args.at(1));
                             PathAt at = pathOf(c);
                             at.path.points << QPointF(lat, lon);
                             at.map->update();
                             c.result = pointPart(c, at.map, at.path, int(at.path.points.size() - 1));
                         }),
    ScriptMember::method("procedure Delete(Index: Integer)",
                         [](HostCall &c) {
                             PathAt at = pathOf(c);
                             at.path.points.removeAt(pointIndexArg(at.path, c.args.at(0)));
                             at.map->update();
                         }),
    ScriptMember::method("procedure Clear",
                         [](HostCall &c) {
                             PathAt at = pathOf(c);
                             at.path.points.clear();
                             at.map->update();
                         }),
    ScriptMember::property("Count", "Integer",
                           [](HostCall &c) { c.result = Value::integer(pathOf(c).path.points.size()); }),
    ScriptMember::indexed(
        "Items", "Integer", "TPathItem",
        [](HostCall &c) {
            PathAt at = pathOf(c);
            c.result = pointPart(c, at.map, at.path, pointIndexArg(at.path, c.args.at(0)));
        },
        true),
};

// A point part names its index; the script may have removed that point since.
QPointF &pointOf(HostCall &c, PathAt &at)
{
    const int i = self<MapPart>(c)->point;
    if (i < 0 || i >= at.path.points.size())
        fail(QStringLiteral("The point %1 of the path no longer exists").arg(i), "EAccessViolation");
    return at.path.points[i];
}

template<bool Lat> void pointGet(HostCall &c)
{
    PathAt at = pathOf(c);
    const QPointF &p = pointOf(c, at);
    c.result = Value::number(Lat ? p.x() : p.y());
}
template<bool Lat> void pointSet(HostCall &c)
{
    const double v = coordinate(c.args.back());
    PathAt at = pathOf(c);
    QPointF &p = pointOf(c, at);
    (Lat ? p.rx() : p.ry()) = v;
    at.map->update();
}

const ScriptMember kPathItemMembers[] = {
    ScriptMember::property("Latitude", "Double", pointGet<true>, pointSet<true>),
    ScriptMember::property("Longitude", "Double", pointGet<false>, pointSet<false>),
    ScriptMember::property("Index", "Integer", [](HostCall &c) { c.result = Value::integer(self<MapPart>(c)->point); }),
};

// ---- the map's options: its own published settings under the names the options object has

struct Option {
    const char *name, *type;
};
const Option kOptions[] = {
    {"DefaultLatitude", "Double"},
    {"DefaultLongitude", "Double"},
    {"ZoomMap", "Integer"},
    {"MapType", "TMapType"},
    {"Language", "Integer"},
    {"DisablePOI", "Boolean"},
    {"ShowBicycling", "Boolean"},
    {"ShowTraffic", "Boolean"},
    {"ScrollWheel", "Boolean"},
    {"EnableKeyboard", "Boolean"},
    {"DisableDoubleClickZoom", "Boolean"},
    {"Draggable", "Boolean"},
    {"DefaultToCurrentLocation", "Boolean"},
};

const char *optionName(HostCall &c)
{
    for (const Option &o : kOptions)
        if (QByteArray(o.name).toUpper() == QByteArray(c.name.data(), qsizetype(c.name.size())))
            return o.name;
    fail(QStringLiteral("Unknown map option"), "EInvalidOperation");
}

void optionGet(HostCall &c)
{
    TdbMap *map = listMap(c);
    c.result = HostObjects::of(c.engine).toValue(map->property(optionName(c)));
}
void optionSet(HostCall &c)
{
    TdbMap *map = listMap(c);
    const char *name = optionName(c);
    QVariant v = HostObjects::of(c.engine).toVariant(c.args.back());
    const QVariant old = map->property(name);
    if (!v.convert(old.metaType()) || (old.typeId() == QMetaType::Double && !std::isfinite(v.toDouble())))
        fail(QStringLiteral("Invalid value for %1").arg(QLatin1String(name)), "EConvertError");
    map->setProperty(name, v);
    map->update();
}

// ---- positions and boxes

const ScriptMember kLocationMembers[] = {
    ScriptMember::constructor(
        "constructor Create",
        [](HostCall &c) { c.result = Value::object(scriptobj::adopt(c, new MapLocation, "TLocation")); }),
    ScriptMember::property(
        "Latitude", "Double", [](HostCall &c) { c.result = Value::number(self<MapLocation>(c)->latitude); },
        [](HostCall &c) { self<MapLocation>(c)->latitude = coordinate(c.args.back()); }),
    ScriptMember::property(
        "Longitude", "Double", [](HostCall &c) { c.result = Value::number(self<MapLocation>(c)->longitude); },
        [](HostCall &c) { self<MapLocation>(c)->longitude = coordinate(c.args.back()); }),
};

void copyLocation(MapLocation *to, HostCall &c)
{
    const MapLocation *from = objectArg<MapLocation>(c, c.args.size() - 1, "TLocation");
    to->latitude = from->latitude;
    to->longitude = from->longitude;
}

const ScriptMember kBoundsMembers[] = {
    ScriptMember::constructor(
        "constructor Create",
        [](HostCall &c) { c.result = Value::object(scriptobj::adopt(c, new MapBounds, "TBounds")); }),
    ScriptMember::property(
        "NorthEast", "TLocation", [](HostCall &c) { c.result = handleOf(c, self<MapBounds>(c)->northEast()); },
        [](HostCall &c) { copyLocation(self<MapBounds>(c)->northEast(), c); }),
    ScriptMember::property(
        "SouthWest", "TLocation", [](HostCall &c) { c.result = handleOf(c, self<MapBounds>(c)->southWest()); },
        [](HostCall &c) { copyLocation(self<MapBounds>(c)->southWest(), c); }),
};

// ---- what the map itself adds

// A polyline or polygon of this map, for the Create, Update and GetModified calls.
template<class T> std::pair<TdbMap *, int> ownPath(HostCall &c)
{
    constexpr bool polygon = std::is_same_v<T, MapPolygonPart>;
    TdbMap *map = selfMap(c);
    T *part = objectArg<T>(c, 0, polygon ? "TMapPolygon" : "TPolyline");
    if (part->map() != map)
        return {map, -1};
    const int i = map->pathIndex(part->uid);
    if (i < 0)
        fail(polygon ? QStringLiteral("The polygon no longer exists") : QStringLiteral("The polyline no longer exists"),
             "EAccessViolation");
    return {map, i};
}

template<class T> void createPath(HostCall &c)
{
    auto [map, i] = ownPath<T>(c);
    if (i >= 0) {
        map->path(i).created = true;
        map->update();
    }
    c.result = Value::boolean(i >= 0);
}

// The map draws what the objects hold at once: an update is a redraw, and there is nothing the
// user changed on the map that would have to be read back.
template<class T> void updatePath(HostCall &c)
{
    auto [map, i] = ownPath<T>(c);
    const bool ok = i >= 0 && map->paths()[i].created;
    if (ok)
        map->update();
    c.result = Value::boolean(ok);
}

void mapZoomTo(HostCall &c)
{
    TdbMap *map = selfMap(c);
    MapBounds *b = objectArg<MapBounds>(c, 0, "TBounds");
    c.result = Value::boolean(map->MapZoomTo(b->southWest()->latitude, b->southWest()->longitude,
                                             b->northEast()->latitude, b->northEast()->longitude));
}

// A photo as a marker at the place its camera recorded; nil when the file has no readable
// position. The photo, scaled to Width by Height (by its longer side to 64 pixels when not
// given), is the marker's icon.
void addGeoImage(HostCall &c)
{
    TdbMap *map = selfMap(c);
    const QString file = projectFile(map, qstr(c.args.at(0)));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()), "EFOpenError");
    const QByteArray bytes = f.read(64ll * 1024 * 1024);
    double lat = 0, lon = 0;
    QImage image;
    if (!ReadExifGps(bytes, &lat, &lon) || !image.loadFromData(bytes)) {
        c.result = Value::object(0);
        return;
    }
    const int w = intArg(c.args.at(2)), h = intArg(c.args.at(3));
    if (w > 0 && h > 0)
        image = image.scaled(std::min(w, 2048), std::min(h, 2048), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        image = image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int i = map->AddMarker(-1, qstr(c.args.at(1)), lon, lat);
    map->marker(i).icon = image;
    map->marker(i).iconFile = qstr(c.args.at(0));
    map->update();
    c.result = markerPart(c, map, i);
}

const ScriptMember kMapMembers[] = {
    ScriptMember::property("Markers", "TMarkers",
                           [](HostCall &c) { c.result = handleOf(c, partOf<MapMarkersPart>(selfMap(c), pkMarkers)); }),
    ScriptMember::property(
        "Polylines", "TPolylines",
        [](HostCall &c) { c.result = handleOf(c, partOf<MapPolylinesPart>(selfMap(c), pkPolylines)); }),
    ScriptMember::property(
        "Polygons", "TPolygons",
        [](HostCall &c) { c.result = handleOf(c, partOf<MapPolygonsPart>(selfMap(c), pkPolygons)); }),
    ScriptMember::property("MapOptions", "TMapOptions",
                           [](HostCall &c) { c.result = handleOf(c, partOf<MapOptionsPart>(selfMap(c), pkOptions)); }),
    ScriptMember::property(
        "CurrentLocation", "TLocation", [](HostCall &c) { c.result = handleOf(c, storeOf(selfMap(c))->current()); },
        [](HostCall &c) { copyLocation(storeOf(selfMap(c))->current(), c); }),
    ScriptMember::method("function MapZoomTo(Bounds: TBounds): Boolean", mapZoomTo),
    ScriptMember::method("function CreateMapPolyline(Polyline: TPolyline): Boolean", createPath<MapPolylinePart>),
    ScriptMember::method("function UpdateMapPolyline(Polyline: TPolyline): Boolean", updatePath<MapPolylinePart>),
    ScriptMember::method("function GetModifiedMapPolyline(Polyline: TPolyline): Boolean", updatePath<MapPolylinePart>),
    ScriptMember::method("function CreateMapPolygon(Polygon: TMapPolygon): Boolean", createPath<MapPolygonPart>),
    ScriptMember::method("function UpdateMapPolygon(Polygon: TMapPolygon): Boolean", updatePath<MapPolygonPart>),
    ScriptMember::method("function GetModifiedMapPolygon(Polygon: TMapPolygon): Boolean", updatePath<MapPolygonPart>),
    ScriptMember::method("function AddGeoImage(FileName: string; Title: string = ''; Width: integer = -1; "
                         "Height: integer = -1; ZoomWidth: integer = -1; ZoomHeight: integer = -1): TMarker",
                         addGeoImage),
};

// ---- geocoding

GeocodingService *service(HostCall &c) { return self<GeocodingService>(c); }

// The [map] settings of the map that owns the geocoder, else those of the project.
MapTileConfig geocoderConfig(GeocodingService *s)
{
    for (QObject *o = s->parent(); o; o = o->parent())
        if (auto *map = qobject_cast<TdbMap *>(o))
            return map->tileConfig();
    return MapTileConfig::fromSettings(TAForm::contextOf(TAForm::mainForm()));
}

void launch(HostCall &c, bool reverse)
{
    GeocodingService *s = service(c);
    const MapTileConfig config = geocoderConfig(s);
    NetConfig net = NetworkSettings::read(TAForm::contextOf(TAForm::mainForm())).http();
    net.connectTimeoutMs = net.readTimeoutMs = config.timeoutMs;
    const GeocodeResult r =
        reverse ? ReverseGeocode(config, net, s->latitude, s->longitude) : GeocodeAddress(config, net, s->address);
    s->resultLatitude = r.latitude;
    s->resultLongitude = r.longitude;
    s->result()->place = r.place;
    c.result = Value::integer(int(r.status));
}

const ScriptMember kServiceMembers[] = {
    ScriptMember::property(
        "Address", "String", [](HostCall &c) { c.result = str(service(c)->address); },
        [](HostCall &c) { service(c)->address = qstr(c.args.back()); }),
    ScriptMember::property(
        "Latitude", "Double", [](HostCall &c) { c.result = Value::number(service(c)->latitude); },
        [](HostCall &c) { service(c)->latitude = coordinate(c.args.back()); }),
    ScriptMember::property(
        "Longitude", "Double", [](HostCall &c) { c.result = Value::number(service(c)->longitude); },
        [](HostCall &c) { service(c)->longitude = coordinate(c.args.back()); }),
    ScriptMember::property("ResultLatitude", "Double",
                           [](HostCall &c) { c.result = Value::number(service(c)->resultLatitude); }),
    ScriptMember::property("ResultLongitude", "Double",
                           [](HostCall &c) { c.result = Value::number(service(c)->resultLongitude); }),
    ScriptMember::property("ResultAddress", "TWebGMapsAddress",
                           [](HostCall &c) { c.result = handleOf(c, service(c)->result()); }),
};

const ScriptMember kGeocodingMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)",
                              [](HostCall &c) {
                                  auto *s = new GeocodingService(scriptobj::ownerArg(c), false);
                                  c.result = Value::object(scriptobj::adopt(c, s, "TWebGMapsGeocoding"));
                              }),
    ScriptMember::method("function LaunchGeocoding: TGeocodingResult", [](HostCall &c) { launch(c, false); }),
};

const ScriptMember kReverseGeocodingMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)",
                              [](HostCall &c) {
                                  auto *s = new GeocodingService(scriptobj::ownerArg(c), true);
                                  c.result = Value::object(scriptobj::adopt(c, s, "TWebGMapsReverseGeocoding"));
                              }),
    ScriptMember::method("function LaunchReverseGeocoding: TGeocodingResult", [](HostCall &c) { launch(c, true); }),
};

template<auto Member> void addressPart(HostCall &c) { c.result = str(self<GeoAddress>(c)->place.*Member); }

const ScriptMember kAddressMembers[] = {
    ScriptMember::property("Street", "String", addressPart<&GeoPlace::street>),
    ScriptMember::property("StreetNumber", "String", addressPart<&GeoPlace::streetNumber>),
    ScriptMember::property("District", "String", addressPart<&GeoPlace::district>),
    ScriptMember::property("City", "String", addressPart<&GeoPlace::city>),
    ScriptMember::property("Region", "String", addressPart<&GeoPlace::region>),
    ScriptMember::property("PostalCode", "String", addressPart<&GeoPlace::postalCode>),
    ScriptMember::property("Country", "String", addressPart<&GeoPlace::country>),
    ScriptMember::property("CountryCode", "String", addressPart<&GeoPlace::countryCode>),
    ScriptMember::property("FormattedAddress", "String", addressPart<&GeoPlace::formatted>),
};

void addClassOnce(Engine &e, const char *name, const char *ancestor)
{
    if (!e.hasClass(name))
        e.addClass(name, ancestor);
}

} // namespace

void RegisterMapClasses(Engine &e, HostObjects &objects)
{
    addClassOnce(e, "TCollectionItem", "TPersistent");
    addClassOnce(e, "TCollection", "TPersistent");
    addClassOnce(e, "TOwnedCollection", "TCollection");

    struct Bound {
        const QMetaObject *meta;
        const char *name, *ancestor;
    };
    const Bound bound[] = {
        {&MapOptionsPart::staticMetaObject, "TMapOptions", "TPersistent"},
        {&MapLocation::staticMetaObject, "TLocation", "TPersistent"},
        {&MapBounds::staticMetaObject, "TBounds", "TPersistent"},
        {&MapLabelPart::staticMetaObject, "TMapLabel", "TPersistent"},
        {&MapMarkerPart::staticMetaObject, "TMarker", "TCollectionItem"},
        {&MapMarkersPart::staticMetaObject, "TMarkers", "TCollection"},
        {&MapPolylineItemPart::staticMetaObject, "TPolylineItem", "TCollectionItem"},
        {&MapPolylinesPart::staticMetaObject, "TPolylines", "TCollectionItem"},
        {&MapPolylinePart::staticMetaObject, "TPolyline", "TPersistent"},
        {&MapPathItemPart::staticMetaObject, "TPathItem", "TCollectionItem"},
        {&MapPathPart::staticMetaObject, "TPath", "TOwnedCollection"},
        {&MapPolygonPart::staticMetaObject, "TMapPolygon", "TPersistent"},
        {&MapPolygonItemPart::staticMetaObject, "TPolygonItem", "TCollectionItem"},
        {&MapPolygonsPart::staticMetaObject, "TPolygons", "TCollectionItem"},
        {&GeoAddress::staticMetaObject, "TWebGMapsAddress", "TPersistent"},
        {&GeocodingService::staticMetaObject, "TWebGMapsGeocodingService", "TComponent"},
    };
    for (const Bound &b : bound)
        objects.bindClass(b.meta, b.name, b.ancestor);

    orvanta::script::ClassBuilder options = e.addClass("TMapOptions", "TPersistent");
    for (const Option &o : kOptions)
        options.property(o.name, o.type, optionGet, optionSet);
    AddMembers(e.addClass("TLocation", "TPersistent"), kLocationMembers);
    AddMembers(e.addClass("TBounds", "TPersistent"), kBoundsMembers);
    AddMembers(e.addClass("TMapLabel", "TPersistent"), kLabelMembers);
    AddMembers(e.addClass("TMarker", "TCollectionItem"), kMarkerMembers);
    AddMembers(e.addClass("TMarkers", "TCollection"), kMarkersMembers);
    AddMembers(e.addClass("TPolylineItem", "TCollectionItem"), kPolylineItemMembers);
    AddMembers(e.addClass("TPolylines", "TCollectionItem"), kPolylinesMembers);
    AddMembers(e.addClass("TPolyline", "TPersistent"), kPolylineMembers);
    AddMembers(e.addClass("TPathItem", "TCollectionItem"), kPathItemMembers);
    AddMembers(e.addClass("TPath", "TOwnedCollection"), kPathMembers);
    AddMembers(e.addClass("TMapPolygon", "TPersistent"), kPolygonMembers);
    AddMembers(e.addClass("TPolygonItem", "TCollectionItem"), kPolygonItemMembers);
    AddMembers(e.addClass("TPolygons", "TCollectionItem"), kPolygonsMembers);
    AddMembers(e.addClass("TdbMap", ""), kMapMembers);

    AddMembers(e.addClass("TWebGMapsAddress", "TPersistent"), kAddressMembers);
    AddMembers(e.addClass("TWebGMapsGeocodingService", "TComponent"), kServiceMembers);
    AddMembers(e.addClass("TWebGMapsGeocoding", "TWebGMapsGeocodingService"), kGeocodingMembers);
    AddMembers(e.addClass("TWebGMapsReverseGeocoding", "TWebGMapsGeocodingService"), kReverseGeocodingMembers);
}
