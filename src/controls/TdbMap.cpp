/*
 * A Qt map widget that keeps markers and line or area paths in latitude and longitude. It projects
 * them through MapGeo world pixels around m_center at m_zoom, and draws map tiles from a
 * MapTileLoader (created on first use) or, when no tiles are set, a degree grid. Mouse, wheel and
 * key input is reported as MapEvent signals named by property strings such as "dbOnMarkerClick".
 * The widget also acts as a form data field. In single-marker mode it reads and writes the
 * record's own latitude and longitude columns. In child mode (ManyMarkers) it loads and saves
 * child rows through an "id_<table>" foreign key, all in one transaction. Info windows and the
 * hover, drag and click state refer to markers by index, so every removal or reordering closes the
 * windows and resets those indexes.
 */
#include "controls/TdbMap.h"

#include "controls/MapGeo.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbEditCount.h"
#include "controls/VclTypes.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"
#include "util/VclColor.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamReader>
#include <atomic>
#include <cmath>

namespace {

// Hooks shared by every TdbMap, held in a function-local static; setOperations replaces the whole
// set, and each caller checks that a hook is set before calling it.
TdbMap::Operations &operations()
{
    static TdbMap::Operations ops;
    return ops;
}

// Message texts shown when geocoding fails and, painted over the map, when no tile source is
// configured.
const QString GeocodingProblem = QStringLiteral("Problem with the geocoding of the address.");
const QString TileHint =
    QStringLiteral("No map tiles are set: add tiles=<URL with {z}/{x}/{y}> or mbtiles=<file> to the [map] section "
                   "of settings.ini.");

// One row of named values, for showing a marker's data in the marker form through the
// controls' own record display.
class ValuesRow : public ResultSet {
public:
    // Holds one row: eof() stays false until next() is called once, after which the row counts as
    // read.
    ValuesRow(const QStringList &names, const QVariantList &values) : m_names(names), m_values(values) { }
    bool eof() const override { return m_done; }
    void next() override { m_done = true; }
    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int c) const override { return m_names.value(c); }
    QVariant value(int c) const override
    {
        const QVariant v = m_values.value(c);
        // Booleans come back as the digits a database gives.
        return v.typeId() == QMetaType::Bool ? QVariant(v.toBool() ? 1ll : 0ll) : v;
    }
    // A value counts as null when it is missing (index past the list), invalid, or a null
    // QVariant.
    bool isNull(int c) const override { return !m_values.value(c).isValid() || m_values.value(c).isNull(); }
    QString text(int c) const override
    {
        // Doubles are written in C notation with 15 significant digits, so 52.52 shows as "52.52"
        // whatever the user's locale; other types use QVariant's own text.
        const QVariant v = value(c);
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }

private:
    QStringList m_names;
    QVariantList m_values;
    bool m_done = false;
};

// A value the controls wrote as SQL, back as a typed value; false for what is no value a
// marker keeps (a bound parameter).
bool fromSqlValue(const SqlDialect &d, const QString &sql, QVariant *out)
{
    // The word NULL in any letter case becomes an invalid QVariant, which ValuesRow::isNull and
    // markerInfoHtml treat as no value.
    if (sql.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        *out = QVariant();
        return true;
    }
    // A leading colon names a bound parameter; returning false makes ShowMarkerForm leave that
    // column out of the marker.
    if (sql.startsWith(QLatin1Char(':')))
        return false;
    // A quoted literal runs from the first quote to a closing quote at the end; any prefix before
    // the first quote is dropped, and a lone "'" fails the size check and ends up as plain text.
    const qsizetype open = sql.indexOf(QLatin1Char('\''));
    if (open >= 0 && sql.endsWith(QLatin1Char('\'')) && sql.size() > open + 1) {
        const QString inner = sql.mid(open + 1, sql.size() - open - 2);
        // Undo the dialect's escaping: doubled quotes, and in MySQL also backslash escapes.
        QString plain = inner;
        // Doubled quotes are undone first: 'O''Brien' gives inner O''Brien and plain O'Brien; if
        // escaping plain again gives back inner, that reading is kept.
        plain.replace(QLatin1String("''"), QLatin1String("'"));
        // When re-escaping does not reproduce inner, the dialect used backslash escapes, so the
        // text is decoded by hand: \n and \r become line breaks, any other escaped character
        // stands for itself, and '' still becomes one quote; for example It\'s gives It's.
        if (d.escape(plain) != inner) {
            QString alt;
            for (qsizetype i = 0; i < inner.size(); ++i) {
                if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()) {
                    const QChar c = inner[++i];
                    alt += c == QLatin1Char('n') ? QChar(u'\n') : c == QLatin1Char('r') ? QChar(u'\r') : c;
                } else if (inner[i] == QLatin1Char('\'') && i + 1 < inner.size() && inner[i + 1] == QLatin1Char('\'')) {
                    alt += QLatin1Char('\'');
                    ++i;
                } else {
                    alt += inner[i];
                }
            }
            plain = alt;
        }
        *out = plain;
        return true;
    }
    // Integers are tried before doubles, so "42" stays a 64-bit integer while "3.5" becomes a
    // double.
    bool ok = false;
    const qlonglong n = sql.toLongLong(&ok);
    if (ok) {
        *out = n;
        return true;
    }
    const double x = sql.toDouble(&ok);
    if (ok) {
        *out = x;
        return true;
    }
    *out = sql;
    return true;
}

QString unquoted(const SqlDialect &d, QString column)
{
    // Strips one pair of the dialect's quote characters when the name starts and ends with one;
    // with a double quote as quoteChar, "name" becomes name and an unquoted name is returned
    // unchanged.
    const QString q = d.quoteChar();
    if (column.size() >= 2 && column.startsWith(q) && column.endsWith(q))
        column = column.mid(1, column.size() - 2);
    return column;
}

// A number as stored: typed on MySQL, text (with a point or in the user's locale) on SQLite.
bool readCoordinate(const QVariant &v, double *out)
{
    // A null or invalid value is never a coordinate.
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    // Numeric types convert directly; text is read in C notation first, then in the user's locale,
    // so "12,5" is read as 12.5 under a locale with a decimal comma.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        *out = v.toDouble(&ok);
    } else {
        const QString t = v.toString().trimmed();
        *out = QLocale::c().toDouble(t, &ok);
        if (!ok)
            *out = QLocale().toDouble(t, &ok);
    }
    // Accepts only finite values within ±180; callers check latitude against ±90 themselves.
    return ok && std::isfinite(*out) && std::abs(*out) <= 180.0;
}

