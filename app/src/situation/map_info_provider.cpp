#include "map_info_provider.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "geo_requests.h"
#include "situation_clock.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QResource>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace vantra {

// --- geocoding ---

GeocodingApi::~GeocodingApi() = default;

QCoro::Task<GeocodingResult> OpenStreetMapGeocodingApi::lookup(QString searchName)
{
    GetAreaPositionRequest request(searchName);
    co_await request.run();
    co_return GeocodingResult { request.location(), request.geometry(), request.areaType(),
        request.failed() };
}

PoliteGeocodingApi::PoliteGeocodingApi(std::unique_ptr<GeocodingApi> inner, Clock clock, Sleep sleep)
    : m_inner(std::move(inner))
    , m_clock(clock ? std::move(clock) : Clock([] { return SituationClock::current().nowMs(); }))
    , m_sleep(std::move(sleep))
{
}

QCoro::Task<void> PoliteGeocodingApi::timerWait(qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(int(std::min<qint64>(ms, kPauseMs)));
    m_waits.insert(&timer);
    co_await &timer;
    m_waits.remove(&timer);
}

void PoliteGeocodingApi::cancelWaits()
{
    ++m_generation;
    // Woken on the next turn of the event loop; they then ask nothing.
    for (QTimer *timer : std::as_const(m_waits))
        timer->start(0);
}

QCoro::Task<GeocodingResult> PoliteGeocodingApi::lookup(QString searchName)
{
    if (m_clock() < m_pausedUntilMs)
        co_return GeocodingResult { {}, {}, {}, true };
    // The slot is taken before waiting, so lookups of overlapping passes queue up too.
    const qint64 now = m_clock();
    const qint64 slot = std::max(now, m_nextSlotMs);
    m_nextSlotMs = slot + kIntervalMs;
    if (slot > now) {
        const quint64 generation = m_generation;
        if (m_sleep)
            co_await m_sleep(slot - now);
        else
            co_await timerWait(slot - now);
        if (generation != m_generation)
            co_return GeocodingResult { {}, {}, {}, true };
    }
    if (m_clock() < m_pausedUntilMs)
        co_return GeocodingResult { {}, {}, {}, true };
    GeocodingResult result = co_await m_inner->lookup(std::move(searchName));
    if (!result.failed) {
        m_failuresInRow = 0;
        co_return result;
    }
    if (++m_failuresInRow >= kFailuresBeforePause) {
        m_failuresInRow = 0;
        m_pausedUntilMs = m_clock() + kPauseMs;
        logger().w(QStringLiteral("Geocoding paused for an hour after %1 failed requests")
                       .arg(kFailuresBeforePause));
    }
    co_return result;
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
        // Decompressed once, straight into the bytes returned (a QFile
        // decompresses into a buffer of its own and copies from there).
        const QResource resource(QStringLiteral(":/") + assetPath);
        if (!resource.isValid() || !resource.data()) // no such file, or a folder
            return std::nullopt;
        return resource.uncompressedData();
    };
}

MapInfoProvider::MapInfoProvider(std::unique_ptr<GeocodingApi> geocoder, AssetReader reader, QObject *parent)
    : QObject(parent)
    , m_geocoder(geocoder
              ? std::move(geocoder)
              : std::make_unique<PoliteGeocodingApi>(std::make_unique<OpenStreetMapGeocodingApi>()))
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

