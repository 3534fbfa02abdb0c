// A geocoding answer read as the position request reads it: UTF-8 and JSON
// checks, then location, outline and kind of each place (the request takes
// the first; every place here, so all of them are exercised).
#include "src/requests/qel_api_requests.h"
#include "src/situation/open_street_map_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <cmath>
#include <cstdlib>

using namespace vantra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(body);
    if (decoder.hasError())
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        return 0;
    for (const QJsonValue &place : document.array()) {
        if (!place.isObject())
            continue;
        const QJsonObject object = place.toObject();
        try {
            const LatLng location = OpenStreetMapParser::parseLocation(object);
            // The parser promises a point on the globe.
            if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude)
                || std::abs(location.latitude) > 90 || std::abs(location.longitude) > 180)
                abort();
        } catch (const ResponseTypeError &) {
        } catch (const FormatError &) {
        }
        if (const auto geometry = OpenStreetMapParser::parseCoordniates(object))
            (void)geometry->size();
        (void)OpenStreetMapParser::parseAreaType(object);
    }
    return 0;
}