QString csvField(const QString &s)
{
    // Always quotes the field and doubles any inner quote: He said "hi" becomes "He said ""hi""",
    // the form csvSplit reads back.
    QString t = s;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QStringList csvSplit(const QString &line)
{
    // Commas split fields only outside quotes, and "" inside quotes gives one quote. For example
    // 1,2,"a,b" gives [1, 2, a,b]. A trailing comma yields a final empty field, and an empty line
    // yields one empty field.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cur += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

} // namespace

// Replaces the shared hooks for every map at once, including maps that already exist.
void TdbMap::setOperations(const Operations &ops) { operations() = ops; }

TdbMap::TdbMap(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking lets mouseMoveEvent see moves with no button down, which the hover enter and
    // exit events need; the opaque-paint attribute is set because paintEvent fills the whole
    // rectangle first.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(32, 32);
    m_zoom = 10;
    m_center = MapGeo::toWorld(DefaultLatitude, DefaultLongitude, m_zoom);
    // The three context-menu actions are created and connected once; prepareMenu only renames them
    // and switches which ones are visible.
    m_menu = new QMenu(this);
    m_setMarker = m_menu->addAction(Lang().Set_marker);
    m_setAtAddress = m_menu->addAction(Lang().Set_marker_at_address);
    m_deleteMarker = m_menu->addAction(Lang().Delete_marker);
    connect(m_setMarker, &QAction::triggered, this, &TdbMap::setMarkerAtClick);
    connect(m_setAtAddress, &QAction::triggered, this, &TdbMap::setMarkerAtAddress);
    connect(m_deleteMarker, &QAction::triggered, this, &TdbMap::deleteClickedMarker);
}

TdbMap::~TdbMap() = default;

quint64 NextMapItemId()
{
    // A process-wide atomic counter starting at 1, so it never returns 0 and concurrent callers
    // get distinct values.
    static std::atomic<quint64> next{1};
    return next++;
}

// ---- Tile source

void TdbMap::setTileConfig(const MapTileConfig &config)
{
    // Marks the configuration as set so tileConfig stops reading settings, and deletes the loader
    // so that the next tileLoader() call builds one with the new configuration.
    m_config = config;
    m_configSet = true;
    delete m_loader;
    m_loader = nullptr;
    update();
}

MapTileConfig TdbMap::tileConfig()
{
    // The configuration is read from the settings of the widget's context only on first use,
    // unless setTileConfig has already supplied one.
    if (!m_configSet) {
        m_config = MapTileConfig::fromSettings(TAForm::contextOf(this));
        m_configSet = true;
    }
    return m_config;
}

MapTileLoader *TdbMap::tileLoader()
{
    // The loader is created on first use, by painting or by geocode; qOverload picks the
    // no-argument QWidget::update slot, so each arriving tile triggers a full repaint.
    if (!m_loader) {
        m_loader = new MapTileLoader(tileConfig(), this);
        connect(m_loader, &MapTileLoader::tileArrived, this, qOverload<>(&QWidget::update));
    }
    return m_loader;
}

bool TdbMap::showsTileHint() { return !tileConfig().hasTiles(); }

// ---- View

void TdbMap::setZoom(int zoom)
{
    // Zooming through setZoom keeps the geographic point at the widget centre in place.
    zoom = qBound(MapGeo::MinZoom, zoom, MapGeo::MaxZoom);
    if (zoom == m_zoom)
        return;
    zoomAround(zoom, QPointF(width() / 2.0, height() / 2.0));
}

void TdbMap::zoomAround(int newZoom, const QPointF &anchor)
{
    // Keeps the geographic point under the anchor fixed. The anchor is converted to latitude and
    // longitude at the old zoom, and after the zoom changes the centre is moved so that this point
    // lands at the same offset from the middle. A point 100 px right of centre stays 100 px right
    // of centre.
    newZoom = qBound(MapGeo::MinZoom, newZoom, MapGeo::MaxZoom);
    if (newZoom == m_zoom)
        return;
    double lat, lon;
    fromScreen(anchor, &lat, &lon);
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    m_zoom = newZoom;
    m_center = MapGeo::toWorld(lat, lon, m_zoom) - offset;
    placeInfoWindows();
    update();
    // Emitted only after an actual change, since equal or clamped-to-equal zooms return early.
    emit MapEvent("dbOnMapZoomChange", {m_zoom});
}

double TdbMap::centerLatitude() const
{
    double lat, lon;
    // m_center is in world pixels at the current zoom, so the centre coordinates are derived from
    // it on each call rather than stored.
    MapGeo::fromWorld(m_center, m_zoom, &lat, &lon);
    return lat;
}

double TdbMap::centerLongitude() const
{
    double lat, lon;
    MapGeo::fromWorld(m_center, m_zoom, &lat, &lon);
    return lon;
}

QPointF TdbMap::toScreen(double lat, double lon) const
{
    // World pixels of the point, minus the world pixels of the centre, plus half the widget size;
    // fromScreen is the exact inverse.
    return MapGeo::toWorld(lat, lon, m_zoom) - m_center + QPointF(width() / 2.0, height() / 2.0);
}

void TdbMap::fromScreen(const QPointF &p, double *lat, double *lon) const
{
    MapGeo::fromWorld(p - QPointF(width() / 2.0, height() / 2.0) + m_center, m_zoom, lat, lon);
}

bool TdbMap::MapPanTo(double latitude, double longitude)
{
    // Rejects NaN and infinite values; the zoom level is left unchanged.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    m_center = MapGeo::toWorld(latitude, longitude, m_zoom);
    placeInfoWindows();
    update();
    return true;
}

bool TdbMap::MapPanBy(int x, int y)
{
    // Moves the view by screen pixels: positive x shows what lies further right, and the content
    // shifts left. It always returns true.
    m_center += QPointF(x, y);
    placeInfoWindows();
    update();
    return true;
}

bool TdbMap::MapZoomTo(double south, double west, double north, double east)
{
    if (!std::isfinite(south) || !std::isfinite(west) || !std::isfinite(north) || !std::isfinite(east))
        return false;
    // The box must fit inside the widget less a 48 px margin, with at least 64 px; a 448×348
    // widget gives 400×300.
    const int w = qMax(64, width() - 48), h = qMax(64, height() - 48);
    int z = MapGeo::MaxZoom;
    // Searches downward from the highest zoom for the first level at which the box's corners fit;
    // if none fits, the loop stops at MinZoom.
    for (; z > MapGeo::MinZoom; --z) {
        const QPointF a = MapGeo::toWorld(north, west, z), b = MapGeo::toWorld(south, east, z);
        if (std::abs(b.x() - a.x()) <= w && std::abs(b.y() - a.y()) <= h)
            break;
    }
    const int old = m_zoom;
    m_zoom = z;
    // The new centre is the midpoint of the two corners in world pixels at the chosen zoom.
    m_center = (MapGeo::toWorld(north, west, z) + MapGeo::toWorld(south, east, z)) / 2.0;
    placeInfoWindows();
    update();
    if (old != m_zoom)
        emit MapEvent("dbOnMapZoomChange", {m_zoom});
    return true;
}

void TdbMap::fitMarkers()
{
    QList<const MapMarker *> shown;
    // Only visible markers count, so markers hidden for deletion do not stretch the view; with no
    // visible marker nothing changes.
    for (const MapMarker &m : m_markers)
        if (m.visible)
            shown << &m;
    if (shown.size() == 1) {
        MapPanTo(shown[0]->lat, shown[0]->lon);
        // A single marker gets panned to and, if the zoom is 17 or more, zoomed out to 16.
        if (m_zoom >= 17)
            setZoom(16);
    } else if (shown.size() > 1) {
        // Starts with an inverted box so the first marker sets all four edges.
        double s = 90, n = -90, w = 180, e = -180;
        for (const MapMarker *m : shown) {
            s = std::min(s, m->lat);
            n = std::max(n, m->lat);
            w = std::min(w, m->lon);
            e = std::max(e, m->lon);
        }
        MapZoomTo(s, w, n, e);
    }
}

// ---- Markers

int TdbMap::AddMarker(int id, const QString &title, double longitude, double latitude)
{
    // The arguments come as longitude then latitude. The returned index shifts when earlier
    // markers are removed or moved. The marker copies MarkersDraggable now, so later changes to
    // that flag do not affect existing markers.
    MapMarker m;
    m.dbID = id;
    m.title = title;
    m.lat = latitude;
    m.lon = longitude;
    m.draggable = MarkersDraggable;
    m_markers.append(m);
    update();
    return int(m_markers.size() - 1);
}

bool TdbMap::DeleteMapMarker(int index)
{
    if (index < 0 || index >= m_markers.size())
        return false;
    // Info windows are keyed by index, so all of them close before the indexes shift.
    CloseAllMarkersInfoWindow();
    m_markers.removeAt(index);
    m_hoverMarker = m_dragMarker = m_clickedMarker = -1;
    update();
    return true;
}

int TdbMap::markerIndex(quint64 uid) const
{
    // Linear search by uid; returns -1 when no marker has it.
    for (qsizetype i = 0; i < m_markers.size(); ++i)
        if (m_markers[i].uid == uid)
            return int(i);
    return -1;
}

bool TdbMap::moveMarkerIndex(int from, int to)
{
    if (from < 0 || from >= m_markers.size() || to < 0 || to >= m_markers.size())
        return false;
    // Moving a marker onto its own index succeeds without closing windows or resetting state.
    if (from == to)
        return true;
    // The info windows and the remembered markers go by index.
    CloseAllMarkersInfoWindow();
    m_markers.move(from, to);
    m_hoverMarker = m_dragMarker = m_clickedMarker = -1;
    update();
    return true;
}

void TdbMap::markersChanged()
{
    // For callers that changed m_markers directly: info windows are moved to the new positions and
    // the map is repainted.
    placeInfoWindows();
    update();
}

void TdbMap::ClearMarkers()
{
    CloseAllMarkersInfoWindow();
    m_markers.clear();
    m_hoverMarker = m_dragMarker = m_clickedMarker = -1;
    update();
}

int TdbMap::markerAt(const QPointF &pos) const
{
    // The top-most (last drawn) marker whose pin holds the point.
    for (qsizetype i = m_markers.size() - 1; i >= 0; --i) {
        const MapMarker &m = m_markers[i];
        if (!m.visible)
            continue;
        const QPointF p = toScreen(m.lat, m.lon);
        // The drawn pin's hit box is 20×32 px, from 30 px above the point to 2 px below it; an
        // icon's box is its own size, centred horizontally with its bottom edge on the point, as
        // paintMarkers draws it.
        QRectF r = m.icon.isNull()
            ? QRectF(p.x() - 10, p.y() - 30, 20, 32)
            : QRectF(p.x() - m.icon.width() / 2.0, p.y() - m.icon.height(), m.icon.width(), m.icon.height());
        if (r.contains(pos))
            return int(i);
    }
    return -1;
}

void TdbMap::moveMarker(int index, double lat, double lon)
{
    if (index < 0 || index >= m_markers.size())
        return;
    MapMarker &m = m_markers[index];
    m.lat = lat;
    m.lon = lon;
    // posChanged tells the save to write the new coordinates; the drag-end event is sent after the
    // marker and its window have moved.
    m.posChanged = true;
    placeInfoWindows();
    update();
    emitMarker("dbOnMarkerDragEnd", index);
}

bool TdbMap::SetMarkerIcon(int index, const QString &fileName)
{
    if (index < 0 || index >= m_markers.size())
        return false;
    QImage img;
    // An empty file name clears the icon back to the drawn pin; an image that fails to load leaves
    // the marker unchanged and returns false.
    if (!fileName.isEmpty() && !img.load(fileName))
        return false;
    m_markers[index].icon = img;
    m_markers[index].iconFile = img.isNull() ? QString() : fileName;
    update();
    return true;
}

// ---- Info windows

QString TdbMap::markerInfoHtml(int index) const
{
    // Fills the MarkerInfoHTML template. Each {field} is replaced, in any letter case, by the
    // marker's value with line breaks removed and HTML escaped, {latitude field} and {longitude
    // field} by locale numbers with 10 significant digits, and {id} by the record id. For example,
    // <b>{name}</b> with name A&B gives <b>A&amp;B</b>. Placeholders with no matching field stay
    // as written.
    if (index < 0 || index >= m_markers.size())
        return QString();
    const MapMarker &m = m_markers[index];
    QString html = MarkerInfoHTML;
    for (qsizetype i = 0; i < m.fields.size(); ++i) {
        const QVariant v = m.values.value(i);
        QString text = (!v.isValid() || v.isNull()) ? QString()
            : v.typeId() == QMetaType::Double       ? QString::number(v.toDouble(), 'g', 15)
                                                    : v.toString();
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        // The values are data, not markup: a name with "<" shows as written.
        html.replace(QLatin1Char('{') + m.fields[i] + QLatin1Char('}'), text.toHtmlEscaped(), Qt::CaseInsensitive);
    }
    const QLocale locale;
    if (!dbFieldLatitude.isEmpty())
        html.replace(QLatin1Char('{') + dbFieldLatitude + QLatin1Char('}'), locale.toString(m.lat, 'g', 10),
                     Qt::CaseInsensitive);
    if (!dbFieldLongitude.isEmpty())
        html.replace(QLatin1Char('{') + dbFieldLongitude + QLatin1Char('}'), locale.toString(m.lon, 'g', 10),
                     Qt::CaseInsensitive);
    html.replace(QStringLiteral("{id}"), QString::number(m.dbID), Qt::CaseInsensitive);
    return html;
}

bool TdbMap::OpenMarkerInfoWindowHtml(int index, const QString &html)
{
    if (index < 0 || index >= m_markers.size())
        return false;
    // Each marker has at most one window: an open one is closed before the new one is built.
    CloseMarkerInfoWindowHtml(index);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 6, 4, 6);
    auto *label = new QLabel(frame);
    label->setObjectName(QStringLiteral("infoText"));
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setWordWrap(true);
    label->setMaximumWidth(320);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Links in the text can be activated, but they do not open in an external browser.
    label->setOpenExternalLinks(false);
    auto *close = new QToolButton(frame);
    close->setObjectName(QStringLiteral("infoClose"));
    close->setText(QStringLiteral("\u00d7"));
    close->setAutoRaise(true);
    layout->addWidget(label, 1, Qt::AlignTop);
    layout->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, [this, frame] {
        // The index is looked up at click time by searching for the frame, so a window that has
        // already been taken out of the map does nothing.
        const int i = m_infoWindows.key(frame, -1);
        if (i < 0)
            return;
        CloseMarkerInfoWindowHtml(i);
        emit MapEvent("dbOnMarkerInfoWindowCloseClick", {i});
    });
    m_infoWindows.insert(index, frame);
    frame->adjustSize();
    placeInfoWindows();
    frame->show();
    return true;
}

