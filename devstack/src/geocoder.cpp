/*
 * search checks the method, q and format, then compares q with each fixed place name and writes
 * every match in the public result shape. An unmatched query yields an empty array. writePlace
 * derives a bounding box and a 16-corner outline from a centre and a radius. Without
 * polygon_geojson, the full object is written and then cut off before its geojson key.
 */
#include "geocoder.h"

#include "json_writer.h"

#include <cmath>

namespace devstack {
namespace {

// Each entry is a fixed sample place; osmId also seeds place_id.
struct Place {
    const char *name; // matched case-insensitively against q
    const char *displayName;
    const char *addressType;
    int placeRank;
    double lat;
    double lon;
    double radiusKm; // 0: the place is a point
    quint64 osmId;
};

// Outlines are regular 16-gons around the centre: enough for a map, and obviously synthetic.
const Place kPlaces[] = {
    { "Allgäu", "Allgäu, Bayern, Deutschland", "region", 8, 47.65, 10.35, 35, 9001 },
    { "Ruhrgebiet", "Ruhrgebiet, Nordrhein-Westfalen, Deutschland", "region", 8, 51.47, 7.20, 30, 9002 },
    { "Metropolregion München", "Metropolregion München, Bayern, Deutschland", "administrative", 8, 48.20,
        11.60, 55, 9003 },
    { "Altstadt-Lehel", "Altstadt-Lehel, München, Bayern, Deutschland", "city_district", 17, 48.1374, 11.5850,
        1.3, 9004 },
    { "Schwabing-Freimann", "Schwabing-Freimann, München, Bayern, Deutschland", "city_district", 17, 48.1800,
        11.6050, 2.6, 9005 },
    { "Schwabing", "Schwabing, München, Bayern, Deutschland", "suburb", 18, 48.1620, 11.5830, 1.5, 9006 },
    { "Oberbayern", "Oberbayern, Bayern, Deutschland", "state_district", 6, 48.03, 11.68, 70, 9007 },
    { "Europa", "Europa", "continent", 1, 51.0, 10.0, 1500, 9008 },
    { "Zugspitze", "Zugspitze, Grainau, Landkreis Garmisch-Partenkirchen, Bayern, Deutschland", "peak", 18,
        47.4211, 10.9853, 0, 9009 },
};

QByteArray fixed(double v, int decimals)
{
    return QByteArray::number(v, 'f', decimals);
}

void writePlace(JsonWriter &w, const Place &p)
{
    constexpr double kPi = 3.14159265358979323846;
    // One degree of latitude is taken as 111.32 km, and longitude degrees shrink with cos(lat).
    // For the Allgäu (35 km at 47.65°) this gives dLat ≈ 0.314° and dLon ≈ 0.467°.
    const double dLat = p.radiusKm / 111.32;
    const double dLon = p.radiusKm / (111.32 * std::cos(p.lat * kPi / 180.0));
    w.beginObject();
    // place_id is osmId times 7, so 9001 becomes 63007.
    w.key("place_id").integer(qint64(p.osmId) * 7);
    w.key("licence").value("Data: devstack sample places, synthetic outlines");
    // osm_type, class and type depend only on the radius, not on addressType: Europa reports
    // boundary/administrative and the Zugspitze node/natural/peak.
    w.key("osm_type").value(p.radiusKm > 0 ? "relation" : "node");
    w.key("osm_id").integer(qint64(p.osmId));
    w.key("boundingbox").beginArray();
    // The order is min lat, max lat, min lon, max lon, each as text with 7 decimals.
    w.value(QString::fromLatin1(fixed(p.lat - dLat, 7))).value(QString::fromLatin1(fixed(p.lat + dLat, 7)));
    w.value(QString::fromLatin1(fixed(p.lon - dLon, 7))).value(QString::fromLatin1(fixed(p.lon + dLon, 7)));
    w.endArray();
    w.key("lat").value(QString::fromLatin1(fixed(p.lat, 7)));
    w.key("lon").value(QString::fromLatin1(fixed(p.lon, 7)));
    w.key("display_name").value(p.displayName);
    w.key("class").value(p.radiusKm > 0 ? "boundary" : "natural");
    w.key("type").value(p.radiusKm > 0 ? "administrative" : "peak");
    w.key("place_rank").integer(p.placeRank);
    w.key("importance").value(0.5);
    w.key("addresstype").value(p.addressType);
    w.key("name").value(p.name);
    w.key("geojson").beginObject();
    if (p.radiusKm > 0) {
        w.key("type").value("Polygon");
        w.key("coordinates").beginArray().beginArray();
        // Counter-clockwise outer ring, closed.
        for (int i = 0; i <= 16; ++i) {
            const double a = 2 * kPi * (i % 16) / 16.0;
            w.beginArray();
            // Longitude comes first, as GeoJSON positions require, rounded to 5 decimals.
            w.value(std::round((p.lon + dLon * std::cos(a)) * 1e5) / 1e5);
            w.value(std::round((p.lat + dLat * std::sin(a)) * 1e5) / 1e5);
            w.endArray();
        }
        w.endArray().endArray();
    } else {
        w.key("type").value("Point");
        w.key("coordinates").beginArray().value(p.lon).value(p.lat).endArray();
    }
    w.endObject();
    w.endObject();
}

} // namespace

HttpReply Geocoder::search(const HttpRequest &request) const
{
    if (request.method != "GET")
        return HttpReply::error(405, QStringLiteral("Only GET"));
    // Form-style "+" for blanks is read like the public service reads it.
    const QString q
        = request.queryValue(QStringLiteral("q")).replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed();
    if (q.isEmpty())
        return HttpReply::error(400, QStringLiteral("Missing query \"q\""));
    const QString format = request.queryValue(QStringLiteral("format"));
    // A missing format is accepted, as are json and jsonv2; any other value gets 400.
    if (!format.isNull() && format != QLatin1String("json") && format != QLatin1String("jsonv2"))
        return HttpReply::error(400, QStringLiteral("Only format=json is served"));
    // Only the exact value "1" turns on the outline; the polygon_threshold parameter is not read.
    const bool withGeometry = request.queryValue(QStringLiteral("polygon_geojson")) == QLatin1String("1");

    JsonWriter w;
    w.beginArray();
    for (const Place &p : kPlaces) {
        // Only whole names match: "Schwabing" does not return Schwabing-Freimann.
        if (q.compare(QString::fromUtf8(p.name), Qt::CaseInsensitive) != 0)
            continue;
        if (withGeometry) {
            writePlace(w, p);
        } else {
            // Without polygon_geojson the public service leaves the geometry out.
            JsonWriter full;
            writePlace(full, p);
            QByteArray doc = full.take();
            // geojson is the last key of the place object, so cutting at its preceding comma and
            // adding '}' closes the object without it. The search text assumes the writer's
            // compact form, with no blanks after commas or colons.
            const qsizetype at = doc.lastIndexOf(",\"geojson\":");
            w.raw(doc.left(at) + '}');
        }
    }
    w.endArray();
    return HttpReply::json(w.take());
}

} // namespace devstack
