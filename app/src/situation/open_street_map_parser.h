#pragma once

#include "app_export.h"
#include "situation_data.h"

#include <QJsonObject>
#include <optional>

namespace vantra {

// Reads the first place of a geocoding answer.
//
// A place of an unexpected shape ("lat" or "lon" not a text) is a
// ResponseTypeError, which ends the geographic pass; a text that is not a
// coordinate is a FormatError, which only fails the one lookup.
class APP_EXPORT OpenStreetMapParser {
public:
    static LatLng parseLocation(const QJsonObject &place);
    // The "geojson" outline when it is a "Polygon" or "MultiPolygon".
    static std::optional<QJsonObject> parseCoordniates(const QJsonObject &place);
    // By "addresstype" (and "place_rank" for "administrative"); an unknown
    // value logs a warning and gives none.
    static std::optional<AreaType> parseAreaType(const QJsonObject &place);
};

} // namespace vantra