bool TdbMap::CloseMarkerInfoWindowHtml(int index)
{
    // take() removes the entry, so a second close for the same index returns false; deleteLater
    // lets the close button's own click handler finish before its frame is destroyed.
    QFrame *frame = m_infoWindows.take(index);
    if (!frame)
        return false;
    frame->hide();
    frame->deleteLater();
    return true;
}

void TdbMap::CloseAllMarkersInfoWindow()
{
    // keys() is a copy, which makes closing while looping over it sound even though each close
    // removes an entry from the map.
    for (int i : m_infoWindows.keys())
        CloseMarkerInfoWindowHtml(i);
}

QString TdbMap::infoWindowHtml(int index) const
{
    QFrame *frame = m_infoWindows.value(index);
    // Reads the text back from the label found by its object name, set when the window was opened;
    // returns empty when no window is open.
    auto *label = frame ? frame->findChild<QLabel *>(QStringLiteral("infoText")) : nullptr;
    return label ? label->text() : QString();
}

void TdbMap::placeInfoWindows()
{
    for (auto it = m_infoWindows.cbegin(); it != m_infoWindows.cend(); ++it) {
        // Windows whose index is past the end of the list are left where they are.
        if (it.key() >= m_markers.size())
            continue;
        const MapMarker &m = m_markers[it.key()];
        const QPointF p = toScreen(m.lat, m.lon);
        QFrame *f = it.value();
        // Centres the frame horizontally on the marker, with its bottom edge 34 px above the
        // point, clear of the 31 px tall drawn pin.
        f->move(int(p.x() - f->width() / 2.0), int(p.y() - 34 - f->height()));
    }
}

// ---- Lines and areas

namespace {

QList<QPointF> pointsOf(const QVariantList &pairs)
{
    // Reads a flat list as latitude, longitude, latitude, and so on. An odd last element is
    // ignored, and a pair that does not convert to numbers is skipped. Points are stored as
    // QPointF(latitude, longitude), so x holds latitude throughout the path code.
    QList<QPointF> out;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        bool a = false, b = false;
        const double lat = pairs[i].toDouble(&a), lon = pairs[i + 1].toDouble(&b);
        if (a && b)
            out << QPointF(lat, lon);
    }
    return out;
}

} // namespace

int TdbMap::addPath(const MapPath &path)
{
    // Returns the new index, which shifts when earlier paths are removed or moved.
    m_paths.append(path);
    update();
    return int(m_paths.size() - 1);
}

int TdbMap::AddPolyline(const QVariantList &pairs, const QColor &color, int width)
{
    MapPath p;
    p.points = pointsOf(pairs);
    p.color = color;
    p.width = width;
    return addPath(p);
}

int TdbMap::AddPolygon(const QVariantList &pairs, const QColor &color, int width)
{
    MapPath p;
    p.points = pointsOf(pairs);
    p.color = color;
    p.width = width;
    p.polygon = true;
    // The fill is the line colour at alpha 60 out of 255.
    p.fill = QColor(color.red(), color.green(), color.blue(), 60);
    return addPath(p);
}

int TdbMap::pathIndex(quint64 uid) const
{
    // Linear search by uid; returns -1 when no path has it.
    for (qsizetype i = 0; i < m_paths.size(); ++i)
        if (m_paths[i].uid == uid)
            return int(i);
    return -1;
}

bool TdbMap::movePathIndex(int from, int to)
{
    if (from < 0 || from >= m_paths.size() || to < 0 || to >= m_paths.size())
        return false;
    // Paths have no info windows or remembered indexes, so nothing needs closing before the move.
    m_paths.move(from, to);
    update();
    return true;
}

int TdbMap::pathAt(const QPointF &pos) const
{
    // Searches from the last path drawn, so the top-most path wins; paths that are hidden or whose
    // created flag is false are neither hit nor drawn.
    for (qsizetype i = m_paths.size() - 1; i >= 0; --i) {
        const MapPath &path = m_paths[i];
        if (!path.visible || !path.created)
            continue;
        QPolygonF poly;
        for (const QPointF &pt : path.points)
            poly << toScreen(pt.x(), pt.y());
        if (path.polygon && poly.containsPoint(pos, Qt::OddEvenFill))
            return int(i);
        // A line is hit within half its width plus 4 px, so a 4 px line is hit 6 px from its
        // centre.
        const double reach = path.width / 2.0 + 4;
        const qsizetype n = poly.size();
        // Polygons also test the closing segment from the last point to the first through the
        // modulo. A path with one point tests that point itself: a zero-length segment gives t =
        // 0.
        for (qsizetype k = 0; k + 1 < n + (path.polygon ? 1 : 0); ++k) {
            const QPointF a = poly[k], b = poly[(k + 1) % n];
            const QPointF ab = b - a;
            const double len2 = QPointF::dotProduct(ab, ab);
            // t is the projection of the point onto the segment, clamped to 0..1 so the nearest
            // point stays on the segment.
            const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(pos - a, ab) / len2, 1.0) : 0.0;
            const QPointF d = pos - (a + ab * t);
            if (std::hypot(d.x(), d.y()) <= reach)
                return int(i);
        }
    }
    return -1;
}