namespace {

struct LoadedDocument {
    OutlineDocumentPtr document;
    std::exception_ptr failure;
};

// Reading and parsing a document takes tens of milliseconds for the larger
// states: on a worker, so that the window keeps drawing meanwhile.
QFuture<std::shared_ptr<LoadedDocument>> loadElsewhere(MapInfoProvider::AssetReader reader, QString path)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<LoadedDocument>>>();
    QFuture<std::shared_ptr<LoadedDocument>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, reader = std::move(reader), path = std::move(path)] {
        auto loaded = std::make_shared<LoadedDocument>();
        try {
            const std::optional<QByteArray> bytes = reader(path);
            if (!bytes)
                throw GeoInformationError("Cannot read asset " + path.toStdString());
            loaded->document = OutlineDocument::parse(*bytes);
        } catch (...) {
            loaded->failure = std::current_exception();
        }
        promise->addResult(std::move(loaded));
        promise->finish();
    });
    return future;
}

} // namespace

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
    if (!plainPrefix)
        throw GeoInformationError("Cannot read asset " + path.toStdString());
    ++m_assetReads;
    QPointer<MapInfoProvider> self(this);
    const std::shared_ptr<LoadedDocument> loaded = co_await loadElsewhere(m_reader, path);
    if (!self) {
        guard.forget();
        throw GeoInformationError("Closed while reading " + path.toStdString());
    }
    if (loaded->failure)
        std::rethrow_exception(loaded->failure);
    const OutlineDocumentPtr document = loaded->document;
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
    // Loaded already (the usual case in a pass): no need to wait on the loader.
    OutlineDocumentPtr document = cached(kind, perState ? key.left(2) : QString());
    if (!document && perState) {
        try {
            document = co_await this->document(kind, key.left(2));
        } catch (const GeoInformationError &) {
            reportLoadFailure(kind, std::current_exception());
            co_return;
        }
    } else if (!document) {
        document = co_await this->document(kind, QString());
    }
    if (!guard)
        co_return;
    fillFrom(guard, kind, document, key, searchName);
}

void MapInfoProvider::reportLoadFailure(Kind kind, std::exception_ptr failure)
{
    // The per-state documents may be missing for a state without them: a warning. Any other
    // failure ends the fill like an exception would.
    try {
        std::rethrow_exception(failure);
    } catch (const GeoInformationError &error) {
        if (!info(kind).perState)
            throw;
        logger().w(kind == Kind::Township
                ? QStringLiteral("Failed to load township geojson")
                : QStringLiteral("Failed to load administrative collective geojson"),
            QString::fromUtf8(error.what()));
    }
}

void MapInfoProvider::fillFrom(
    Area *area, Kind kind, const OutlineDocumentPtr &document, const QString &key, const QString &searchName)
{
    const LatLng center = document->center(key);
    // The outline's JSON object is built only when something reads it (the map draws plain coordinates).
    area->setGeoInformation(center, GeometryRef { document, key }, info(kind).areaType, searchName);
}

