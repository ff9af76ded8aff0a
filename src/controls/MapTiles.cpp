/*
 * Supplies the map's tiles and reads the [map] settings that steer them. tile answers at once from
 * an in-memory cache, a set of failed keys, an MBTiles file or the disk cache. When an MBTiles
 * file is set, it is the only source. Otherwise tile queues the tile and returns Pending.
 * startNext sends the queued requests a limited number at a time. finished keeps a good answer in
 * memory and on disk and emits tileArrived so the view asks again, and store holds the disk cache
 * under its limit through pruneCache. Every tile is keyed by the text "z/x/y", which also names
 * its file under the cache folder.
 */
#include "controls/MapTiles.h"

#include "controls/MapGeo.h"

#include "settings/AppContext.h"
#include "settings/Settings.h"
#include "util/IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The number of requests under way at once; the rest wait in the queue.
constexpr int MaxInFlight = 6;
// Once more keys than this are waiting, the earliest requested are dropped.
constexpr int MaxQueued = 256;
// The settings.ini section that every key below is read from.
const QString Section = QStringLiteral("map");

} // namespace

MapTileConfig MapTileConfig::fromSettings(const AppContext &ctx)
{
    MapTileConfig c;
    // The folder is joined directly to the file name, so it is expected to end with a separator.
    const QString folder = ctx.SettingsFolder.isEmpty() ? ctx.ProjectFolder : ctx.SettingsFolder;
    const IniFile ini(folder + QStringLiteral("settings.ini"));
    c.urlTemplate = ini.readString(Section, QStringLiteral("tiles")).trimmed();
    c.mbtiles = ini.readString(Section, QStringLiteral("mbtiles")).trimmed();
    // A relative MBTiles path is taken from the project folder.
    if (!c.mbtiles.isEmpty() && QFileInfo(c.mbtiles).isRelative())
        c.mbtiles = ctx.ProjectFolder + c.mbtiles;
    c.geocoder = ini.readString(Section, QStringLiteral("geocoder")).trimmed();
    c.reverseGeocoder = ini.readString(Section, QStringLiteral("reversegeocoder")).trimmed();
    c.cacheFolder = ini.readString(Section, QStringLiteral("cachefolder")).trimmed();
    const int mb = ini.readInteger(Section, QStringLiteral("cachesize"), 100);
    // cachesize is in megabytes, 100 by default. A negative value becomes 0, which turns the disk
    // cache off in the constructor.
    c.cacheLimit = qint64(qMax(0, mb)) * 1024 * 1024;
    // Milliseconds, 15000 by default, held between 100 and 600000.
    c.timeoutMs = qBound(100, ini.readInteger(Section, QStringLiteral("timeout"), 15000), 600000);
    return c;
}

