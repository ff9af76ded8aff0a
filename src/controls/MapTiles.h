#pragma once
// Where the map's tiles come from: a tile server named by a URL template ({z}, {x}, {y}),
// or an MBTiles file; none when the project set neither. Server tiles are fetched
// asynchronously with a time-out, at most a few at a time, and kept in a disk cache of
// limited size. A tile that fails (network error, time-out, an answer that is no picture)
// is marked failed and drawn grey; the window never waits for the network.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
struct sqlite3;
struct sqlite3_stmt;
struct AppContext;

struct MapTileConfig {
    QString urlTemplate;                     // [map] tiles=
    QString mbtiles;                         // [map] mbtiles= (relative to the project folder)
    QString geocoder;                        // [map] geocoder=: a search endpoint answering JSON [{"lat":..,"lon":..}]
    QString reverseGeocoder;                 // [map] reversegeocoder=: a position to an address (MapGeocoder.h)
    QString cacheFolder;                     // [map] cachefolder=, else the user's cache folder
    qint64 cacheLimit = 100ll * 1024 * 1024; // [map] cachesize= in MB; 0 keeps no disk cache
    int timeoutMs = 15000;                   // [map] timeout= in ms, for tiles and addresses
    bool hasTiles() const { return !urlTemplate.isEmpty() || !mbtiles.isEmpty(); }

    // The [map] section of the project's settings.ini.
    static MapTileConfig fromSettings(const AppContext &ctx);
};

class MapTileLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Ready, Pending, Failed };
    explicit MapTileLoader(const MapTileConfig &config, QObject *parent = nullptr);
    ~MapTileLoader() override;

    const MapTileConfig &config() const { return m_config; }
    // The tile when it is known; otherwise asks for it (the answer comes with tileArrived).
    State tile(int z, int x, int y, QImage *out);
    // Requests waiting or on the wire.
    int pending() const { return int(m_queue.size() + m_inFlight.size()); }
    QNetworkAccessManager *network();
    // Bytes held in the disk cache, as counted by the loader.
    qint64 cacheBytes();

Q_SIGNALS:
    void tileArrived();

private:
    static QString key(int z, int x, int y);
    QString cachePath(int z, int x, int y) const;
    bool fromMbtiles(int z, int x, int y, QImage *out);
    void startNext();
    void finished(QNetworkReply *reply, const QString &key);
    void store(const QString &key, const QByteArray &bytes);
    void pruneCache();

    MapTileConfig m_config;
    QString m_cacheDir;
    QNetworkAccessManager *m_net = nullptr;
    QCache<QString, QImage> m_memory;
    QSet<QString> m_failed;
    QStringList m_queue; // newest last: the tiles of the latest view go first
    QHash<QString, QNetworkReply *> m_inFlight;
    sqlite3 *m_mb = nullptr;
    sqlite3_stmt *m_mbTile = nullptr;
    bool m_mbOpened = false;
    qint64 m_cacheBytes = -1; // -1 until counted
};