bool TdbMap::emitPath(const QPointF &pos, const char *event, QVariantList extra)
{
    const int i = pathAt(pos);
    if (i < 0)
        return false;
    // The event name is the kind plus the event, so a click on a polygon gives dbOnPolygonClick;
    // the arguments are the path index followed by any extra values.
    const QByteArray property = QByteArray(m_paths[i].polygon ? "dbOnPolygon" : "dbOnPolyline") + event;
    QVariantList args{i};
    args += extra;
    // The property name must outlive the call: the receivers read it as a C string.
    emit MapEvent(property.constData(), args);
    return true;
}

bool TdbMap::DeleteMapPolyline(int index)
{
    // Each delete removes only its own kind; an index that holds the other kind returns false and
    // leaves the path in place.
    if (index < 0 || index >= m_paths.size() || m_paths[index].polygon)
        return false;
    m_paths.removeAt(index);
    update();
    return true;
}

bool TdbMap::DeleteMapPolygon(int index)
{
    if (index < 0 || index >= m_paths.size() || !m_paths[index].polygon)
        return false;
    m_paths.removeAt(index);
    update();
    return true;
}

bool TdbMap::ClearPolylines()
{
    // Removes every polyline, keeps the polygons, and always returns true; ClearPolygons does the
    // reverse.
    m_paths.removeIf([](const MapPath &p) { return !p.polygon; });
    update();
    return true;
}

bool TdbMap::ClearPolygons()
{
    m_paths.removeIf([](const MapPath &p) { return p.polygon; });
    update();
    return true;
}

// ---- Files

QString TdbMap::LoadGPSRoute(const QString &fileName, int vclColor, int width, bool zoomToRoute)
{
    // A colour that VclColor cannot convert falls back to red.
    const QColor color = VclColor::toQColor(vclColor).isValid() ? VclColor::toQColor(vclColor) : QColor(Qt::red);
    const QFileInfo info(fileName);
    QFile file(fileName);
    // A path that is not a regular file, or one that fails to open, gets a warning box and an
    // empty result.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        Dialogs::instance().messageBox(TAForm::ownerForm(this),
                                       QStringLiteral("The GPX file cannot be read:\r") + fileName,
                                       QStringLiteral("Error"), Dialogs::Warning);
        return QString();
    }
    // Each trkseg or rte becomes one path. Each trkpt or rtept inside one adds a point stored as
    // (latitude, longitude), and each wpt with a valid position becomes a marker with no record
    // id.
    QXmlStreamReader xml(&file);
    QList<MapPath> found;
    QString routeName;
    MapPath current;
    bool inPath = false, inPoint = false, inWaypoint = false;
    double wptLat = 0, wptLon = 0;
    QString wptName;
    QList<MapMarker> waypoints;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"trkseg" || name == u"rte") {
                current = MapPath();
                current.color = color;
                current.width = width;
                inPath = true;
            } else if ((name == u"trkpt" || name == u"rtept") && inPath) {
                bool a = false, b = false;
                const double lat = xml.attributes().value(QLatin1String("lat")).toDouble(&a);
                const double lon = xml.attributes().value(QLatin1String("lon")).toDouble(&b);
                if (a && b)
                    current.points << QPointF(lat, lon);
                inPoint = true;
            } else if (name == u"wpt") {
                bool a = false, b = false;
                wptLat = xml.attributes().value(QLatin1String("lat")).toDouble(&a);
                wptLon = xml.attributes().value(QLatin1String("lon")).toDouble(&b);
                inWaypoint = a && b;
                wptName.clear();
            } else if (name == u"name") {
                // readElementText consumes up to the end of the name element, so the end-element
                // branch never sees name. The first name found outside a point and outside a
                // waypoint names the route.
                const QString text = xml.readElementText();
                if (inWaypoint)
                    wptName = text;
                else if (!inPoint && routeName.isEmpty())
                    routeName = text;
            }
        } else if (xml.isEndElement()) {
            if (name == u"trkseg" || name == u"rte") {
                // Segments with no points are dropped.
                if (!current.points.isEmpty())
                    found << current;
                inPath = false;
            } else if (name == u"trkpt" || name == u"rtept") {
                inPoint = false;
            } else if (name == u"wpt" && inWaypoint) {
                MapMarker m;
                m.lat = wptLat;
                m.lon = wptLon;
                m.title = wptName;
                waypoints << m;
                inWaypoint = false;
            }
        }
    }
    // A parse error, or a file with no paths and no waypoints, gives a warning box and an empty
    // result; nothing has been added at that point.
    if (xml.hasError() || (found.isEmpty() && waypoints.isEmpty())) {
        Dialogs::instance().messageBox(TAForm::ownerForm(this),
                                       QStringLiteral("The GPX file cannot be read:\r") + fileName
                                           + (xml.hasError() ? QStringLiteral("\r") + xml.errorString() : QString()),
                                       QStringLiteral("Error"), Dialogs::Warning);
        return QString();
    }
    if (routeName.isEmpty())
        routeName = info.completeBaseName();
    // The box covers path points only, with x as latitude and y as longitude; waypoint-only files
    // leave s above n, so they never zoom.
    double s = 90, n = -90, w = 180, e = -180;
    for (MapPath &p : found) {
        p.name = routeName;
        for (const QPointF &pt : std::as_const(p.points)) {
            s = std::min(s, pt.x());
            n = std::max(n, pt.x());
            w = std::min(w, pt.y());
            e = std::max(e, pt.y());
        }
        addPath(p);
    }
    for (const MapMarker &m : waypoints)
        AddMarker(-1, m.title, m.lon, m.lat);
    if (zoomToRoute && s <= n)
        MapZoomTo(s, w, n, e);
    return routeName;
}

bool TdbMap::LoadMarkersFromPoi(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Dialogs::instance().messageBox(TAForm::ownerForm(this), QStringLiteral("The file cannot be read:\r") + fileName,
                                       QStringLiteral("Error"), Dialogs::Warning);
        return false;
    }
    int added = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Blank lines and lines starting with ; or # are skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = csvSplit(line);
        if (parts.size() < 2)
            continue;
        bool a = false, b = false;
        const double lon = parts[0].trimmed().toDouble(&a), lat = parts[1].trimmed().toDouble(&b);
        if (!a || !b || std::abs(lat) > 90 || std::abs(lon) > 180)
            continue; // a line that is no point is skipped, the rest still load
        // csvSplit has already removed the quotes, so the remaining parts are joined with commas
        // again: 13.4,52.5,"Berlin, Mitte" gives the title Berlin, Mitte.
        AddMarker(-1, parts.size() > 2 ? parts.mid(2).join(QLatin1Char(',')).trimmed() : QString(), lon, lat);
        ++added;
    }
    // Returns true only when at least one marker was added.
    return added > 0;
}

bool TdbMap::SaveMarkersToPoi(const QString &fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const MapMarker &m : std::as_const(m_markers)) {
        // Hidden markers, such as those marked for deletion, are not written; each line uses the
        // longitude, latitude, "title" form that LoadMarkersFromPoi reads.
        if (!m.visible)
            continue;
        const QString line = MapSql::coordinate(m.lon) + QLatin1Char(',') + MapSql::coordinate(m.lat) + QLatin1Char(',')
            + csvField(m.title) + QLatin1Char('\n');
        file.write(line.toUtf8());
    }
    if (!file.commit()) {
        Dialogs::instance().messageBox(TAForm::ownerForm(this),
                                       QStringLiteral("The file cannot be written:\r") + fileName,
                                       QStringLiteral("Error"), Dialogs::Warning);
        return false;
    }
    return true;
}

// grab() renders the widget together with its child widgets, so open info windows appear in the
// image.
QImage TdbMap::ScreenShot() { return grab().toImage(); }

double TdbMap::Distance(double la1, double lo1, double la2, double lo2)
{
    return MapGeo::distanceMeters(la1, lo1, la2, lo2);
}

// ---- Menu

void TdbMap::prepareMenu(const QPointF &pos, bool popup)
{
    // With DisableMenu set, the menu and the remembered click position stay as they were.
    if (DisableMenu)
        return;
    const int hit = markerAt(pos);
    // The action texts are read from Lang() again on every call.
    m_setMarker->setText(Lang().Set_marker);
    m_setAtAddress->setText(Lang().Set_marker_at_address);
    m_deleteMarker->setText(Lang().Delete_marker);
    // On a marker, only Delete is offered and the marker's index is remembered; elsewhere the
    // clicked position is stored for setMarkerAtClick, and the two Set entries are offered.
    if (hit >= 0) {
        m_clickedMarker = hit;
        m_setMarker->setVisible(false);
        m_setAtAddress->setVisible(false);
        m_deleteMarker->setVisible(true);
    } else {
        m_clickedMarker = -1;
        fromScreen(pos, &m_clickLat, &m_clickLon);
        m_setMarker->setVisible(true);
        m_setAtAddress->setVisible(true);
        m_deleteMarker->setVisible(false);
    }
    if (popup)
        m_menu->popup(mapToGlobal(pos.toPoint()));
}

