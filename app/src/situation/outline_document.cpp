#include "outline_document.h"

#include <QHash>
#include <QJsonArray>
#include <optional>
#include <simdjson.h>

namespace vantra {

namespace dom = simdjson::dom;

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QJsonValue toJsonValue(dom::element element);

QJsonArray toJsonArray(dom::array array)
{
    QJsonArray result;
    for (dom::element item : array)
        result.append(toJsonValue(item));
    return result;
}

QJsonObject toJsonObject(dom::object object)
{
    QJsonObject result;
    for (dom::key_value_pair field : object)
        result.insert(fromUtf8(field.key), toJsonValue(field.value));
    return result;
}

QJsonValue toJsonValue(dom::element element)
{
    switch (element.type()) {
    case dom::element_type::ARRAY:
        return toJsonArray(dom::array(element));
    case dom::element_type::OBJECT:
        return toJsonObject(dom::object(element));
    case dom::element_type::INT64:
        return QJsonValue(qint64(int64_t(element)));
    case dom::element_type::UINT64:
        return QJsonValue(double(uint64_t(element)));
    case dom::element_type::DOUBLE:
        return QJsonValue(double(element));
    case dom::element_type::STRING:
        return QJsonValue(fromUtf8(std::string_view(element)));
    case dom::element_type::BOOL:
        return QJsonValue(bool(element));
    case dom::element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    }
    return {};
}

// The value a number has as a QJsonValue; none for anything else.
std::optional<double> numberOf(dom::element element)
{
    switch (element.type()) {
    case dom::element_type::INT64:
        return double(int64_t(element));
    case dom::element_type::UINT64:
        return double(uint64_t(element));
    case dom::element_type::DOUBLE:
        return double(element);
    default:
        return std::nullopt;
    }
}

// A ring as latitude/longitude points (positions are longitude first); false
// when a position is not a pair of numbers. Anything but an array is an empty
// ring, as in the JSON object's readers.
bool readRing(dom::element value, std::vector<LatLng> &ring)
{
    dom::array positions;
    if (value.get(positions))
        return true;
    ring.reserve(positions.size());
    for (dom::element position : positions) {
        dom::array pair;
        if (position.get(pair) || pair.size() < 2)
            return false;
        auto item = pair.begin();
        const std::optional<double> longitude = numberOf(*item);
        ++item;
        const std::optional<double> latitude = numberOf(*item);
        if (!longitude || !latitude)
            return false;
        ring.push_back({ *latitude, *longitude });
    }
    return true;
}

bool readPolygon(dom::element value, OutlineDocument::Outline::Polygon &polygon)
{
    dom::array rings;
    if (value.get(rings) || rings.size() == 0)
        return false;
    bool outer = true;
    for (dom::element ring : rings) {
        if (outer) {
            if (!readRing(ring, polygon.outer))
                return false;
            outer = false;
            continue;
        }
        std::vector<LatLng> hole;
        if (!readRing(ring, hole))
            return false;
        if (!hole.empty())
            polygon.holes.push_back(std::move(hole));
    }
    return true;
}

// Null unless the geometry is a readable "Polygon" or "MultiPolygon".
std::shared_ptr<OutlineDocument::Outline> readOutline(dom::element entry)
{
    dom::object geometry;
    std::string_view type;
    if (entry["geometry"].get(geometry) || geometry["type"].get(type))
        return nullptr;
    auto outline = std::make_shared<OutlineDocument::Outline>();
    dom::element coordinates;
    const bool hasCoordinates = !geometry["coordinates"].get(coordinates);
    if (type == "Polygon") {
        OutlineDocument::Outline::Polygon polygon;
        if (!hasCoordinates || !readPolygon(coordinates, polygon))
            return nullptr;
        outline->polygons.push_back(std::move(polygon));
    } else if (type == "MultiPolygon") {
        dom::array polygons;
        if (hasCoordinates && !coordinates.get(polygons)) {
            outline->polygons.reserve(polygons.size());
            for (dom::element value : polygons) {
                OutlineDocument::Outline::Polygon polygon;
                if (!readPolygon(value, polygon))
                    return nullptr;
                outline->polygons.push_back(std::move(polygon));
            }
        }
    } else {
        return nullptr;
    }
    return outline;
}

} // namespace

