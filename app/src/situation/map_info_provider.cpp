#include "map_info_provider.h"

#include "common/exception.h"
#include "common/logger.h"
#include "geo_requests.h"

#include <QFile>
#include <QJsonArray>
#include <algorithm>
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

} // namespace

// --- OutlineDocument ---

struct OutlineDocument::Data {
    dom::document document;
    QHash<QString, dom::element> entries;
    mutable QHash<QString, QJsonObject> geometries;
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
    const auto found = d->entries.constFind(key);
    if (found == d->entries.constEnd())
        throw GeoInformationError("No outline for key '" + key.toStdString() + "'");
    const dom::element value = *found;
    dom::array center;
    if (value["center"].get(center) || center.size() != 2 || center.at(0).type() != dom::element_type::DOUBLE
        || center.at(1).type() != dom::element_type::DOUBLE)
        throw GeoInformationError("Outline of key '" + key.toStdString() + "' has no valid center");
    Entry entry;
    entry.center = { double(center.at(1)), double(center.at(0)) };
    auto cachedGeometry = d->geometries.constFind(key);
    if (cachedGeometry == d->geometries.constEnd()) {
        dom::object geometry;
        cachedGeometry = d->geometries.insert(
            key, value["geometry"].get(geometry) ? QJsonObject() : toJsonObject(geometry));
    }
    entry.geometry = *cachedGeometry;
    return entry;
}

// --- geocoding ---

GeocodingApi::~GeocodingApi() = default;

QCoro::Task<GeocodingResult> OpenStreetMapGeocodingApi::lookup(QString searchName)
{
    GetAreaPositionRequest request(searchName);
    co_await request.run();
    co_return GeocodingResult { request.location(), request.geometry(), request.areaType() };
}

// --- MapInfoProvider ---

struct MapInfoProvider::KindInfo {
    const char *asset; // file name, or its part after the two-character prefix
    bool perState;
    const char *loading;
    const char *finished;
    AreaType areaType;
};

const MapInfoProvider::KindInfo &MapInfoProvider::info(Kind kind)
{
    static const KindInfo infos[] = {
        { "laender_processed.json", false, "loading country infos", "finished loading country infos",
            AreaType::country },
        { "bundeslaender_simplify20_processed.json", false, "loading state infos",
            "finished loading state infos", AreaType::state },
        { "regierungsbezirke_processed.json", false, "loading regional council infos",
            "finished loading regional councils infos", AreaType::state_district },
        { "landkreise_simplify20_processed.json", false, "loading county infos",
            "finished loading county infos", AreaType::county },
        { "_gemeinden_simplify20_processed.json", true,
            "loading township infos: ", "finished loading township infos: ", AreaType::township },
        { "_georef-germany-verwaltungsgemeinschaft@public_processed.json", true,
            "loading administrative collective infos: ", "finished loading administrative collective infos: ",
            AreaType::township },
    };
    return infos[int(kind)];
}

MapInfoProvider *MapInfoProvider::getInstance()
{
    static MapInfoProvider *instance = new MapInfoProvider();
    return instance;
}