bool MapInfoProvider::fillFromLoadedDocument(Area *area, Kind kind, qsizetype prefixLength)
{
    const QString &searchName = area->searchName();
    QString key = searchName.mid(prefixLength);
    if (kind == Kind::Country)
        key = key.toUpper();
    const OutlineDocumentPtr document = cached(kind, info(kind).perState ? key.left(2) : QString());
    if (!document)
        return false;
    fillFrom(area, kind, document, key, searchName);
    return true;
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
    // The placeholder's name says nothing about a place; an outsized name is no place name.
    if (area->isPlaceholder() || searchName == DummyArea::placeholderSearchName
        || searchName.size() > kMaxSearchNameLength)
        co_return;
    if (const auto until = m_osmNotFoundUntilMs.constFind(searchName);
        until != m_osmNotFoundUntilMs.constEnd() && SituationClock::current().nowMs() < *until)
        co_return;
    // Asked already by an overlapping pass: the next pass finds the answer in the caches.
    if (m_osmAsking.contains(searchName))
        co_return;
    m_osmAsking.insert(searchName);
    QPointer<MapInfoProvider> self(this);
    GeocodingResult result;
    try {
        result = co_await m_geocoder->lookup(searchName);
    } catch (...) {
        if (self)
            m_osmAsking.remove(searchName);
        throw;
    }
    if (!self)
        co_return;
    m_osmAsking.remove(searchName);
    if (!result.location && !result.geometry) {
        // Found nothing: asked again an hour later. A failed request is asked again by the next pass.
        if (!result.failed)
            m_osmNotFoundUntilMs.insert(searchName, SituationClock::current().nowMs() + kNotFoundRetryMs);
        co_return;
    }
    m_osmNotFoundUntilMs.remove(searchName);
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

MapInfoProvider::AreaOutline MapInfoProvider::outlineOf(const Area *area)
{
    if (!area)
        return {};
    const QString &searchName = area->searchName();
    const std::optional<std::pair<Kind, qsizetype>> source = documentSource(searchName);
    if (!source)
        return {};
    QString key = searchName.mid(source->second);
    if (source->first == Kind::Country)
        key = key.toUpper();
    const OutlineDocumentPtr document = cached(source->first, key.left(2));
    if (!document)
        return {};
    const GeometryRef &reference = area->geometrySource();
    if (reference.source ? reference.source.get() != document.get() || reference.key != key
                         : !document->handedOut(key, area->geometry()))
        return {};
    if (const auto prepared = m_prepared.constFind(document.get()); prepared != m_prepared.constEnd()) {
        const auto found = (*prepared)->constFind(key);
        if (found == (*prepared)->constEnd())
            return {};
        return { false, found->outline, found->shapes };
    }
    // First asked for: the whole document is prepared (its neighbours are drawn next).
    if (!m_preparing.contains(document.get()))
        prepareOutlines(document);
    return { true, nullptr, {} };
}

std::vector<GeoCoordinate> geoRing(const std::vector<LatLng> &ring)
{
    std::vector<GeoCoordinate> result;
    result.reserve(ring.size());
    for (const LatLng &p : ring)
        result.push_back({ p.latitude, p.longitude });
    return result;
}

void MapInfoProvider::prepareOutlines(OutlineDocumentPtr document)
{
    m_preparing.insert(document.get());
    // Reading and projecting a document of thousands of outlines takes tens
    // of milliseconds: pool threads share it, each a run of keys (the
    // document is only read there); the last one to finish hands the whole
    // result to the GUI thread.
    struct Job {
        OutlineDocumentPtr document;
        QStringList keys;
        std::vector<PreparedOutlines> parts;
        std::atomic<int> remaining { 0 };
        QPointer<MapInfoProvider> provider;
    };
    auto job = std::make_shared<Job>();
    job->document = document;
    job->keys = document->keys();
    job->provider = this;
    QThreadPool *pool = QThreadPool::globalInstance();
    // Runs of at least a few hundred outlines: fewer, larger tasks for small documents.
    const qsizetype runs
        = std::clamp<qsizetype>(std::min<qsizetype>(pool->maxThreadCount(), job->keys.size() / 256), 1, 8);
    job->parts.resize(size_t(runs));
    job->remaining = int(runs);
    for (qsizetype run = 0; run < runs; ++run) {
        pool->start([job, run, runs] {
            const qsizetype size = job->keys.size();
            const qsizetype begin = size * run / runs;
            const qsizetype end = size * (run + 1) / runs;
            PreparedOutlines &prepared = job->parts[size_t(run)];
            prepared.reserve(end - begin);
            // Once per run: nothing between the keys sets the registers again.
            clearUpperVectorState();
            for (qsizetype i = begin; i < end; ++i) {
                const QString &key = job->keys.at(i);
                OutlineDocument::OutlinePtr outline = job->document->read(key);
                if (!outline)
                    continue;
                PreparedOutline entry { outline, {} };
                entry.shapes.reserve(outline->polygons.size());
                for (const OutlineDocument::Outline::Polygon &polygon : outline->polygons) {
                    std::vector<std::vector<GeoCoordinate>> holes;
                    holes.reserve(polygon.holes.size());
                    for (const auto &hole : polygon.holes)
                        holes.push_back(geoRing(hole));
                    entry.shapes.push_back(
                        std::make_shared<const MapShape>(geoRing(polygon.outer), std::move(holes)));
                }
                prepared.insert(key, std::move(entry));
            }
            if (--job->remaining > 0)
                return;
            // The other runs' writes happen before their decrements (sequentially consistent).
            auto all = std::make_shared<PreparedOutlines>(std::move(job->parts.front()));
            all->reserve(size);
            for (size_t part = 1; part < job->parts.size(); ++part)
                all->insert(job->parts[part]);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [job, prepared = std::shared_ptr<const PreparedOutlines>(std::move(all))] {
                    MapInfoProvider *self = job->provider;
                    if (!self)
                        return;
                    self->m_preparing.remove(job->document.get());
                    self->m_prepared.insert(job->document.get(), prepared);
                    emit self->outlinesPrepared();
                },
                Qt::QueuedConnection);
        });
    }
}

