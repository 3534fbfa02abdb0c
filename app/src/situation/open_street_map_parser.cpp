/*
 * Reads one geocoding place object into what an area needs: a position from its "lat" and "lon"
 * texts, an outline from its "geojson" member, and an area kind from its "addresstype". The three
 * static readers are independent and each looks only at its own members of the place. The
 * anonymous helpers hold the shared steps: checking and bounding one coordinate, and turning any
 * JSON value into text for the warning an unknown kind logs.
 */
#include "open_street_map_parser.h"

#include "common/logger.h"
#include "src/requests/qel_api_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace vantra {

namespace {

double parseCoordinate(const QJsonObject &place, QLatin1StringView key, double limit)
{
    const QJsonValue value = place.value(key);
    if (!value.isString())
        throw ResponseTypeError(
            "Geocoding place member '" + std::string(key.data(), size_t(key.size())) + "' is not a text");
    bool ok = false;
    // The C locale always reads "." as the decimal point whatever the system locale is, and
    // trimming lets surrounding spaces pass. For example, " 52.5 " gives 52.5. The finiteness
    // check rejects infinite or NaN results, and "95" under a limit of 90 fails the range check.
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    // A coordinate outside the globe would put the map nowhere.
    if (!ok || !std::isfinite(number) || std::abs(number) > limit)
        throw FormatError("Geocoding place member '" + std::string(key.data(), size_t(key.size()))
            + "' is not a coordinate: " + value.toString().toStdString());
    return number;
}

// Renders any JSON value for a log line: a missing member shows as "null", the number 3 as "3",
// and containers as compact JSON.
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

} // namespace

LatLng OpenStreetMapParser::parseLocation(const QJsonObject &place)
{
    // Latitude is bounded by 90 and longitude by 180. Latitude is read first, so a bad "lat"
    // throws before "lon" is looked at.
    const double latitude = parseCoordinate(place, QLatin1StringView("lat"), 90);
    const double longitude = parseCoordinate(place, QLatin1StringView("lon"), 180);
    return { latitude, longitude };
}

std::optional<QJsonObject> OpenStreetMapParser::parseCoordniates(const QJsonObject &place)
{
    const QJsonValue outline = place.value(QLatin1StringView("geojson"));
    // A missing "geojson", or one whose "type" is another kind such as "Point" or is absent, gives
    // none rather than an error.
    if (!outline.isObject())
        return std::nullopt;
    const QJsonObject geometry = outline.toObject();
    const QString type = geometry.value(QLatin1StringView("type")).toString();
    if (type == QLatin1StringView("Polygon") || type == QLatin1StringView("MultiPolygon"))
        return geometry;
    return std::nullopt;
}

std::optional<AreaType> OpenStreetMapParser::parseAreaType(const QJsonObject &place)
{
    const QJsonValue value = place.value(QLatin1StringView("addresstype"));
    const QString type = value.isString() ? value.toString() : QString();
    if (value.isString()) {
        if (type == QLatin1StringView("continent"))
            return AreaType::continent;
        if (type == QLatin1StringView("country"))
            return AreaType::country;
        if (type == QLatin1StringView("state_district"))
            return AreaType::state_district;
        if (type == QLatin1StringView("region") || type == QLatin1StringView("state"))
            return AreaType::state;
        if (type == QLatin1StringView("county"))
            return AreaType::county;
        if (type == QLatin1StringView("municipality") || type == QLatin1StringView("city")
            || type == QLatin1StringView("town") || type == QLatin1StringView("village"))
            return AreaType::township;
        if (type == QLatin1StringView("city_district") || type == QLatin1StringView("district")
            || type == QLatin1StringView("borough") || type == QLatin1StringView("suburb")
            || type == QLatin1StringView("subdivision"))
            return AreaType::district;
        // "administrative" counts as a state district only for a whole-number "place_rank" from 5
        // to 11. A rank of 8 qualifies; 8.5, 12 or the text "8" fall through to the warning.
        if (type == QLatin1StringView("administrative")) {
            const QJsonValue rank = place.value(QLatin1StringView("place_rank"));
            const double number = rank.toDouble(-1);
            if (rank.isDouble() && number == std::floor(number) && number >= 5 && number <= 11)
                return AreaType::state_district;
        }
    }
    // Reached for a non-text "addresstype", any unlisted value, and an "administrative" outside
    // that rank range.
    logger().w(QStringLiteral("Unknown area type '") + valueText(value) + QStringLiteral("'"));
    return std::nullopt;
}

} // namespace vantra