void TdbMap::setMarkerAtClick()
{
    // In single-marker mode the new marker replaces any existing ones.
    if (!ManyMarkers)
        ClearMarkers();
    const int i = AddMarker(-1, QString(), m_clickLon, m_clickLat);
    if (!FormMarker.isEmpty()) {
        // The modal marker form may destroy the map, so the guarded pointer is checked before
        // touching the marker list; a form that is not confirmed removes the new marker again.
        QPointer<TdbMap> self(this);
        const bool ok = ShowMarkerForm(i, true);
        if (self && !ok && i < m_markers.size())
            DeleteMapMarker(i);
    }
}

void TdbMap::setMarkerAtAddress()
{
    QString address;
    if (!Dialogs::instance().inputQuery(TAForm::ownerForm(this), Lang().Set_marker_at_address, Lang().Address, address))
        return;
    // Surrounding spaces are trimmed; an empty address or a cancelled dialog does nothing.
    address = address.trimmed();
    if (!address.isEmpty())
        geocode(address);
}

void TdbMap::geocode(const QString &address, std::function<void(bool)> done)
{
    const MapTileConfig config = tileConfig();
    QUrl url(config.geocoder);
    // Without a usable geocoder URL, an information box is shown and done(false) is called
    // straight away.
    if (config.geocoder.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        Dialogs::instance().messageBox(TAForm::ownerForm(this),
                                       GeocodingProblem
                                           + QStringLiteral("\r\rNo geocoder is set: add geocoder=<search URL> to the "
                                                            "[map] section of settings.ini."),
                                       QStringLiteral("Error"), Dialogs::Information);
        if (done)
            done(false);
        return;
    }
    // The address is data: every character that means something in a URL is percent-encoded.
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    // The parameters are added after any query the configured URL already has. A query of key=k
    // and the address Main St 1 give key=k&format=json&limit=1&q=Main%20St%201.
    query += QStringLiteral("format=json&limit=1&q=") + QString::fromLatin1(QUrl::toPercentEncoding(address));
    url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(config.timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("OrvantaPlayer"));
    // The request goes through the tile loader's network manager, which creates the loader if none
    // exists yet.
    QNetworkReply *reply = tileLoader()->network()->get(request);
    QPointer<TdbMap> self(this);
    // The reply is always deleted later. If the map is gone by then, neither a marker nor done
    // follows; otherwise done is called once with the outcome.
    connect(reply, &QNetworkReply::finished, this, [self, reply, done] {
        reply->deleteLater();
        if (!self)
            return;
        bool ok = false;
        double lat = 0, lon = 0;
        if (reply->error() == QNetworkReply::NoError) {
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            const QJsonObject first =
                doc.isArray() ? doc.array().first().toObject() : doc.object(); // a single object answers too
            bool a = false, b = false;
            // Coordinates are read through their string form, so both JSON strings and JSON
            // numbers convert; results outside ±90 or ±180 count as a failure.
            lat = first.value(QLatin1String("lat")).toVariant().toString().toDouble(&a);
            lon = first.value(QLatin1String("lon")).toVariant().toString().toDouble(&b);
            ok = a && b && std::abs(lat) <= 90 && std::abs(lon) <= 180;
        }
        if (!ok) {
            Dialogs::instance().messageBox(TAForm::ownerForm(self), GeocodingProblem, QStringLiteral("Error"),
                                           Dialogs::Information);
            // A failed lookup shows an information box and sends dbOnWebGMapsError with the value
            // 1.
            emit self->MapEvent("dbOnWebGMapsError", {1});
        } else {
            if (!self->ManyMarkers)
                self->ClearMarkers();
            self->AddMarker(-1, QString(), lon, lat);
            self->MapPanTo(lat, lon);
        }
        if (done)
            done(ok);
    });
}

void TdbMap::deleteClickedMarker()
{
    const int i = m_clickedMarker;
    // The clicked index is cleared before acting, so a second trigger does nothing.
    if (i < 0 || i >= m_markers.size())
        return;
    m_clickedMarker = -1;
    MapMarker &m = m_markers[i];
    // In child mode a marker with a record is hidden and marked "delete" instead of being removed,
    // so SaveChildMarkers can delete its row; new markers and single-mode markers are removed at
    // once.
    if (ManyMarkers && m.dbID != -1) {
        // Kept, hidden, until the save deletes its record.
        CloseMarkerInfoWindowHtml(i);
        m.data = QStringLiteral("delete");
        m.visible = false;
        update();
    } else {
        DeleteMapMarker(i);
    }
}

// ---- Records

QString TdbMap::controlTable(QWidget *w) const
{
    // The table comes from the field's bound column, then from the part of dbForeignKey before the
    // first dot (customers.id gives customers), then from the dbTable property.
    if (const DataField *f = dataFieldOf(w)) {
        QString t, fld;
        if (f->boundColumn(&t, &fld))
            return t;
    }
    const QString fk = w->property("dbForeignKey").toString();
    if (!fk.isEmpty())
        return fk.section(QLatin1Char('.'), 0, 0);
    return w->property("dbTable").toString();
}

bool TdbMap::FindMarkerFields(TAForm *form)
{
    // Both lists are rebuilt on each call; with no form, both stay empty and the result is false.
    m_markerFields.clear();
    m_markerComponents.clear();
    if (!form)
        return false;
    // Only the first Save button on the form is used: its comma-separated dbListControls names the
    // controls that make up a marker.
    for (QWidget *w : form->components())
        if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSaveRecord) {
            for (const QString &n : b->dbListControls.split(QLatin1Char(','), Qt::SkipEmptyParts))
                m_markerComponents << n.trimmed();
            break;
        }
    // Every listed name is kept in m_markerComponents, but a field is taken only from controls
    // whose table is dbTable.
    for (const QString &name : std::as_const(m_markerComponents)) {
        QWidget *w = form->findComponent(name);
        if (!w || controlTable(w).compare(dbTable, Qt::CaseInsensitive) != 0)
            continue;
        QString field;
        QString t;
        if (qobject_cast<TdbEditCount *>(w))
            field = QStringLiteral("record_count");
        else if (const DataField *f = dataFieldOf(w); f && f->boundColumn(&t, &field))
            ;
        else if (w->property("dbForeignKey").toString().startsWith(dbTable + QLatin1Char('.'), Qt::CaseInsensitive))
            field = w->property("dbForeignKeyShort").toString();
        // Duplicates are skipped regardless of letter case, so each column appears once.
        if (!field.isEmpty() && !m_markerFields.contains(field, Qt::CaseInsensitive))
            m_markerFields << field;
    }
    return !m_markerFields.isEmpty();
}

bool TdbMap::ShowMarkerForm(int index, bool isNew)
{
    // Fails without showing anything when the form named by FormMarker is missing or the index is
    // out of range.
    TAForm *form = TAForm::findForm(FormMarker);
    if (!form || index < 0 || index >= m_markers.size())
        return false;
    QPointer<TdbMap> self(this);
    QPointer<TAForm> guard(form);
    form->setToolTip(QString());
    // Marker fields are looked up only when the component list is still empty, so an earlier
    // lookup is reused.
    if (m_markerComponents.isEmpty())
        FindMarkerFields(form);
    if (isNew) {
        if (operations().prepareNewRecord)
            operations().prepareNewRecord(form);
        form->dbAction = QStringLiteral("NewRecord");
    } else {
        form->dbAction = QStringLiteral("ShowRecord");
    }
    form->setCalledForm(TAForm::ownerForm(this));
    const FieldScope scope{form, TAForm::contextOf(form)};
    if (!isNew) {
        // For an existing marker every data field is cleared, and then only the fields on dbTable
        // are filled from the marker's own values, passed as a one-row record with the marker's
        // id.
        for (QWidget *w : form->components())
            if (DataField *f = dataFieldOf(w))
                f->clearValue();
        const MapMarker &m = m_markers[index];
        ValuesRow row(m.fields, m.values);
        const ShownRecord record{row, dbTable, m.dbID, QString(), -1};
        for (QWidget *w : form->components())
            if (DataField *f = dataFieldOf(w); f && controlTable(w).compare(dbTable, Qt::CaseInsensitive) == 0)
                f->showValue(record, scope);
    }
    form->IsMarkerForm = true;
    // The result is reset before showing, so a stale 1 from an earlier run cannot count as a
    // confirmation.
    form->setProperty("_orvModalResult", 0);
    bool confirmed = false;
    // A form that is already visible is not shown again, and confirmed stays false.
    if (!form->isVisible()) {
        ShowModalForm(form);
        // The form's Save button clears the flag and closes it: that is the confirmation.
        confirmed = guard && (!form->IsMarkerForm || form->property("_orvModalResult").toInt() == 1);
    }
    if (guard)
        form->IsMarkerForm = false;
    // The map, the form and the marker index may all have changed while the modal loop ran; any
    // such change, or a cancel, leaves the marker untouched.
    if (!self || !guard || !confirmed || index >= m_markers.size())
        return false;
    MapMarker &m = m_markers[index];
    // Only markers that have a record need the update flag; new markers are inserted with all
    // their values anyway.
    if (m.dbID >= 0)
        m.dataChanged = true;
    m.fields.clear();
    m.values.clear();
    const SqlDialect &d = scope.app.dialect();
    for (const QString &name : std::as_const(m_markerComponents)) {
        QWidget *w = form->findComponent(name);
        DataField *f = w ? dataFieldOf(w) : nullptr;
        if (!f || controlTable(w).compare(dbTable, Qt::CaseInsensitive) != 0)
            continue;
        SaveContext ctx;
        ctx.insert = false; // the marker keeps what the form shows; counters are not drawn here
        QString error;
        // Each control writes its columns as SQL text into the context; fromSqlValue turns each
        // one back into a typed value and skips bound parameters, and the column name loses its
        // quotes.
        f->saveValue(ctx, scope, &error);
        for (const SaveColumn &c : std::as_const(ctx.columns)) {
            QVariant v;
            if (!fromSqlValue(d, c.value, &v))
                continue;
            m.fields << unquoted(d, c.column);
            m.values << v;
        }
    }
    update();
    return true;
}