MapInfoProvider::AssetReader MapInfoProvider::resourceReader()
{
    return [](const QString &assetPath) -> std::optional<QByteArray> {
        QFile file(QStringLiteral(":/") + assetPath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
}

MapInfoProvider::MapInfoProvider(std::unique_ptr<GeocodingApi> geocoder, AssetReader reader, QObject *parent)
    : QObject(parent)
    , m_geocoder(geocoder ? std::move(geocoder) : std::make_unique<OpenStreetMapGeocodingApi>())
    , m_reader(reader ? std::move(reader) : resourceReader())
{
}

MapInfoProvider::~MapInfoProvider() = default;

OutlineDocumentPtr MapInfoProvider::cached(Kind kind, const QString &prefix) const
{
    switch (kind) {
    case Kind::Country:
        return m_countries;
    case Kind::State:
        return m_states;
    case Kind::RegionalCouncil:
        return m_regionalCouncils;
    case Kind::County:
        return m_counties;
    case Kind::Township:
        return m_townships.value(prefix);
    case Kind::AdministrativeCollective:
        return m_administrativeCollectives.value(prefix);
    }
    return nullptr;
}

QCoro::Task<OutlineDocumentPtr> MapInfoProvider::document(Kind kind, QString prefix)
{
    if (OutlineDocumentPtr document = cached(kind, prefix))
        co_return document;
    AsyncMutex::Guard guard = co_await m_lock.lock();
    // Another fill may have loaded it while this one waited.
    if (OutlineDocumentPtr document = cached(kind, prefix))
        co_return document;
    const KindInfo &kindInfo = info(kind);
    const QString suffix = kindInfo.perState ? prefix : QString();
    logger().i(QString::fromLatin1(kindInfo.loading) + suffix);
    const QString path = QStringLiteral("assets/geojson/") + (kindInfo.perState ? prefix : QString())
        + QString::fromLatin1(kindInfo.asset);
    // The prefix comes from a service name: it only ever selects one of the shipped files.
    const bool plainPrefix = std::all_of(prefix.cbegin(), prefix.cend(),
        [](QChar c) { return c.isDigit() || (c.unicode() < 128 && c.isLetter()); });
    std::optional<QByteArray> bytes;
    if (plainPrefix) {
        ++m_assetReads;
        bytes = m_reader(path);
    }
    if (!bytes)
        throw GeoInformationError("Cannot read asset " + path.toStdString());
    std::shared_ptr<const OutlineDocument> document = OutlineDocument::parse(*bytes);
    logger().i(QString::number(document->size()) + QStringLiteral(" entries loaded"));
    switch (kind) {
    case Kind::Country:
        m_countries = document;
        break;
    case Kind::State:
        m_states = document;
        break;
    case Kind::RegionalCouncil:
        m_regionalCouncils = document;
        break;
    case Kind::County:
        m_counties = document;
        break;
    case Kind::Township:
        m_townships.insert(prefix, document);
        break;
    case Kind::AdministrativeCollective:
        m_administrativeCollectives.insert(prefix, document);
        break;
    }
    logger().i(QString::fromLatin1(kindInfo.finished) + suffix);
    emit documentLoaded();
    co_return document;
}

QCoro::Task<void> MapInfoProvider::fillFromDocument(Area *area, Kind kind, qsizetype prefixLength)
{
    QPointer<Area> guard(area);
    const QString searchName = area->searchName();
    QString key = searchName.mid(prefixLength);
    if (kind == Kind::Country)
        key = key.toUpper();
    const bool perState = info(kind).perState;
    OutlineDocumentPtr document;
    if (perState) {
        try {
            document = co_await this->document(kind, key.left(2));
        } catch (const GeoInformationError &error) {
            logger().w(kind == Kind::Township
                    ? QStringLiteral("Failed to load township geojson")
                    : QStringLiteral("Failed to load administrative collective geojson"),
                QString::fromUtf8(error.what()));
            co_return;
        }
    } else {
        document = co_await this->document(kind, QString());
    }
    if (!guard)
        co_return;
    const OutlineDocument::Entry entry = document->entry(key);
    guard->setGeoInformation(entry.center, entry.geometry, info(kind).areaType, searchName);
}

QCoro::Task<void> MapInfoProvider::fillCountryMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::Country, 2);
}

QCoro::Task<void> MapInfoProvider::fillStateMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::State, 2);
}

QCoro::Task<void> MapInfoProvider::fillRegionalCouncilMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::RegionalCouncil, 3);
}

QCoro::Task<void> MapInfoProvider::fillCountyMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::County, 2);
}

QCoro::Task<void> MapInfoProvider::fillTownshipMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::Township, 2);
}

QCoro::Task<void> MapInfoProvider::fillAdministrativeCollectiveMapInfo(Area *area)
{
    co_await fillFromDocument(area, Kind::AdministrativeCollective, 3);
}

