#pragma once
// Addresses to positions and back, over the geocoder of the [map] section of settings.ini: a
// search endpoint (geocoder=) that answers a JSON list of places, and a reverse endpoint
// (reversegeocoder=) that answers one place for a position. Without reversegeocoder= a
// geocoder whose path ends in "search" (or "search.php") gives the reverse endpoint by that
// last part replaced with "reverse" ("reverse.php"), as such services name them.
//
// Blocking (the HTTP client of util): a call returns when the answer came, or failed, or the
// time-out of the [map] section passed.
#include "controls/MapTiles.h"
#include "util/HttpClient.h"

#include <QString>

struct GeoPlace {
    QString street, streetNumber, district, city, region, postalCode, country, countryCode, formatted;
};

// In the order of the script type TGeocodingResult.
enum class GeocodeStatus { Ok, ZeroResults, OverQueryLimit, RequestDenied, InvalidRequest, OtherProblem };

struct GeocodeResult {
    GeocodeStatus status = GeocodeStatus::OtherProblem;
    double latitude = 0, longitude = 0;
    GeoPlace place;
    QString message; // why it failed, for the user
};

// The reverse endpoint the configuration gives, empty when it gives none.
QString ReverseGeocoderUrl(const MapTileConfig &config);

GeocodeResult GeocodeAddress(const MapTileConfig &config, const NetConfig &net, const QString &address);
GeocodeResult ReverseGeocode(const MapTileConfig &config, const NetConfig &net, double latitude, double longitude);

// One place of a geocoder's JSON answer: its position and its address parts; false when the
// object holds no valid position.
bool ReadGeoPlace(const QByteArray &json, GeocodeResult *out);