MapTileLoader::MapTileLoader(const MapTileConfig &config, QObject *parent) : QObject(parent), m_config(config)
{
    m_memory.setMaxCost(256); // tiles, about 64 MB of pictures
    // A disk cache exists only for a tile server with a positive limit; MBTiles tiles are never
    // copied to it.
    if (!m_config.urlTemplate.isEmpty() && m_config.cacheLimit > 0) {
        QString base = m_config.cacheFolder;
        if (base.isEmpty())
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                + QStringLiteral("/Orvanta/map-tiles");
        // One folder per tile source: two projects with different servers share no tiles.
        const QByteArray id =
            QCryptographicHash::hash(m_config.urlTemplate.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
        m_cacheDir = base + QLatin1Char('/') + QString::fromLatin1(id);
    }
}

MapTileLoader::~MapTileLoader()
{
    // Each reply is disconnected first so finished never runs on a destroyed loader, then aborted
    // and freed later.
    for (QNetworkReply *r : std::as_const(m_inFlight)) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    // The statement is finalized before its database is closed.
    if (m_mbTile)
        sqlite3_finalize(m_mbTile);
    if (m_mb)
        sqlite3_close(m_mb);
}

QNetworkAccessManager *MapTileLoader::network()
{
    // Created on first use as a child of the loader, so it goes away with the loader.
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    return m_net;
}

QString MapTileLoader::key(int z, int x, int y)
{
    // For example "3/5/2". The same text serves as the cache key, as the relative file path, and
    // as what startNext splits back into numbers.
    return QString::number(z) + QLatin1Char('/') + QString::number(x) + QLatin1Char('/') + QString::number(y);
}

QString MapTileLoader::cachePath(int z, int x, int y) const
{
    return m_cacheDir + QLatin1Char('/') + key(z, x, y) + QStringLiteral(".tile");
}

bool MapTileLoader::fromMbtiles(int z, int x, int y, QImage *out)
{
    if (!m_mbOpened) {
        // Set before the attempt, so a missing or broken file is tried once and every later lookup
        // fails at once.
        m_mbOpened = true;
        const QFileInfo fi(m_config.mbtiles);
        if (!fi.isFile() || !fi.isReadable())
            return false;
        const QByteArray path = fi.absoluteFilePath().toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_mb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_mb,
                                  "SELECT tile_data FROM tiles WHERE zoom_level=?1 AND tile_column=?2 AND tile_row=?3",
                                  -1, &m_mbTile, nullptr)
                != SQLITE_OK) {
            if (m_mbTile)
                sqlite3_finalize(m_mbTile);
            m_mbTile = nullptr;
            sqlite3_close(m_mb);
            m_mb = nullptr;
        }
    }
    if (!m_mbTile)
        return false;
    // MBTiles count rows from the south.
    sqlite3_reset(m_mbTile);
    // Resetting before the binds clears the previous step, and the reset after the read releases
    // the row. At z 3 there are 8 rows, so y 2 is row 5 in the file.
    sqlite3_bind_int(m_mbTile, 1, z);
    sqlite3_bind_int(m_mbTile, 2, x);
    sqlite3_bind_int(m_mbTile, 3, (1 << z) - 1 - y);
    bool ok = false;
    if (sqlite3_step(m_mbTile) == SQLITE_ROW) {
        const auto *data = static_cast<const uchar *>(sqlite3_column_blob(m_mbTile, 0));
        const int size = sqlite3_column_bytes(m_mbTile, 0);
        // A row with empty or undecodable data counts as a miss.
        ok = data && size > 0 && out->loadFromData(data, size) && !out->isNull();
    }
    sqlite3_reset(m_mbTile);
    return ok;
}

MapTileLoader::State MapTileLoader::tile(int z, int x, int y, QImage *out)
{
    const int n = 1 << z;
    // A y outside the 2^z rows fails, because the map does not repeat north and south.
    if (z < 0 || z > 30 || y < 0 || y >= n)
        return State::Failed;
    // With n 8, x -1 becomes 7 and x 9 becomes 1.
    x = ((x % n) + n) % n; // the world repeats east and west
    const QString k = key(z, x, y);
    if (QImage *img = m_memory.object(k)) {
        *out = *img;
        return State::Ready;
    }
    // A failed key is remembered for the loader's lifetime and never tried again.
    if (m_failed.contains(k))
        return State::Failed;
    // With an MBTiles file set, a miss there is final: neither the disk cache nor the network is
    // asked.
    if (!m_config.mbtiles.isEmpty()) {
        QImage img;
        if (!fromMbtiles(z, x, y, &img)) {
            m_failed.insert(k);
            return State::Failed;
        }
        *out = img;
        m_memory.insert(k, new QImage(img));
        return State::Ready;
    }
    if (m_config.urlTemplate.isEmpty())
        return State::Failed;
    if (!m_cacheDir.isEmpty()) {
        QFile f(cachePath(z, x, y));
        QImage img;
        if (f.open(QIODevice::ReadOnly) && img.loadFromData(f.readAll()) && !img.isNull()) {
            *out = img;
            // A disk hit is kept in memory too, so the file is read only once while it stays
            // cached.
            m_memory.insert(k, new QImage(img));
            return State::Ready;
        }
    }
    // A key already being fetched is not queued again.
    if (!m_inFlight.contains(k)) {
        // Removing and then appending moves a repeated request to the end. startNext takes from
        // the end, so the newest request goes first.
        m_queue.removeOne(k);
        m_queue.append(k);
        while (m_queue.size() > MaxQueued)
            m_queue.removeFirst();
        startNext();
    }
    return State::Pending;
}