QCoro::Task<void> MapInfoProvider::fillOpenStreetMapInfo(Area *area)
{
    QPointer<Area> guard(area);
    const QString searchName = area->searchName();
    const auto location = m_osmLocations.constFind(searchName);
    const auto geometry = m_osmGeometries.constFind(searchName);
    const auto areaType = m_osmAreaTypes.constFind(searchName);
    if (location != m_osmLocations.constEnd() || geometry != m_osmGeometries.constEnd()
        || areaType != m_osmAreaTypes.constEnd()) {
        area->setGeoInformation(
            location != m_osmLocations.constEnd() ? std::optional<LatLng>(*location) : std::nullopt,
            geometry != m_osmGeometries.constEnd() ? *geometry : QJsonObject(),
            areaType != m_osmAreaTypes.constEnd() ? std::optional<AreaType>(*areaType) : std::nullopt,
            searchName);
        co_return;
    }
    if (searchName.isEmpty())
        co_return;
    QPointer<MapInfoProvider> self(this);
    const GeocodingResult result = co_await m_geocoder->lookup(searchName);
    // Without a point or an outline the next pass asks again.
    if (!self || (!result.location && !result.geometry))
        co_return;
    if (result.location)
        m_osmLocations.insert(searchName, *result.location);
    if (result.geometry)
        m_osmGeometries.insert(searchName, *result.geometry);
    if (result.areaType)
        m_osmAreaTypes.insert(searchName, *result.areaType);
    if (!guard)
        co_return;
    if (result.location && result.geometry && result.areaType) {
        guard->setGeoInformation(result.location, *result.geometry, result.areaType, searchName);
        co_return;
    }
    // Parts not found stay as they were; the next pass fills the area from the caches.
    guard->setGeoInformation(result.location ? result.location : guard->location(),
        result.geometry ? *result.geometry : guard->geometry(),
        result.areaType ? result.areaType : guard->areaType());
}

QCoro::Task<OutlineDocumentPtr> MapInfoProvider::getCountryMapInfos()
{
    co_return co_await document(Kind::Country, QString());
}

void MapInfoProvider::startDetached(QCoro::Task<void> task, const QString &searchName)
{
    [](QCoro::Task<void> task, QString searchName) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            logger().e(QStringLiteral("Filling the geographic information of '") + searchName
                    + QStringLiteral("' failed"),
                describeException(std::current_exception()), currentStackTrace());
        }
    }(std::move(task), searchName);
}

QCoro::Task<void> MapInfoProvider::fillGeoInformation(QList<Area *> areas)
{
    // Areas filled for their current search name would get the same values
    // again (documents and geocoding results are kept): only the others are filled.
    QList<QPointer<Area>> pending;
    for (Area *area : areas) {
        if (area && !area->isGeoInformationFilledFor(area->searchName()))
            pending.append(area);
    }
    QPointer<MapInfoProvider> self(this);
    for (const QPointer<Area> &area : std::as_const(pending)) {
        // Areas dropped by a refresh while a lookup ran are skipped.
        if (!self)
            co_return;
        if (!area)
            continue;
        const QString &name = area->searchName();
        if (name.startsWith(QLatin1StringView("K:")))
            startDetached(fillCountyMapInfo(area), name);
        else if (name.startsWith(QLatin1StringView("G:")))
            startDetached(fillTownshipMapInfo(area), name);
        else if (name.startsWith(QLatin1StringView("B:")))
            startDetached(fillStateMapInfo(area), name);
        else if (name.startsWith(QLatin1StringView("VG:")))
            startDetached(fillAdministrativeCollectiveMapInfo(area), name);
        else if (name.startsWith(QLatin1StringView("RP:")))
            startDetached(fillRegionalCouncilMapInfo(area), name);
        else if (name.startsWith(QLatin1StringView("L:")))
            startDetached(fillCountryMapInfo(area), name);
        else
            co_await fillOpenStreetMapInfo(area);
    }
}

} // namespace vantra