void TdbMap::readMarkerFields(MapMarker &m, const ResultSet &rs, const AppContext &app)
{
    m.fields.clear();
    m.values.clear();
    // Fields are matched to result columns by name or as table.field, in any letter case; fields
    // with no column are left out of the marker.
    for (const QString &field : std::as_const(m_markerFields)) {
        int col = -1;
        for (int c = 0; c < rs.columnCount(); ++c)
            if (rs.columnName(c).compare(field, Qt::CaseInsensitive) == 0
                || rs.columnName(c).compare(dbTable + QLatin1Char('.') + field, Qt::CaseInsensitive) == 0) {
                col = c;
                break;
            }
        if (col < 0)
            continue;
        QVariant v;
        // A null column stays in the marker as an invalid QVariant, so the save writes it back as
        // NULL.
        if (!rs.isNull(col)) {
            const QString type = app.schema.SchemaFieldType(dbTable, field).toUpper();
            const QString text = rs.text(col);
            // Numeric schema types, INTEGER included, become doubles read in C notation; text that
            // does not parse gives 0.0.
            if (type == QLatin1String("REAL") || type == QLatin1String("INTEGER")
                || type == QLatin1String("CURRENCY")) {
                bool ok = false;
                const double x = QLocale::c().toDouble(text.trimmed(), &ok);
                v = ok ? x : 0.0;
            } else if (type == QLatin1String("BOOLEAN")) {
                if (text == QLatin1String("1") || text == QLatin1String("True"))
                    v = true;
                else if (text == QLatin1String("0") || text == QLatin1String("False"))
                    v = false;
                else
                    continue; // neither: the field is left out, and the save leaves it as stored
            } else if (type == QLatin1String("DATE") || type == QLatin1String("DATETIME")
                       || type == QLatin1String("TIME")) {
                // Date and time columns are kept as StoredDateText of the raw value; any other
                // type keeps the text.
                v = StoredDateText(rs.value(col));
            } else {
                v = text;
            }
        }
        m.fields << field;
        m.values << v;
    }
}

void TdbMap::ShowChildMarkers(const QString &foreignKey, qint64 parentId)
{
    const AppContext &app = TAForm::contextOf(this);
    // The code reads column 0 as latitude, column 1 as longitude and column 2 as the record id;
    // the marker fields are then found by name.
    const QString sql = MapSql::selectChildren(app.dialect(), dbTable, dbFieldLatitude, dbFieldLongitude,
                                               m_markerFields, foreignKey, parentId);
    TAForm *form = TAForm::ownerForm(this);
    try {
        std::unique_ptr<ResultSet> rs = app.db().query(sql);
        // Existing markers are cleared only when the query returns rows, so an empty result leaves
        // the map as it was.
        if (!rs->eof())
            ClearMarkers();
        for (; !rs->eof(); rs->next()) {
            double lat = 0, lon = 0;
            // Rows with an unreadable coordinate, a latitude beyond ±90, or an id that is not a
            // number or is -1 are skipped.
            if (!readCoordinate(rs->value(0), &lat) || !readCoordinate(rs->value(1), &lon) || std::abs(lat) > 90)
                continue;
            bool ok = false;
            const int id = rs->text(2).toInt(&ok);
            if (!ok || id == -1)
                continue;
            const int i = AddMarker(id, QString(), lon, lat);
            readMarkerFields(m_markers[i], *rs, app);
        }
    } catch (const SqlError &e) {
        // An SQL error shows the error box and returns before fitMarkers, so the view does not
        // move.
        ShowSQLErrorBox(e.message(), sql, ComponentLocation(form, this), form);
        return;
    }
    fitMarkers();
}

QList<MarkerRecord> TdbMap::markerRecords() const
{
    // One record per marker, in list order, hidden ones included; deleted is true only for markers
    // marked "delete".
    QList<MarkerRecord> out;
    for (const MapMarker &m : m_markers) {
        MarkerRecord r;
        r.id = m.dbID;
        r.lat = m.lat;
        r.lon = m.lon;
        r.fields = m.fields;
        r.values = m.values;
        r.posChanged = m.posChanged;
        r.dataChanged = m.dataChanged;
        r.deleted = m.data == QLatin1String("delete");
        out << r;
    }
    return out;
}

bool TdbMap::SaveChildMarkers(const QString &foreignKey, qint64 parentId)
{
    const AppContext &app = TAForm::contextOf(this);
    const SqlDialect &d = app.dialect();
    Connection &db = app.db();
    TAForm *form = TAForm::ownerForm(this);
    const QList<MarkerRecord> records = markerRecords();
    const QStringList statements =
        MapSql::saveStatements(d, dbTable, dbFieldLatitude, dbFieldLongitude, foreignKey, parentId, records);
    // With nothing to write, the dictionaries are still refreshed and the save counts as a
    // success.
    if (statements.isEmpty()) {
        if (operations().fillDictionaries)
            operations().fillDictionaries(dbTable);
        return true;
    }
    // All or nothing: a save that fails half-way would leave the parent with some of its
    // markers written and others not, while the map can no longer tell which.
    QString sql = d.beginTransaction();
    QList<qint64> newIds;
    int inserts = 0;
    // Counts markers still to be inserted: no record id and not deleted. The loop below treats the
    // first inserts statements as those inserts, in marker order, and reads an id after each one.
    for (const MarkerRecord &r : records)
        if (r.id == -1 && !r.deleted)
            ++inserts;
    try {
        db.exec(sql);
    } catch (const SqlError &e) {
        ReportSQLError(this, e.message(), sql, ComponentLocation(form, this), form);
        return false;
    }
    try {
        for (qsizetype i = 0; i < statements.size(); ++i) {
            sql = statements[i];
            db.exec(sql);
            if (i < inserts)
                newIds << LastInsertId(db);
        }
        // COMMIT is stored in sql so that a failing commit is reported by name.
        sql = QStringLiteral("COMMIT");
        db.exec(sql);
    } catch (const SqlError &e) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqlError &) {
            // The failed statement may have ended the transaction already.
        }
        ReportSQLError(this, e.message(), sql, ComponentLocation(form, this), form);
        return false;
    }
    // The map now matches the database: new markers carry their ids, deleted ones are gone.
    int next = 0;
    for (qsizetype i = m_markers.size() - 1; i >= 0; --i)
        if (m_markers[i].data == QLatin1String("delete"))
            m_markers.removeAt(i);
    for (MapMarker &m : m_markers) {
        if (m.dbID == -1 && next < newIds.size())
            m.dbID = int(newIds[next++]);
        m.posChanged = m.dataChanged = false;
    }
    // Removing markers shifted indexes, so all info windows close.
    CloseAllMarkersInfoWindow();
    update();
    if (operations().fillDictionaries)
        operations().fillDictionaries(dbTable);
    return true;
}

// ---- Data field

void TdbMap::clearValue() { ClearMarkers(); }

void TdbMap::showValue(const ShownRecord &record, const FieldScope &scope)
{
    // Nothing is shown unless the table and both coordinate columns are configured.
    if (dbTable.isEmpty() || dbFieldLatitude.isEmpty() || dbFieldLongitude.isEmpty())
        return;
    TAForm *markerForm = FormMarker.isEmpty() ? nullptr : TAForm::findForm(FormMarker);
    // A record from the map's own table means single-marker mode: one marker from its latitude and
    // longitude columns, with fields read when the marker form yields any, and the view panned to
    // it.
    if (dbTable.compare(record.table, Qt::CaseInsensitive) == 0) {
        ManyMarkers = false;
        const int la = record.column(dbTable, dbFieldLatitude), lo = record.column(dbTable, dbFieldLongitude);
        double lat = 0, lon = 0;
        if (la < 0 || lo < 0 || !readCoordinate(record.rs.value(la), &lat) || !readCoordinate(record.rs.value(lo), &lon)
            || std::abs(lat) > 90)
            return;
        const int i = AddMarker(int(record.id), QString(), lon, lat);
        if (markerForm && FindMarkerFields(markerForm))
            readMarkerFields(m_markers[i], record.rs, scope.app);
        MapPanTo(lat, lon);
        return;
    }
    // For a record from another table, child mode applies when dbTable has the column "id_" plus
    // that table's name; a record from orders needs id_orders.
    const QString foreignKey = QStringLiteral("id_") + record.table;
    ManyMarkers = scope.app.schema.FieldExists(dbTable, foreignKey);
    if (!ManyMarkers)
        return;
    if (markerForm)
        FindMarkerFields(markerForm);
    ShowChildMarkers(foreignKey, record.id);
}

