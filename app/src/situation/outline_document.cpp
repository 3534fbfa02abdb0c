#include "outline_document.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>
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
std::shared_ptr<const OutlineDocument::Outline> readOutline(dom::object geometry)
{
    std::string_view type;
    if (geometry["type"].get(type))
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

// The document is split into its entries by a plain scan of the top level,
// and each entry is parsed on its own: a parse of the whole document needs
// buffers of about fourteen times its size (the tape alone eight), and fresh
// memory costs more to touch than the parse itself. The scan only finds
// where entries begin and end; the parser checks every entry, so only valid
// JSON is accepted, as with a parse of the whole.

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char *skipSpace(const char *p, const char *end)
{
    while (p != end && isSpace(*p))
        ++p;
    return p;
}

// Past the string starting at p (on its quote); null when it does not end.
const char *skipString(const char *p, const char *end)
{
    for (++p; p < end; ++p) {
        if (*p == '\\')
            ++p;
        else if (*p == '"')
            return p + 1;
    }
    return nullptr;
}

// Past the value starting at p; null when it does not end. Containers end
// at the bracket that closes their own kind: inside valid JSON the other
// kind nests properly, and anything else the parser of the entry rejects.
const char *skipValue(const char *p, const char *end)
{
    if (*p == '"')
        return skipString(p, end);
    if (*p != '{' && *p != '[') {
        while (p != end && !isSpace(*p) && *p != ',' && *p != '}' && *p != ']')
            ++p;
        return p;
    }
    const char open = *p;
    const char close = open == '{' ? '}' : ']';
    size_t depth = 0;
    while (p != end) {
        const char c = *p;
        if (c == '"') {
            p = skipString(p, end);
            if (!p)
                return nullptr;
            continue;
        }
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return p + 1;
        ++p;
    }
    return nullptr;
}

[[noreturn]] void notValid(simdjson::error_code error)
{
    throw GeoInformationError(
        std::string("Outline document is not valid JSON: ") + simdjson::error_message(error));
}

} // namespace

struct OutlineDocument::Data {
    struct Item {
        // The entry's value in the text.
        qsizetype begin = 0;
        qsizetype size = 0;
        std::optional<LatLng> center; // none unless two floating-point numbers
        bool hasGeometry = false; // "geometry" is an object with members
        OutlinePtr outline;
    };
    QByteArray text;
    QHash<QString, Item> entries;
    mutable QHash<QString, QJsonObject> geometries;

    // A part of the text parsed where it is: the parser reads a little past
    // the end, which the text holds except near its own end (there the part
    // is copied).
    simdjson::simdjson_result<dom::element> parsePart(
        dom::parser &parser, const char *begin, const char *end) const
    {
        const bool roomAfter = text.constData() + text.size() - end >= qsizetype(simdjson::SIMDJSON_PADDING);
        return parser.parse(begin, size_t(end - begin), !roomAfter);
    }
    void addEntry(QString key, const char *begin, const char *end, dom::parser &parser);
};

void OutlineDocument::Data::addEntry(QString key, const char *begin, const char *end, dom::parser &parser)
{
    dom::element value;
    if (auto error = parsePart(parser, begin, end).get(value))
        notValid(error);
    Item item;
    item.begin = begin - text.constData();
    item.size = end - begin;
    dom::object entry;
    if (!value.get(entry)) {
        dom::array center;
        if (!entry["center"].get(center) && center.size() == 2
            && center.at(0).type() == dom::element_type::DOUBLE
            && center.at(1).type() == dom::element_type::DOUBLE)
            item.center = LatLng { double(center.at(1)), double(center.at(0)) };
        dom::object geometry;
        if (!entry["geometry"].get(geometry)) {
            item.hasGeometry = geometry.begin() != geometry.end();
            item.outline = readOutline(geometry);
        }
    }
    // A key given twice: the last entry counts.
    entries.insert(std::move(key), std::move(item));
}

OutlineDocument::OutlineDocument()
    : d(std::make_unique<Data>())
{
}

OutlineDocument::~OutlineDocument() = default;

