/*
 * Sends a geocoding search for a free-text place name and reads the first place from the answer.
 * The constructor percent-encodes the name into the query, builds the address on
 * geocoderBaseUrl(), and caps the body size. createHeaders adds the identifying user agent.
 * handleResponse sets the failure flag from the status, requires a UTF-8 JSON array of objects,
 * then stores the first place's location, outline and area type. handleError only marks the
 * request failed.
 */
#include "geo_requests.h"

#include "common/json_error_text.h"
#include "common/safeplatformaccess.h"
#include "open_street_map_parser.h"
#include "src/requests/qel_api_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUrl>

namespace vantra {

QString geocoderBaseUrl()
{
    QString base = SafePlatform::developerSetting(QStringLiteral("VANTRA_GEOCODER_URL"))
                       .value_or(QStringLiteral(VANTRA_GEOCODER_URL))
                       .trimmed();
    // Every trailing slash is stripped so that appending "/search.php" gives exactly one
    // separator; "geo//" becomes "geo".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString geocoderUserAgent()
{
    return QStringLiteral("Vantra/" VANTRA_VERSION " (build " VANTRA_BUILD_NUMBER ")");
}

GetAreaPositionRequest::GetAreaPositionRequest(
    const QString &searchName, const QString &baseUrl, QNetworkAccessManager *customClient)
    // The name stays inside its query value, whatever characters it holds.
    : AbstractSimpleRequest(baseUrl + QStringLiteral("/search.php?q=")
            + QString::fromLatin1(QUrl::toPercentEncoding(searchName))
            + QStringLiteral("&polygon_geojson=1&format=json&polygon_threshold=0.0002"),
        HttpMethod::Get, customClient)
{
    // One place with a simplified outline.
    m_limits.maxBodyBytes = 4 * ExchangeLimits::kMiB;
}

QCoro::Task<QMap<QString, QString>> GetAreaPositionRequest::createHeaders()
{
    co_return QMap<QString, QString> { { QStringLiteral("User-Agent"), geocoderUserAgent() } };
}

QCoro::Task<void> GetAreaPositionRequest::handleError(std::exception_ptr)
{
    m_failed = true;
    co_return;
}

void GetAreaPositionRequest::handleResponse(const HttpResponse &response)
{
    // Only the status decides failure: a 200 with "[]" is a success that leaves all three results
    // empty.
    m_failed = response.statusCode != 200;
    if (response.statusCode != 200 || response.body == "[]")
        return;
    // The decoded text is discarded; the decoder only checks the whole body's encoding before JSON
    // parsing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(response.body);
    if (decoder.hasError())
        throw FormatError("Geocoding answer is not valid UTF-8");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError("Geocoding answer is not valid JSON: " + jsonParseErrorText(error).toStdString());
    if (!document.isArray())
        throw ResponseTypeError("Geocoding answer is not a list of places");
    const QJsonArray places = document.array();
    // Every element is checked before the first one is read, so a bad later place rejects the
    // whole answer.
    for (const QJsonValue &place : places) {
        if (!place.isObject())
            throw ResponseTypeError("Geocoding answer holds a place that is not an object");
    }
    // "[ ]" says the same as "[]".
    if (places.isEmpty())
        return;
    // All three are parsed into locals first, so a parser that throws leaves every stored result
    // unchanged.
    const QJsonObject first = places.first().toObject();
    const LatLng location = OpenStreetMapParser::parseLocation(first);
    std::optional<QJsonObject> geometry = OpenStreetMapParser::parseCoordniates(first);
    const std::optional<AreaType> type = OpenStreetMapParser::parseAreaType(first);
    m_location = location;
    m_geometry = std::move(geometry);
    m_areaType = type;
}

} // namespace vantra