struct OutlineDocument::Data {
    dom::document document;
    QHash<QString, dom::element> entries;
    mutable QHash<QString, QJsonObject> geometries;
    mutable QHash<QString, std::shared_ptr<const Outline>> outlines;
};

OutlineDocument::OutlineDocument()
    : d(std::make_unique<Data>())
{
}

OutlineDocument::~OutlineDocument() = default;

std::shared_ptr<OutlineDocument> OutlineDocument::parse(const QByteArray &json)
{
    std::shared_ptr<OutlineDocument> result(new OutlineDocument());
    dom::parser parser;
    dom::element root;
    if (auto error
        = parser.parse_into_document(result->d->document, json.constData(), size_t(json.size())).get(root))
        throw GeoInformationError(
            std::string("Outline document is not valid JSON: ") + simdjson::error_message(error));
    dom::object object;
    if (root.get(object))
        throw GeoInformationError("Outline document is not a JSON object");
    result->d->entries.reserve(qsizetype(object.size()));
    for (dom::key_value_pair field : object)
        result->d->entries.insert(fromUtf8(field.key), field.value);
    return result;
}

qsizetype OutlineDocument::size() const
{
    return d->entries.size();
}

bool OutlineDocument::contains(const QString &key) const
{
    return d->entries.contains(key);
}

QStringList OutlineDocument::keys() const
{
    return d->entries.keys();
}

OutlineDocument::Entry OutlineDocument::entry(const QString &key) const
{
    Entry entry;
    entry.center = center(key);
    entry.geometry = geometry(key);
    return entry;
}

LatLng OutlineDocument::center(const QString &key) const
{
    const auto found = d->entries.constFind(key);
    if (found == d->entries.constEnd())
        throw GeoInformationError("No outline for key '" + key.toStdString() + "'");
    const dom::element value = *found;
    dom::array center;
    if (value["center"].get(center) || center.size() != 2 || center.at(0).type() != dom::element_type::DOUBLE
        || center.at(1).type() != dom::element_type::DOUBLE)
        throw GeoInformationError("Outline of key '" + key.toStdString() + "' has no valid center");
    return { double(center.at(1)), double(center.at(0)) };
}

QJsonObject OutlineDocument::geometry(const QString &key) const
{
    auto cachedGeometry = d->geometries.constFind(key);
    if (cachedGeometry == d->geometries.constEnd()) {
        const auto found = d->entries.constFind(key);
        if (found == d->entries.constEnd())
            return QJsonObject();
        dom::object geometry;
        cachedGeometry = d->geometries.insert(
            key, (*found)["geometry"].get(geometry) ? QJsonObject() : toJsonObject(geometry));
    }
    return *cachedGeometry;
}

bool OutlineDocument::hasGeometry(const QString &key) const
{
    const auto found = d->entries.constFind(key);
    dom::object geometry;
    return found != d->entries.constEnd() && !(*found)["geometry"].get(geometry)
        && geometry.begin() != geometry.end();
}

bool OutlineDocument::handedOut(const QString &key, const QJsonObject &geometry) const
{
    const auto found = d->geometries.constFind(key);
    // Shared objects compare by identity first: this costs nothing for the object handed out.
    return found != d->geometries.constEnd() && *found == geometry;
}

OutlineDocument::OutlinePtr OutlineDocument::outline(const QString &key, const QJsonObject &geometry) const
{
    if (!handedOut(key, geometry))
        return nullptr;
    auto known = d->outlines.constFind(key);
    if (known == d->outlines.constEnd())
        known = d->outlines.insert(key, read(key));
    return *known;
}

OutlineDocument::OutlinePtr OutlineDocument::read(const QString &key) const
{
    const auto found = d->entries.constFind(key);
    return found == d->entries.constEnd() ? nullptr : readOutline(*found);
}

} // namespace vantra