std::shared_ptr<OutlineDocument> OutlineDocument::parse(const QByteArray &json)
{
    std::shared_ptr<OutlineDocument> result(new OutlineDocument());
    Data &data = *result->d;
    data.text = json;
    const char *p = data.text.constData();
    const char *const end = p + data.text.size();
    p = skipSpace(p, end);
    if (p == end || *p != '{') {
        // Not an object: the parser tells what is wrong with it.
        dom::parser parser;
        dom::element root;
        if (auto error = parser.parse(data.text.constData(), size_t(data.text.size())).get(root))
            notValid(error);
        throw GeoInformationError("Outline document is not a JSON object");
    }
    dom::parser parser;
    // Entries are one level down: the whole document may nest as deep as the parser allows.
    if (auto error = parser.allocate(16 * 1024, simdjson::DEFAULT_MAX_DEPTH - 1))
        notValid(error);
    p = skipSpace(p + 1, end);
    if (p != end && *p == '}') {
        p = skipSpace(p + 1, end);
    } else {
        for (;;) {
            if (p == end || *p != '"')
                notValid(simdjson::TAPE_ERROR);
            const char *keyEnd = skipString(p, end);
            if (!keyEnd)
                notValid(simdjson::UNCLOSED_STRING);
            QString key;
            const bool plain
                = std::all_of(p + 1, keyEnd - 1, [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
            if (plain) {
                key = QString::fromLatin1(p + 1, keyEnd - 1 - (p + 1));
            } else {
                std::string_view text;
                if (auto error = data.parsePart(parser, p, keyEnd).get(text))
                    notValid(error);
                key = fromUtf8(text);
            }
            p = skipSpace(keyEnd, end);
            if (p == end || *p != ':')
                notValid(simdjson::TAPE_ERROR);
            p = skipSpace(p + 1, end);
            if (p == end)
                notValid(simdjson::TAPE_ERROR);
            const char *valueEnd = skipValue(p, end);
            if (!valueEnd)
                notValid(simdjson::TAPE_ERROR);
            data.addEntry(std::move(key), p, valueEnd, parser);
            p = skipSpace(valueEnd, end);
            if (p != end && *p == ',') {
                p = skipSpace(p + 1, end);
                continue;
            }
            if (p == end || *p != '}')
                notValid(simdjson::TAPE_ERROR);
            p = skipSpace(p + 1, end);
            break;
        }
    }
    if (p != end)
        notValid(simdjson::TAPE_ERROR);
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
    if (!found->center)
        throw GeoInformationError("Outline of key '" + key.toStdString() + "' has no valid center");
    return *found->center;
}

QJsonObject OutlineDocument::geometry(const QString &key) const
{
    auto cachedGeometry = d->geometries.constFind(key);
    if (cachedGeometry == d->geometries.constEnd()) {
        const auto found = d->entries.constFind(key);
        if (found == d->entries.constEnd())
            return QJsonObject();
        QJsonObject object;
        if (found->hasGeometry) {
            // Read again from the text, which was checked when the document was parsed.
            dom::parser parser;
            dom::element value;
            dom::object geometry;
            const char *begin = d->text.constData() + found->begin;
            if (!d->parsePart(parser, begin, begin + found->size).get(value)
                && !value["geometry"].get(geometry))
                object = toJsonObject(geometry);
        }
        cachedGeometry = d->geometries.insert(key, object);
    }
    return *cachedGeometry;
}

bool OutlineDocument::hasGeometry(const QString &key) const
{
    const auto found = d->entries.constFind(key);
    return found != d->entries.constEnd() && found->hasGeometry;
}

bool OutlineDocument::handedOut(const QString &key, const QJsonObject &geometry) const
{
    const auto found = d->geometries.constFind(key);
    // Shared objects compare by identity first: this costs nothing for the object handed out.
    return found != d->geometries.constEnd() && *found == geometry;
}

OutlineDocument::OutlinePtr OutlineDocument::outline(const QString &key, const QJsonObject &geometry) const
{
    return handedOut(key, geometry) ? read(key) : nullptr;
}

OutlineDocument::OutlinePtr OutlineDocument::read(const QString &key) const
{
    const auto found = d->entries.constFind(key);
    return found == d->entries.constEnd() ? nullptr : found->outline;
}

} // namespace vantra
