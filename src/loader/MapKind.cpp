/*
 * Registers the TdbMap form kind with three parts: a factory that creates the map, readMap for its
 * keys, and routeMap for its events. readMap reads coordinates in the C locale and turns the
 * language name into an index into LanguageNames. It also rewrites the marker HTML's line breaks
 * as CRLF. routeMap connects the map's MapEvent signal so that each event reads the procedure name
 * held in the property the event names. It then calls that procedure through ScriptHost with the
 * map as the first argument. The event keys readMap stores are the property names routeMap later
 * reads.
 */
#include "loader/MapKind.h"

#include "controls/TdbMap.h"
#include "core/ScriptSeam.h"
#include "loader/ComponentLoader.h"

#include <QLocale>
#include <QPointer>

namespace {

// The map events a project may name a procedure for, in the order forms.xml lists them.
const std::initializer_list<const char *> MapEventKeys = {
    "dbOnMapClick",         "dbOnMapDblClick",       "dbOnMapMouseEnter",      "dbOnMapMouseExit",
    "dbOnMapMouseMove",     "dbOnMapMove",           "dbOnMapMoveEnd",         "dbOnMapMoveStart",
    "dbOnMapTypeChange",    "dbOnMapZoomChange",     "dbOnMarkerClick",        "dbOnMarkerDblClick",
    "dbOnMarkerDrag",       "dbOnMarkerDragEnd",     "dbOnMarkerDragStart",    "dbOnMarkerInfoWindowCloseClick",
    "dbOnMarkerMouseDown",  "dbOnMarkerMouseEnter",  "dbOnMarkerMouseExit",    "dbOnMarkerMouseUp",
    "dbOnStreetViewChange", "dbOnStreetViewMove",    "dbOnWebGMapsError",      "dbOnPolylineClick",
    "dbOnPolylineDblClick", "dbOnPolylineMouseDown", "dbOnPolylineMouseEnter", "dbOnPolylineMouseExit",
    "dbOnPolylineMouseUp",  "dbOnPolylineChanged",   "dbOnPolygonClick",       "dbOnPolygonDblClick",
    "dbOnPolygonMouseDown", "dbOnPolygonMouseEnter", "dbOnPolygonMouseExit",   "dbOnPolygonMouseUp",
    "dbOnPolygonChanged",   "dbOnMarkerZoomIn",      "dbOnMarkerZoomOut"};

// Name-to-ordinal pairs; readMap falls back to 0 (mtDefault).
const FormValue::EnumNames MapTypeNames = {{"mtDefault", 0}, {"mtSatellite", 1}, {"mtHybrid", 2}, {"mtTerrain", 3}};

// A name's position in this array is the number stored for "Language", so the order must not
// change; index 0 is also the fallback.
const char *const LanguageNames[] = {"lnDefault",
                                     "lnArabic",
                                     "lnBasque",
                                     "lnBulgarian",
                                     "lnBengali",
                                     "lnCatalan",
                                     "lnCzech",
                                     "lnDanish",
                                     "lnGerman",
                                     "lnGreek",
                                     "lnEnglish",
                                     "lnEnglish_Australian",
                                     "lnEnglish_GreatBritain",
                                     "lnSpanish",
                                     "lnFarsi",
                                     "lnFinnish",
                                     "lnFilipino",
                                     "lnFrench",
                                     "lnGalician",
                                     "lnGujarati",
                                     "lnHindi",
                                     "lnCroatian",
                                     "lnHungarian",
                                     "lnIndonesian",
                                     "lnItalian",
                                     "lnHebrew",
                                     "lnJapanese",
                                     "lnKannada",
                                     "lnKorean",
                                     "lnLithuanian",
                                     "lnLatvian",
                                     "lnMalayalam",
                                     "lnMarathi",
                                     "lnDutch",
                                     "lnNorwegian",
                                     "lnPolish",
                                     "lnPortuguese",
                                     "lnPortuguese_Brazil",
                                     "lnPortuguese_Portugal",
                                     "lnRomanian",
                                     "lnRussian",
                                     "lnSlovak",
                                     "lnSlovenian",
                                     "lnSerbian",
                                     "lnSwedish",
                                     "lnTagalog",
                                     "lnTamil",
                                     "lnTelugu",
                                     "lnThai",
                                     "lnTurkish",
                                     "lnUkrainian",
                                     "lnVietnamese",
                                     "lnChinese_Simplified",
                                     "lnChinese_Tradtional"};

// A coordinate written with a point; false for anything else (a comma included).
bool pointNumber(const QString &text, double *out)
{
    // Surrounding spaces are trimmed first, so " 4.9 " parses as 4.9.
    bool ok = false;
    *out = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

void readMap(KeyReader &r, QWidget *w)
{
    auto *map = static_cast<TdbMap *>(w);
    r.geometry();
    r.texts({"dbTable", "dbFieldLatitude", "dbFieldLongitude"});
    r.text("APIKey");
    double lat = 0, lon = 0;
    // Both coordinates must parse, or neither is stored and the map does not pan; the longitude is
    // not read at all if the latitude fails.
    if (pointNumber(r.attr("DefaultLatitude"), &lat) && pointNumber(r.attr("DefaultLongitude"), &lon)) {
        map->DefaultLatitude = lat;
        map->DefaultLongitude = lon;
        map->MapPanTo(lat, lon);
    }
    r.boolean("DefaultToCurrentLocation", false);
    r.boolean("DisableDoubleClickZoom", true);
    r.boolean("DisableMenu", false);
    r.boolean("DisablePOI", false);
    r.boolean("Draggable", true);
    r.boolean("EnableKeyboard", true);
    r.text("FormMarker");
    int language = 0;
    const QString lang = r.attr("Language");
    // The match is exact and case-sensitive; "lnGerman" gives 8, and a missing or unknown name
    // leaves 0.
    for (int i = 0; i < int(std::size(LanguageNames)); ++i)
        if (lang == QLatin1String(LanguageNames[i]))
            language = i;
    // Stored as a plain integer, not through an enumeration table.
    r.setValue("Language", language);
    r.enumeration("MapType", MapTypeNames, 0);
    r.boolean("MarkersDraggable", false);
    QString html = r.attr("MarkerInfoHTML");
    // CRLF first becomes LF so that the next step does not double it; "a\r\nb\nc" ends as
    // "a\r\nb\r\nc".
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    html.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    r.setValue("MarkerInfoHTML", html);
    r.boolean("ScrollWheel", true);
    r.boolean("ShowBicycling", false);
    r.boolean("ShowTraffic", false);
    r.integer("ZoomMap", 10);
    // These are the property names routeMap reads when MapEvent fires.
    r.texts(MapEventKeys);
}

// Each map event calls the procedure its dbOn... property names, with the map first.
void routeMap(QWidget *w, ControlEventSink *sink)
{
    auto *map = static_cast<TdbMap *>(w);
    // The guard becomes null once the map is destroyed, and the lambda then returns without
    // calling anything.
    QPointer<TdbMap> guard(map);
    QObject::connect(
        map, &TdbMap::MapEvent, sink,
        [guard](const char *property, const QVariantList &args) {
            if (!guard)
                return;
            // `property` is the dbOn... key of the event; the value is the procedure name that
            // readMap stored under it.
            const QString name = guard->property(property).toString();
            // An event whose key names no procedure is ignored.
            if (name.isEmpty())
                return;
            // The map comes first, followed by the event's own arguments in the order the signal
            // gave them.
            QVariantList all{QVariant::fromValue<QObject *>(guard.data())};
            all += args;
            ScriptHost().CallFunction(name, all);
        },
        Qt::DirectConnection);
}

} // namespace

void RegisterMapKind()
{
    using C = ComponentKind;
    ComponentKind kind{QStringLiteral("TdbMap"), [](QWidget *parent) -> QWidget * { return new TdbMap(parent); },
                       readMap, C::Visible | C::TabStop};
    // The kind gets the map's meta-object and its event route directly, since it is built without
    // ControlKind.
    kind.meta = &TdbMap::staticMetaObject;
    kind.route = routeMap;
    kind.windowed = false;
    RegisterComponentKind(kind);
}
