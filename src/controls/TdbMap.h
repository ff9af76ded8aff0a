#pragma once
// The map control: Web-Mercator tiles (from the [map] section of settings.ini: a tile URL
// template or an MBTiles file; without either, a plain graticule), markers with titles and
// icons, info windows in Qt rich text, polylines and polygons, pan with the mouse and the
// keys, zoom with the wheel and the keys.
//
// On a record form it works in one of two ways. Bound to the form's own table it shows the
// record's position as one marker, which the Save button writes back (a data field). Bound
// to a table that links to the form's table ("id_" + table), it shows the record's child
// records as markers (ManyMarkers): the user sets, moves, edits and deletes them, and the
// Save button writes all changes in one transaction.
//
// Visible effects: DisableMenu, DisableDoubleClickZoom, Draggable (panning), EnableKeyboard,
// ScrollWheel, ZoomMap, DefaultLatitude and DefaultLongitude (the start centre),
// MarkersDraggable, MarkerInfoHTML, FormMarker. Stored without effect: APIKey, Language,
// MapType (one kind of tiles), DisablePOI, ShowBicycling, ShowTraffic, DefaultToCurrentLocation
// (no location service), the API* properties.
#include "controls/DataField.h"
#include "controls/MapSql.h"
#include "controls/MapTiles.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QLabel;
class QFrame;
class TAForm;

// Every marker and line carries a number of its own, so that what refers to one from outside
// (a script's marker object) finds it again after others were added, removed or reordered,
// and learns when it is gone.
quint64 NextMapItemId();

struct MapMarker {
    quint64 uid = NextMapItemId();
    int dbID = -1; // the record's id; -1 until saved
    QString title;
    double lat = 0, lon = 0;
    bool draggable = false;
    bool visible = true;
    bool posChanged = false;  // dragged since it was loaded
    bool dataChanged = false; // edited in the marker form since it was loaded
    QString data;             // "delete": hidden, deleted on save
    QStringList fields;       // the marker form's fields and their values
    QVariantList values;
    QColor color = QColor(214, 48, 49);
    QImage icon;      // drawn in place of the pin when set
    QString iconFile; // where the icon came from
    // A text box beside the pin, its top left corner that many pixels from the pin's point.
    QString label;
    int labelLeft = 12, labelTop = -8;
};

struct MapPath {
    quint64 uid = NextMapItemId();
    QList<QPointF> points; // (latitude, longitude)
    QColor color = Qt::red;
    int width = 2;
    bool polygon = false;
    QColor fill = QColor(255, 0, 0, 60);
    QString name;
    bool visible = true;
    // False while a script builds the line: it is drawn once the script creates it on the map.
    bool created = true;
};

class TdbMap : public QWidget, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbFieldLatitude MEMBER dbFieldLatitude)
    Q_PROPERTY(QString dbFieldLongitude MEMBER dbFieldLongitude)
    Q_PROPERTY(QString APIKey MEMBER APIKey)
    Q_PROPERTY(double DefaultLatitude MEMBER DefaultLatitude)
    Q_PROPERTY(double DefaultLongitude MEMBER DefaultLongitude)
    Q_PROPERTY(bool DefaultToCurrentLocation MEMBER DefaultToCurrentLocation)
    Q_PROPERTY(bool DisableDoubleClickZoom MEMBER DisableDoubleClickZoom)
    Q_PROPERTY(bool DisableMenu MEMBER DisableMenu)
    Q_PROPERTY(bool DisablePOI MEMBER DisablePOI)
    Q_PROPERTY(bool Draggable MEMBER Draggable)
    Q_PROPERTY(bool EnableKeyboard MEMBER EnableKeyboard)
    Q_PROPERTY(QString FormMarker MEMBER FormMarker)
    Q_PROPERTY(QString FormMarkerName MEMBER FormMarker)
    Q_PROPERTY(int Language MEMBER Language)
    Q_PROPERTY(int MapType MEMBER MapType)
    Q_PROPERTY(bool MarkersDraggable MEMBER MarkersDraggable)
    Q_PROPERTY(QString MarkerInfoHTML MEMBER MarkerInfoHTML)
    Q_PROPERTY(bool ScrollWheel MEMBER ScrollWheel)
    Q_PROPERTY(bool ShowBicycling MEMBER ShowBicycling)
    Q_PROPERTY(bool ShowTraffic MEMBER ShowTraffic)
    Q_PROPERTY(int ZoomMap READ zoom WRITE setZoom)
    Q_PROPERTY(bool ManyMarkers MEMBER ManyMarkers)
    Q_PROPERTY(bool dbVisible MEMBER dbVisible)
    Q_PROPERTY(QString APIChannel MEMBER APIChannel)
    Q_PROPERTY(QString APIClientID MEMBER APIClientID)
    Q_PROPERTY(QString APISignature MEMBER APISignature)
    Q_PROPERTY(QString APIClientAuthURL MEMBER APIClientAuthURL)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)