void TdbMap::setDefault(const FieldScope &scope)
{
    // Markers are always cleared; the mode is then chosen from the first Save button on the form.
    ClearMarkers();
    // A new record's map collects child markers when its table links to the form's table.
    if (!scope.form || dbTable.isEmpty())
        return;
    for (QWidget *w : scope.form->components())
        if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSaveRecord) {
            // When the button saves another table, child mode depends on dbTable having id_<that
            // table>; when it saves dbTable itself, single mode applies; a form with no Save
            // button keeps the current mode.
            if (b->dbGeneralTable.compare(dbTable, Qt::CaseInsensitive) != 0)
                ManyMarkers = scope.app.schema.FieldExists(dbTable, QStringLiteral("id_") + b->dbGeneralTable);
            else
                ManyMarkers = false;
            break;
        }
}

bool TdbMap::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    // Only single mode writes columns; child mode returns false and saves through SaveChildMarkers
    // instead.
    if (ManyMarkers || dbTable.isEmpty() || dbFieldLatitude.isEmpty() || dbFieldLongitude.isEmpty())
        return false;
    const SqlDialect &d = scope.app.dialect();
    const MapMarker *first = nullptr;
    for (const MapMarker &m : std::as_const(m_markers))
        if (m.visible) {
            first = &m;
            break;
        }
    // With no visible marker, both coordinate columns are written as NULL and the marker's other
    // fields are not written.
    if (!first) {
        ctx.add(d.quote(dbFieldLatitude), QStringLiteral("NULL"));
        ctx.add(d.quote(dbFieldLongitude), QStringLiteral("NULL"));
        return true;
    }
    ctx.add(d.quote(dbFieldLatitude), MapSql::coordinate(first->lat));
    ctx.add(d.quote(dbFieldLongitude), MapSql::coordinate(first->lon));
    // The first visible marker's fields are written next to its coordinates, stopping at the
    // shorter of the name and value lists.
    for (qsizetype i = 0; i < first->fields.size() && i < first->values.size(); ++i)
        ctx.add(d.quote(first->fields[i]), MapSql::value(d, first->values[i]));
    return true;
}

DataField::Required TdbMap::checkRequired(const FieldScope &scope)
{
    // Child mode and an unconfigured table never report a missing value.
    if (ManyMarkers || dbTable.isEmpty())
        return Required::Given;
    for (const MapMarker &m : std::as_const(m_markers))
        if (m.visible)
            return Required::Given;
    // With no visible marker, the value is missing only if the schema requires either coordinate
    // column.
    return scope.app.schema.IsRequiredField(dbTable, dbFieldLatitude)
            || scope.app.schema.IsRequiredField(dbTable, dbFieldLongitude)
        ? Required::Missing
        : Required::Given;
}

// ---- Events

void TdbMap::emitAt(const char *property, const QPointF &pos)
{
    double lat, lon;
    fromScreen(pos, &lat, &lon);
    // Map events carry latitude, longitude and the widget-pixel x and y.
    emit MapEvent(property, {lat, lon, int(pos.x()), int(pos.y())});
}

void TdbMap::emitMarker(const char *property, int index, QVariantList extra)
{
    if (index < 0 || index >= m_markers.size())
        return;
    const MapMarker &m = m_markers[index];
    // Marker events carry title, index, latitude and longitude, followed by any extra values.
    QVariantList args{m.title, index, m.lat, m.lon};
    args += extra;
    emit MapEvent(property, args);
}

void TdbMap::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressPos = m_lastPos = event->position();
    m_pressButton = event->button();
    m_moved = false;
    // The drag state is reset on every press; only a left press on a draggable marker makes it the
    // drag candidate.
    m_dragMarker = -1;
    const int hit = markerAt(event->position());
    if (hit >= 0) {
        emitMarker("dbOnMarkerMouseDown", hit);
        if (event->button() == Qt::LeftButton && m_markers[hit].draggable)
            m_dragMarker = hit;
    } else
        emitPath(event->position(), "MouseDown");
}

void TdbMap::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_pressButton == Qt::LeftButton && (event->buttons() & Qt::LeftButton)) {
        // Nothing moves until the pointer is 4 px (Manhattan distance) from the press point, so
        // small jitter during a click is not a drag.
        if (!m_moved && (pos - m_pressPos).manhattanLength() < 4)
            return;
        const bool first = !m_moved;
        m_moved = true;
        if (m_dragMarker >= 0 && m_dragMarker < m_markers.size()) {
            MapMarker &m = m_markers[m_dragMarker];
            // The marker follows the pointer during the drag, but posChanged is set only on
            // release, in moveMarker.
            fromScreen(pos, &m.lat, &m.lon);
            placeInfoWindows();
            update();
            emitMarker(first ? "dbOnMarkerDragStart" : "dbOnMarkerDrag", m_dragMarker);
        } else if (Draggable) {
            if (first)
                emitAt("dbOnMapMoveStart", pos);
            // Subtracting the pointer's movement moves the content with the pointer.
            m_center -= pos - m_lastPos;
            placeInfoWindows();
            update();
            emitAt("dbOnMapMove", pos);
        }
        // m_moved is set even when Draggable is off, so the release is then not taken as a click.
        m_lastPos = pos;
        return;
    }
    const int hit = markerAt(pos);
    // Enter and exit events and the cursor change only when the hovered marker changes;
    // dbOnMapMouseMove is sent on every move without a left drag.
    if (hit != m_hoverMarker) {
        if (m_hoverMarker >= 0)
            emitMarker("dbOnMarkerMouseExit", m_hoverMarker);
        m_hoverMarker = hit;
        if (hit >= 0)
            emitMarker("dbOnMarkerMouseEnter", hit);
        setCursor(hit >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    emitAt("dbOnMapMouseMove", pos);
}

void TdbMap::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const Qt::MouseButton button = event->button();
    // Mouse-up events are sent before the drag or pan is finished, whether or not the pointer
    // moved.
    m_pressButton = Qt::NoButton;
    const int hit = markerAt(pos);
    if (hit >= 0)
        emitMarker("dbOnMarkerMouseUp", hit);
    else
        emitPath(pos, "MouseUp");
    if (m_moved) {
        m_moved = false;
        // A finished marker drag is committed at the release position and sends dbOnMarkerDragEnd;
        // a finished pan sends dbOnMapMoveEnd; neither counts as a click.
        if (m_dragMarker >= 0) {
            const int i = m_dragMarker;
            m_dragMarker = -1;
            double lat, lon;
            fromScreen(pos, &lat, &lon);
            moveMarker(i, lat, lon);
        } else {
            emitAt("dbOnMapMoveEnd", pos);
        }
        return;
    }
    m_dragMarker = -1;
    const bool left = button == Qt::LeftButton, right = button == Qt::RightButton, middle = button == Qt::MiddleButton;
    QPointer<TdbMap> self(this);
    if (hit >= 0) {
        emitMarker("dbOnMarkerClick", hit, {left, right, middle});
        // Handlers of the click event may destroy the map or its markers, so both are checked
        // again before continuing.
        if (!self || hit >= m_markers.size())
            return;
        // A right click on a marker opens the menu; a left click opens an info window when a
        // template is set.
        if (right)
            prepareMenu(pos);
        else if (left && !MarkerInfoHTML.isEmpty())
            OpenMarkerInfoWindowHtml(hit, markerInfoHtml(hit));
        return;
    }
    emitPath(pos, "Click", {left, right, middle});
    if (!self)
        return;
    double lat, lon;
    fromScreen(pos, &lat, &lon);
    emit MapEvent("dbOnMapClick", {lat, lon, int(pos.x()), int(pos.y()), left, right, middle});
    // A right click elsewhere opens the menu after dbOnMapClick, unless a handler has destroyed
    // the map.
    if (self && right)
        prepareMenu(pos);
}

void TdbMap::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const int hit = markerAt(pos);
    if (hit >= 0) {
        emitMarker("dbOnMarkerDblClick", hit);
        // A double click on a marker opens the marker form for editing, closing info windows first
        // when a template is in use.
        if (!FormMarker.isEmpty() && hit < m_markers.size()) {
            if (!MarkerInfoHTML.isEmpty())
                CloseAllMarkersInfoWindow();
            ShowMarkerForm(hit, false);
        }
        return;
    }
    emitPath(pos, "DblClick");
    emitAt("dbOnMapDblClick", pos);
    // Unless disabled, a left double click off the markers zooms in one level around the pointer.
    if (!DisableDoubleClickZoom && event->button() == Qt::LeftButton)
        zoomAround(m_zoom + 1, pos);
}