void MapTileLoader::startNext()
{
    while (m_inFlight.size() < MaxInFlight && !m_queue.isEmpty()) {
        const QString k = m_queue.takeLast();
        const QStringList parts = k.split(QLatin1Char('/'));
        const int z = parts[0].toInt(), x = parts[1].toInt(), y = parts[2].toInt();
        const QString url = MapGeo::tileUrl(m_config.urlTemplate, z, x, y);
        QNetworkRequest request{QUrl(url)};
        // The request is aborted when no data arrives within the configured time.
        request.setTransferTimeout(m_config.timeoutMs);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("OrvantaPlayer"));
        QNetworkReply *reply = network()->get(request);
        m_inFlight.insert(k, reply);
        // The key travels in the lambda, so finished can file the result without looking the reply
        // up.
        connect(reply, &QNetworkReply::finished, this, [this, reply, k] { finished(reply, k); });
    }
}

void MapTileLoader::finished(QNetworkReply *reply, const QString &k)
{
    // Removed first, so startNext below can use the freed slot.
    m_inFlight.remove(k);
    // deleteLater, because the reply is still emitting finished.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A failed transfer yields no bytes, so the image load fails and the key goes into the failed
    // set.
    const QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    auto *img = new QImage;
    if (status >= 200 && status < 300 && img->loadFromData(bytes) && !img->isNull()) {
        // The memory cache takes ownership of img, and the bytes as received, not a re-encoding,
        // go to disk.
        m_memory.insert(k, img);
        store(k, bytes);
    } else {
        delete img;
        m_failed.insert(k);
    }
    startNext();
    emit tileArrived();
}

qint64 MapTileLoader::cacheBytes()
{
    // A negative total means the cache has not been counted yet. The folder walk then runs once,
    // and later calls use the running total.
    if (m_cacheBytes < 0) {
        m_cacheBytes = 0;
        for (QDirIterator it(m_cacheDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            m_cacheBytes += it.nextFileInfo().size();
    }
    return m_cacheBytes;
}

void MapTileLoader::store(const QString &k, const QByteArray &bytes)
{
    // A tile larger than the whole limit is never written.
    if (m_cacheDir.isEmpty() || bytes.size() > m_config.cacheLimit)
        return;
    const QString path = m_cacheDir + QLatin1Char('/') + k + QStringLiteral(".tile");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // The size of the file being replaced, 0 when there is none, so rewriting a tile adds only the
    // difference.
    const qint64 before = QFileInfo(path).size();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old tile in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return;
    m_cacheBytes = cacheBytes() + bytes.size() - before;
    if (m_cacheBytes > m_config.cacheLimit)
        pruneCache();
}

// Drops the oldest tiles until the cache holds at most nine tenths of its limit.
void MapTileLoader::pruneCache()
{
    QList<QFileInfo> files;
    for (QDirIterator it(m_cacheDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.nextFileInfo();
    // The oldest modification times come first, so those files are removed first.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    qint64 total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    // With the default 100 MB limit, the target is 90 MB.
    const qint64 target = m_config.cacheLimit / 10 * 9;
    for (const QFileInfo &f : files) {
        if (total <= target)
            break;
        // A file that cannot be removed stays in the total.
        if (QFile::remove(f.absoluteFilePath()))
            total -= f.size();
    }
    // The counted total replaces the running one.
    m_cacheBytes = total;
}