Q_SIGNALS:
    // A map event for the project's script: `property` names the dbOn... property that holds
    // the procedure; the sender comes first in the procedure's arguments, then `args`.
    void MapEvent(const char *property, const QVariantList &args);

public:
    explicit TdbMap(QWidget *parent = nullptr);
    ~TdbMap() override;

    // ---- View
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);
    double centerLatitude() const;
    double centerLongitude() const;
    Q_INVOKABLE bool MapPanTo(double latitude, double longitude);
    Q_INVOKABLE bool MapPanBy(int x, int y);
    // Shows the box (south-west to north-east) at the largest zoom that holds it.
    Q_INVOKABLE bool MapZoomTo(double south, double west, double north, double east);
    QPointF toScreen(double lat, double lon) const;
    void fromScreen(const QPointF &p, double *lat, double *lon) const;
    // Pans to one marker, or fits every visible marker in view.
    void fitMarkers();

    // ---- Markers
    Q_INVOKABLE int AddMarker(int id, const QString &title, double longitude, double latitude);
    Q_INVOKABLE bool DeleteMapMarker(int index);
    Q_INVOKABLE void ClearMarkers();
    Q_INVOKABLE int MarkerCount() const { return int(m_markers.size()); }
    const QList<MapMarker> &markers() const { return m_markers; }
    MapMarker &marker(int index) { return m_markers[index]; }
    // The marker's index now; -1 when it was removed.
    int markerIndex(quint64 uid) const;
    // Moves a marker to another place in the list (the drawing order); open info windows close.
    bool moveMarkerIndex(int from, int to);
    // After markers were changed in place: info windows follow them and the map redraws.
    void markersChanged();
    // The marker under a point of the widget, or -1.
    int markerAt(const QPointF &pos) const;
    // The marker moved by a drag: its new position, PosChanged, and the drag-end event.
    void moveMarker(int index, double lat, double lon);
    Q_INVOKABLE bool SetMarkerIcon(int index, const QString &fileName);

    // ---- Info windows
    Q_INVOKABLE bool OpenMarkerInfoWindowHtml(int index, const QString &html);
    Q_INVOKABLE bool CloseMarkerInfoWindowHtml(int index);
    Q_INVOKABLE void CloseAllMarkersInfoWindow();
    // The text of the open info window of the marker, empty when none is open.
    QString infoWindowHtml(int index) const;
    // MarkerInfoHTML filled with the marker's fields, position and id.
    QString markerInfoHtml(int index) const;

    // ---- Lines and areas
    // Latitude, longitude, latitude, longitude...
    int AddPolyline(const QVariantList &latLonPairs, const QColor &color = Qt::red, int width = 2);
    int AddPolygon(const QVariantList &latLonPairs, const QColor &color = Qt::red, int width = 2);
    int addPath(const MapPath &path);
    Q_INVOKABLE bool DeleteMapPolyline(int index);
    Q_INVOKABLE bool DeleteMapPolygon(int index);
    Q_INVOKABLE bool ClearPolylines();
    Q_INVOKABLE bool ClearPolygons();
    const QList<MapPath> &paths() const { return m_paths; }
    MapPath &path(int index) { return m_paths[index]; }
    // The path's index now; -1 when it was removed.
    int pathIndex(quint64 uid) const;
    bool movePathIndex(int from, int to);
    // The polyline or polygon under a point of the widget (the top-most), or -1.
    int pathAt(const QPointF &pos) const;

    // ---- Files
    // Draws the GPX file's tracks and routes (waypoints become markers); returns the route's
    // name, or an empty text (after a message) when the file cannot be read.
    // `color` is a TColor (0x00BBGGRR). No defaults here: scripts pass every argument.
    Q_INVOKABLE QString LoadGPSRoute(const QString &fileName, int color, int width, bool zoomToRoute);
    // Points of interest: one marker per line "longitude,latitude,title" (the title may be
    // quoted with double quotes).
    Q_INVOKABLE bool LoadMarkersFromPoi(const QString &fileName);
    Q_INVOKABLE bool SaveMarkersToPoi(const QString &fileName);

    // ---- Other members scripts call
    QImage ScreenShot();
    Q_INVOKABLE static double Distance(double la1, double lo1, double la2, double lo2);
    Q_INVOKABLE bool Launch() { return true; }
    Q_INVOKABLE bool GetCurrentLocation() { return false; }
    Q_INVOKABLE void SwitchToStreetView() { }
    Q_INVOKABLE void SwitchToMap() { }

    // ---- Context menu: "Set marker", "Set marker at address", "Delete marker"
    QMenu *menu() const { return m_menu; }
    QAction *setMarkerAction() const { return m_setMarker; }
    QAction *setMarkerAtAddressAction() const { return m_setAtAddress; }
    QAction *deleteMarkerAction() const { return m_deleteMarker; }
    // What a right click at `pos` prepares (the remembered position or marker, the entries
    // shown); the menu then opens there unless `popup` is false.
    void prepareMenu(const QPointF &pos, bool popup = true);
    void setMarkerAtClick();
    void setMarkerAtAddress();
    void deleteClickedMarker();
    // Looks up an address at the geocoder of settings.ini; `done` learns whether a marker was set.
    void geocode(const QString &address, std::function<void(bool)> done = {});

    // ---- Records
    // The marker form's fields: those of the listed controls of its first Save button that
    // are bound to dbTable.
    bool FindMarkerFields(TAForm *form);
    QStringList markerFields() const { return m_markerFields; }
    // Opens the marker form for the marker; true when the user confirmed it.
    bool ShowMarkerForm(int index, bool isNew);
    Q_INVOKABLE void ShowChildMarkers(const QString &foreignKey, qint64 parentId);
    // Writes the new, deleted, moved and edited markers in one transaction. On failure the
    // database keeps its markers, the error is reported, the map keeps the user's changes,
    // and the result is false.
    Q_INVOKABLE bool SaveChildMarkers(const QString &foreignKey, qint64 parentId);

    // What the actions layer does for the map: prepare a form for a new record, and reload
    // the lists of a table after a save.
    struct Operations {
        void (*prepareNewRecord)(TAForm *form) = nullptr;
        void (*fillDictionaries)(const QString &table) = nullptr;
    };
    static void setOperations(const Operations &ops);

    // The tile source; read from settings.ini when first needed unless a test set one.
    void setTileConfig(const MapTileConfig &config);
    MapTileConfig tileConfig();
    MapTileLoader *tileLoader();
    // Whether the corner note about a missing tile source is shown.
    bool showsTileHint();

    // ---- Data field: the record's own position
    void clearValue() override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    Required checkRequired(const FieldScope &scope) override;

    QString dbTable, dbFieldLatitude, dbFieldLongitude, APIKey, FormMarker, MarkerInfoHTML;
    QString APIChannel, APIClientID, APISignature, APIClientAuthURL;
    double DefaultLatitude = 50.4501, DefaultLongitude = 30.5234;
    bool DefaultToCurrentLocation = false, DisableDoubleClickZoom = true, DisableMenu = false, DisablePOI = false;
    bool Draggable = true, EnableKeyboard = true, MarkersDraggable = false, ScrollWheel = true;
    bool ShowBicycling = false, ShowTraffic = false, ManyMarkers = false, dbVisible = true;
    int Language = 0, MapType = 0;

    // The right-clicked position and marker.
    double clickLatitude() const { return m_clickLat; }
    double clickLongitude() const { return m_clickLon; }
    int clickedMarker() const { return m_clickedMarker; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void emitAt(const char *property, const QPointF &pos);
    void emitMarker(const char *property, int index, QVariantList extra = {});
    // dbOnPolyline... or dbOnPolygon... followed by `event`, for the path under `pos`; false
    // when there is none.
    bool emitPath(const QPointF &pos, const char *event, QVariantList extra = {});
    void zoomAround(int newZoom, const QPointF &anchor);
    void placeInfoWindows();
    void paintGraticule(QPainter &p);
    void paintTiles(QPainter &p);
    void paintPaths(QPainter &p);
    void paintMarkers(QPainter &p);
    QString controlTable(QWidget *w) const;
    // The marker's values as they come from a record: typed by the schema's field types.
    void readMarkerFields(MapMarker &m, const class ResultSet &rs, const AppContext &app);
    QList<MarkerRecord> markerRecords() const;

    QPointF m_center; // world pixels at m_zoom
    int m_zoom = 10;
    QList<MapMarker> m_markers;
    QList<MapPath> m_paths;
    QHash<int, QFrame *> m_infoWindows; // marker index -> window
    QStringList m_markerFields, m_markerComponents;
    MapTileConfig m_config;
    bool m_configSet = false;
    MapTileLoader *m_loader = nullptr;

    QMenu *m_menu = nullptr;
    QAction *m_setMarker = nullptr, *m_setAtAddress = nullptr, *m_deleteMarker = nullptr;
    double m_clickLat = 0, m_clickLon = 0;
    int m_clickedMarker = -1;

    // Mouse state
    QPointF m_pressPos, m_lastPos;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    int m_dragMarker = -1;
    bool m_moved = false;
    int m_hoverMarker = -1;
};