void TdbMap::wheelEvent(QWheelEvent *event)
{
    if (!ScrollWheel) {
        // Ignoring the event lets a parent widget handle the wheel when ScrollWheel is off.
        event->ignore();
        return;
    }
    // One zoom step per 120 units, one standard wheel notch; smaller deltas such as 60 truncate to
    // zero and do nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        zoomAround(m_zoom + steps, event->position());
    event->accept();
}

void TdbMap::keyPressEvent(QKeyEvent *event)
{
    if (!EnableKeyboard) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrow keys pan 64 px, plus or equals and minus change the zoom, and Home fits the markers;
    // other keys go to the base class.
    const int step = 64;
    switch (event->key()) {
    case Qt::Key_Left: MapPanBy(-step, 0); break;
    case Qt::Key_Right: MapPanBy(step, 0); break;
    case Qt::Key_Up: MapPanBy(0, -step); break;
    case Qt::Key_Down: MapPanBy(0, step); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: setZoom(m_zoom + 1); break;
    case Qt::Key_Minus: setZoom(m_zoom - 1); break;
    case Qt::Key_Home: fitMarkers(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TdbMap::enterEvent(QEnterEvent *event) { emitAt("dbOnMapMouseEnter", event->position()); }

void TdbMap::leaveEvent(QEvent *)
{
    // A leave event carries no position, so the cursor position is mapped into the widget instead.
    const QPointF pos = mapFromGlobal(QCursor::pos());
    emitAt("dbOnMapMouseExit", pos);
}

void TdbMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Window positions depend on the widget size through toScreen, so they are placed again after
    // each resize.
    placeInfoWindows();
}

// ---- Painting

void TdbMap::paintEvent(QPaintEvent *)
{
    // Layers are painted in order: background, tiles or grid, paths, markers, hint, focus frame.
    // Markers later in the list end up on top, which is the order markerAt searches in reverse.
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 236, 232));
    if (tileConfig().hasTiles())
        paintTiles(p);
    else
        paintGraticule(p);
    // Antialiasing is switched on only after the tiles, so tile images are drawn without it.
    p.setRenderHint(QPainter::Antialiasing);
    paintPaths(p);
    paintMarkers(p);
    if (showsTileHint()) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        p.setFont(f);
        // The hint sits in the bottom-left corner, at most 420 px wide, on a mostly opaque white
        // box sized to the wrapped text.
        const QRect box(6, height() - 6 - 40, qMin(width() - 12, 420), 40);
        const QRect text = p.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, TileHint);
        const QRect back = text.adjusted(-4, -2, 4, 2);
        p.fillRect(back, QColor(255, 255, 255, 215));
        p.setPen(QColor(60, 60, 60));
        p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, TileHint);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TdbMap::paintTiles(QPainter &p)
{
    MapTileLoader *loader = tileLoader();
    const QPointF topLeft = m_center - QPointF(width() / 2.0, height() / 2.0);
    // n is the number of tiles per side at this zoom, for example 4 at zoom 2.
    const int n = 1 << m_zoom;
    // The visible tile range comes from the world pixel at the top-left corner; a top-left x of
    // -100 gives x0 = -1 whenever the tile size exceeds 100.
    const int x0 = int(std::floor(topLeft.x() / MapGeo::TileSize));
    const int y0 = int(std::floor(topLeft.y() / MapGeo::TileSize));
    const int x1 = int(std::floor((topLeft.x() + width()) / MapGeo::TileSize));
    const int y1 = int(std::floor((topLeft.y() + height()) / MapGeo::TileSize));
    // Rows are clamped to 0..n-1 because there are no tiles above or below the world; columns are
    // passed to the loader as they are, negative or past n included.
    for (int ty = qMax(0, y0); ty <= qMin(n - 1, y1); ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const QRectF target(tx * MapGeo::TileSize - topLeft.x(), ty * MapGeo::TileSize - topLeft.y(),
                                MapGeo::TileSize, MapGeo::TileSize);
            QImage img;
            // Loaded tiles are drawn; pending ones are filled light grey; failed ones are filled
            // darker grey with an outline.
            switch (loader->tile(m_zoom, tx, ty, &img)) {
            case MapTileLoader::State::Ready: p.drawImage(target, img); break;
            case MapTileLoader::State::Pending: p.fillRect(target, QColor(226, 226, 222)); break;
            case MapTileLoader::State::Failed:
                p.fillRect(target, QColor(190, 190, 190));
                p.setPen(QColor(175, 175, 175));
                p.drawRect(target.adjusted(0, 0, -1, -1));
                break;
            }
        }
}

void TdbMap::paintGraticule(QPainter &p)
{
    // The grid starts at the first multiple of the step at or left of the left edge, so with a
    // step of 10 and a left longitude of -23 the first line is at -30.
    const double step = MapGeo::graticuleStep(m_zoom);
    double latTop, lonLeft, latBottom, lonRight;
    fromScreen(QPointF(0, 0), &latTop, &lonLeft);
    fromScreen(QPointF(width(), height()), &latBottom, &lonRight);
    p.setPen(QPen(QColor(200, 200, 196), 1));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    p.setFont(f);
    for (double lon = std::floor(lonLeft / step) * step; lon <= lonRight; lon += step) {
        const double x = toScreen(0, lon).x();
        p.setPen(QPen(QColor(200, 200, 196), 1));
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
        p.setPen(QColor(140, 140, 136));
        p.drawText(QPointF(x + 3, 12), QLocale().toString(lon, 'g', 8) + QChar(0xB0));
    }
    // Latitude lines run from the bottom edge's latitude up to the top edge's, since latitude
    // increases upward on screen.
    for (double lat = std::floor(latBottom / step) * step; lat <= latTop; lat += step) {
        const double y = toScreen(lat, 0).y();
        p.setPen(QPen(QColor(200, 200, 196), 1));
        p.drawLine(QPointF(0, y), QPointF(width(), y));
        p.setPen(QColor(140, 140, 136));
        p.drawText(QPointF(3, y - 3), QLocale().toString(lat, 'g', 8) + QChar(0xB0));
    }
}

void TdbMap::paintPaths(QPainter &p)
{
    for (const MapPath &path : std::as_const(m_paths)) {
        if (!path.visible || !path.created)
            continue;
        QPolygonF poly;
        for (const QPointF &pt : path.points)
            poly << toScreen(pt.x(), pt.y());
        p.setPen(QPen(path.color, path.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (path.polygon) {
            p.setBrush(path.fill);
            p.drawPolygon(poly);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(poly);
        }
    }
}

void TdbMap::paintMarkers(QPainter &p)
{
    for (const MapMarker &m : std::as_const(m_markers)) {
        if (!m.visible)
            continue;
        const QPointF pt = toScreen(m.lat, m.lon);
        if (!m.icon.isNull()) {
            // Icons are drawn centred horizontally with their bottom edge on the point, matching
            // the box markerAt tests.
            p.drawImage(QPointF(pt.x() - m.icon.width() / 2.0, pt.y() - m.icon.height()), m.icon);
        } else {
            QPainterPath pin;
            // The drawn pin has its tip on the point and a 20 px round head whose centre is 21 px
            // above it, with a white dot in the head.
            pin.moveTo(pt);
            pin.cubicTo(pt + QPointF(-3, -10), pt + QPointF(-10, -14), pt + QPointF(-10, -21));
            pin.arcTo(QRectF(pt.x() - 10, pt.y() - 31, 20, 20), 180, -180);
            pin.cubicTo(pt + QPointF(10, -14), pt + QPointF(3, -10), pt);
            p.setPen(QPen(m.color.darker(150), 1));
            p.setBrush(m.color);
            p.drawPath(pin);
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(pt.x() - 3.5, pt.y() - 24.5, 7, 7));
        }
        if (!m.title.isEmpty()) {
            // The title sits 12 px right of the point on a translucent rounded box sized to the
            // text.
            const QRectF r = p.boundingRect(QRectF(pt.x() + 12, pt.y() - 30, 400, 20), Qt::AlignLeft, m.title);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 220));
            p.drawRoundedRect(r.adjusted(-3, -1, 3, 1), 3, 3);
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft, m.title);
        }
        if (!m.label.isEmpty()) {
            // The label is placed at the marker's own labelLeft and labelTop offset from the
            // point, on a pale box with an outline.
            const QRectF r =
                p.boundingRect(QRectF(pt.x() + m.labelLeft, pt.y() + m.labelTop, 400, 20), Qt::AlignLeft, m.label);
            p.setPen(QColor(60, 60, 60));
            p.setBrush(QColor(255, 250, 220));
            p.drawRect(r.adjusted(-3, -1, 3, 1));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft, m.label);
        }
    }
}