QCoro::Task<OutlineDocumentPtr> MapInfoProvider::getCountryMapInfos()
{
    co_return co_await document(Kind::Country, QString());
}

std::optional<std::pair<MapInfoProvider::Kind, qsizetype>> MapInfoProvider::documentSource(
    const QString &searchName)
{
    static const struct {
        QLatin1StringView prefix;
        Kind kind;
    } sources[] = {
        { QLatin1StringView("K:"), Kind::County },
        { QLatin1StringView("G:"), Kind::Township },
        { QLatin1StringView("B:"), Kind::State },
        { QLatin1StringView("VG:"), Kind::AdministrativeCollective },
        { QLatin1StringView("RP:"), Kind::RegionalCouncil },
        { QLatin1StringView("L:"), Kind::Country },
    };
    for (const auto &source : sources) {
        if (searchName.startsWith(source.prefix))
            return std::pair { source.kind, source.prefix.size() };
    }
    return std::nullopt;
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
    // The documents these areas need that are not loaded yet: read first (on a
    // worker, the window keeps drawing), so that every area is then filled at once.
    struct Load {
        Kind kind;
        QString prefix;
        std::exception_ptr failure;
    };
    std::vector<Load> loads;
    auto loadFor = [&loads](Kind kind, const QString &prefix) -> Load * {
        for (Load &load : loads) {
            if (load.kind == kind && load.prefix == prefix)
                return &load;
        }
        return nullptr;
    };
    for (const QPointer<Area> &area : std::as_const(pending)) {
        const std::optional<std::pair<Kind, qsizetype>> source = documentSource(area->searchName());
        if (!source)
            continue;
        const Kind kind = source->first;
        const QString prefix
            = info(kind).perState ? area->searchName().mid(source->second).left(2) : QString();
        if (!cached(kind, prefix) && !loadFor(kind, prefix))
            loads.push_back(Load { kind, prefix, nullptr });
    }
    for (Load &load : loads) {
        try {
            co_await document(load.kind, load.prefix);
        } catch (...) {
            load.failure = std::current_exception(); // told with each of its areas below
        }
        if (!self)
            co_return;
    }
    for (const QPointer<Area> &area : std::as_const(pending)) {
        // Areas dropped by a refresh while a lookup ran are skipped.
        if (!self)
            co_return;
        if (!area)
            continue;
        const QString &name = area->searchName();
        const auto what
            = [&name] { return QStringLiteral("Filling the geographic information of '") + name + u'\''; };
        // Outline documents are not waited for. From a document loaded
        // already the area is filled at once (thousands of areas of one
        // document in a pass: no task for each).
        if (const std::optional<std::pair<Kind, qsizetype>> source = documentSource(name)) {
            try {
                if (fillFromLoadedDocument(area, source->first, source->second))
                    continue;
                const Kind kind = source->first;
                const QString prefix = info(kind).perState ? name.mid(source->second).left(2) : QString();
                if (const Load *load = loadFor(kind, prefix); load && load->failure) {
                    // Read once in this pass and failed: not again for each of its areas.
                    reportLoadFailure(kind, load->failure);
                    continue;
                }
            } catch (...) {
                detail::logDetachedFailure(what());
                continue;
            }
            detach(fillFromDocument(area, source->first, source->second), what());
        } else {
            co_await fillOpenStreetMapInfo(area);
        }
    }
}

} // namespace vantra
