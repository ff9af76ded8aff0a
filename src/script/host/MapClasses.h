#pragma once
// The map's objects for scripts: Map.Markers (TMarkers of TMarker, each with its TMapLabel),
// Map.Polylines and Map.Polygons (TPolylineItem with its TPolyline, TPolygonItem with its
// TMapPolygon, both with a TPath of TPathItem points), Map.MapOptions and
// Map.CurrentLocation; the values TLocation and TBounds; and the geocoders
// TWebGMapsGeocoding and TWebGMapsReverseGeocoding with their TWebGMapsAddress.
//
// A part of a map is a live view: it reads and writes the map's own marker or line, and the
// map redraws at once. It finds its item by the item's own number, not by index, so it
// follows the item when others are added, removed or reordered; once the item or the map is
// gone, using the part is a script error that says so.
#include "controls/MapGeocoder.h"
#include "script/host/QtBinding.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TdbMap;

class MapPart : public QObject {
    Q_OBJECT
public:
    MapPart(TdbMap *map, quint64 uid, int point, QObject *parent);
    TdbMap *map() const;
    const quint64 uid; // the marker or path (MapMarker::uid, MapPath::uid); 0 for a list
    const int point;   // a path point's index; -1 otherwise

private:
    QPointer<TdbMap> m_map;
};

class MapMarkersPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapMarkerPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapLabelPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolylinesPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolygonsPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolylineItemPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolylinePart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolygonItemPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPolygonPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPathPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapPathItemPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};
class MapOptionsPart : public MapPart {
    Q_OBJECT
public:
    using MapPart::MapPart;
};

// A position. Free-standing (a bounds' corner, a map's current location), not a view.
class MapLocation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double latitude = 0, longitude = 0;
};

// A box from its south-west to its north-east corner.
class MapBounds : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The corners, made again should a script have deleted one through the methods every
    // QObject has.
    MapLocation *northEast() { return corner(m_northEast); }
    MapLocation *southWest() { return corner(m_southWest); }

private:
    MapLocation *corner(QPointer<MapLocation> &p)
    {
        if (!p)
            p = new MapLocation(this);
        return p;
    }
    QPointer<MapLocation> m_northEast, m_southWest;
};

// What a geocoder found about a place.
class GeoAddress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    GeoPlace place;
};

// TWebGMapsGeocoding (an address to a position) and TWebGMapsReverseGeocoding (a position to
// an address), over the geocoder that settings.ini names.
class GeocodingService : public QObject {
    Q_OBJECT
public:
    GeocodingService(QObject *owner, bool reverse);
    const bool reverse;
    QString address;                    // what to look up (geocoding)
    double latitude = 0, longitude = 0; // where to look (reverse geocoding)
    double resultLatitude = 0, resultLongitude = 0;
    GeoAddress *result()
    {
        if (!m_result)
            m_result = new GeoAddress(this);
        return m_result;
    }

private:
    QPointer<GeoAddress> m_result;
};

void RegisterMapClasses(orvanta::script::Engine &e, HostObjects &objects);
