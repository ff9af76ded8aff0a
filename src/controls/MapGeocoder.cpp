/*
 * Sends geocoding requests and reads their JSON answers. GeocodeAddress and ReverseGeocode first
 * check the endpoint and the input. They then append their own query parameters through withQuery
 * and hand the URL to ask, which does the blocking GET, maps HTTP errors to statuses and otherwise
 * lets ReadGeoPlace parse the body. ReadGeoPlace takes the first place of a list, or the single
 * object, and readPlace fills the position and address parts from it. Every failure path returns a
 * result built by failure, with a status and a message and the position left at 0, 0.
 */
#include "controls/MapGeocoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

namespace {

// Keys are tried in order and the first non-empty trimmed value wins, so a place with both "road"
// and "street" gets "road". Going through QVariant also turns a numeric value into text.
QString firstOf(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const QString v = o.value(QLatin1String(k)).toVariant().toString().trimmed();
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

bool readNumber(const QJsonValue &v, double *out)
{
    bool ok = false;
    // Services send the coordinates as strings or as numbers.
    *out = v.isDouble() ? v.toDouble() : v.toString().trimmed().toDouble(&ok);
    // A string that does not parse gives false, and a non-finite result is refused in either form.
    return (v.isDouble() || ok) && std::isfinite(*out);
}

bool readPlace(const QJsonObject &o, GeocodeResult *out)
{
    double lat = 0, lon = 0;
    // A latitude beyond ±90 or a longitude beyond ±180 counts as no position at all.
    if (!readNumber(o.value(QLatin1String("lat")), &lat) || !readNumber(o.value(QLatin1String("lon")), &lon)
        || std::abs(lat) > 90 || std::abs(lon) > 180)
        return false;
    out->latitude = lat;
    out->longitude = lon;
    const QJsonObject a = o.value(QLatin1String("address")).toObject();
    GeoPlace &p = out->place;
    // Cleared first, so no address part of an earlier result carries over into this one.
    p = GeoPlace();
    p.street = firstOf(a, {"road", "pedestrian", "footway", "street"});
    p.streetNumber = firstOf(a, {"house_number"});
    p.district = firstOf(a, {"suburb", "city_district", "borough", "quarter", "neighbourhood"});
    p.city = firstOf(a, {"city", "town", "village", "hamlet", "municipality"});
    p.region = firstOf(a, {"state", "region", "province", "county"});
    p.postalCode = firstOf(a, {"postcode"});
    p.country = firstOf(a, {"country"});
    // Upper-cased, so "de" becomes "DE".
    p.countryCode = firstOf(a, {"country_code"}).toUpper();
    // Read from the place object itself, not from its "address" member.
    p.formatted = firstOf(o, {"display_name", "formatted_address"});
    return true;
}

GeocodeResult failure(GeocodeStatus status, const QString &message)
{
    GeocodeResult r;
    r.status = status;
    r.message = message;
    return r;
}

// The endpoint with the request's own parameters added after those the setting holds.
QUrl withQuery(const QString &endpoint, const QString &params)
{
    QUrl url(endpoint);
    // An endpoint whose query is key=k ends up with key=k&format=json... ahead of the request's
    // own parameters.
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    // StrictMode takes the already-encoded text as it is, without encoding it a second time.
    url.setQuery(query + params, QUrl::StrictMode);
    return url;
}

bool usable(const QString &endpoint)
{
    const QUrl url(endpoint);
    // Only http or https URLs with a host pass; an empty setting fails here.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

GeocodeResult ask(const QUrl &url, const NetConfig &net)
{
    HttpClient client;
    const HttpResponse r = client.get(url.toString(QUrl::FullyEncoded), net);
    if (r.error == NetErrorKind::Http) {
        // 429 means too many requests, 401 and 403 a refused request, and 400, 404 and 414 a
        // malformed one. Any other HTTP error becomes OtherProblem.
        const GeocodeStatus s = r.status == 429                     ? GeocodeStatus::OverQueryLimit
            : r.status == 401 || r.status == 403                    ? GeocodeStatus::RequestDenied
            : r.status == 400 || r.status == 404 || r.status == 414 ? GeocodeStatus::InvalidRequest
                                                                    : GeocodeStatus::OtherProblem;
        return failure(s, r.message);
    }
    // Failures that are not HTTP statuses, such as a connection failure or the time-out, all
    // become OtherProblem.
    if (!r.ok())
        return failure(GeocodeStatus::OtherProblem, r.message);
    GeocodeResult out;
    // On failure, ReadGeoPlace has already written the status and the message into out.
    if (!ReadGeoPlace(r.body, &out))
        return out;
    out.status = GeocodeStatus::Ok;
    return out;
}

} // namespace

bool ReadGeoPlace(const QByteArray &json, GeocodeResult *out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        *out = failure(GeocodeStatus::OtherProblem, QStringLiteral("The geocoder's answer is no JSON."));
        return false;
    }
    // A list of places (search), or one place (reverse); "error" in an object says none was found.
    if (doc.isArray() && doc.array().isEmpty()) {
        *out = failure(GeocodeStatus::ZeroResults, QStringLiteral("No place was found."));
        return false;
    }
    // Only the first element of a list is read. An element that is not an object gives an empty
    // object, which then fails for want of a position.
    const QJsonObject first = doc.isArray() ? doc.array().first().toObject() : doc.object();
    if (first.contains(QLatin1String("error"))) {
        *out = failure(GeocodeStatus::ZeroResults, first.value(QLatin1String("error")).toVariant().toString());
        return false;
    }
    if (!readPlace(first, out)) {
        *out = failure(GeocodeStatus::OtherProblem, QStringLiteral("The geocoder's answer holds no position."));
        return false;
    }
    return true;
}

QString ReverseGeocoderUrl(const MapTileConfig &config)
{
    // An explicit reversegeocoder= setting wins over the derived endpoint.
    if (!config.reverseGeocoder.isEmpty())
        return config.reverseGeocoder;
    QUrl url(config.geocoder);
    if (config.geocoder.isEmpty() || !url.isValid())
        return QString();
    QString path = url.path();
    // A path ending in "/search.php" does not end in "/search", so each form gets its own
    // replacement: ".../search" gives ".../reverse" and ".../search.php" gives ".../reverse.php".
    // setPath keeps the URL's query. Any other path gives no endpoint.
    for (const char *name : {"search", "search.php"}) {
        const QString last = QLatin1Char('/') + QLatin1String(name);
        if (path.endsWith(last)) {
            path.chop(last.size());
            path +=
                QLatin1Char('/') + QString::fromLatin1(name).replace(QLatin1String("search"), QLatin1String("reverse"));
            url.setPath(path);
            return url.toString();
        }
    }
    return QString();
}

GeocodeResult GeocodeAddress(const MapTileConfig &config, const NetConfig &net, const QString &address)
{
    if (!usable(config.geocoder))
        return failure(GeocodeStatus::OtherProblem,
                       QStringLiteral("No geocoder is set: add geocoder=<search URL> to the [map] section of "
                                      "settings.ini."));
    // An address of only whitespace is refused as well.
    if (address.trimmed().isEmpty())
        return failure(GeocodeStatus::InvalidRequest, QStringLiteral("The address is empty."));
    // The address is data: every character that means something in a URL is percent-encoded.
    const QString params = QStringLiteral("format=json&limit=1&addressdetails=1&q=")
        + QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed()));
    // limit=1 asks the service for a single place; ReadGeoPlace would take only the first anyway.
    return ask(withQuery(config.geocoder, params), net);
}

GeocodeResult ReverseGeocode(const MapTileConfig &config, const NetConfig &net, double latitude, double longitude)
{
    const QString endpoint = ReverseGeocoderUrl(config);
    if (!usable(endpoint))
        return failure(GeocodeStatus::OtherProblem,
                       QStringLiteral("No reverse geocoder is set: add reversegeocoder=<URL> to the [map] section of "
                                      "settings.ini."));
    // NaN and infinities fail the isfinite checks before the range test is reached.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return failure(GeocodeStatus::InvalidRequest, QStringLiteral("The position is outside the map."));
    // 12 significant digits are sent, so 48.8583701 goes out unchanged.
    const QString params = QStringLiteral("format=json&addressdetails=1&lat=%1&lon=%2")
                               .arg(QString::number(latitude, 'g', 12), QString::number(longitude, 'g', 12));
    return ask(withQuery(endpoint, params), net);
}
