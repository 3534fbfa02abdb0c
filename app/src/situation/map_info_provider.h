#pragma once

#include "app_export.h"
#include "common/async_mutex.h"
#include "common/widgets/map/map_geometry.h"
#include "outline_document.h"
#include "situation_data.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

namespace vantra {

// What a geocoding lookup found; nothing when it failed or found no place.
struct GeocodingResult {
    std::optional<LatLng> location;
    std::optional<QJsonObject> geometry;
    std::optional<AreaType> areaType;
    bool failed = false; // no usable answer (not reached, error status, unreadable, or not asked)
};

// An outline ring in the map component's coordinates.
APP_EXPORT std::vector<GeoCoordinate> geoRing(const std::vector<LatLng> &ring);

// Free-text lookups; tests put canned answers behind it.
class APP_EXPORT GeocodingApi {
public:
    virtual ~GeocodingApi();
    // May fail with ResponseTypeError (an answer of an unexpected shape).
    virtual QCoro::Task<GeocodingResult> lookup(QString searchName) = 0;
    // Lookups waiting for their turn end at once, unanswered (the session they were for ended).
    virtual void cancelWaits() { }
};

// GetAreaPositionRequest against the configured geocoding service.
class APP_EXPORT OpenStreetMapGeocodingApi : public GeocodingApi {
public:
    QCoro::Task<GeocodingResult> lookup(QString searchName) override;
};

// The public geocoding service's usage policy, around another lookup: at most
// one request per second (later lookups wait for their slot), and after three
// failed requests in a row no request for an hour (lookups fail at once).
class APP_EXPORT PoliteGeocodingApi : public GeocodingApi {
public:
    using Clock = std::function<qint64()>; // ms
    using Sleep = std::function<QCoro::Task<void>(qint64 ms)>;

    static constexpr qint64 kIntervalMs = 1000;
    static constexpr int kFailuresBeforePause = 3;
    static constexpr qint64 kPauseMs = 3600 * 1000;

    // Empty clock and sleep: the situation clock and a timer.
    explicit PoliteGeocodingApi(std::unique_ptr<GeocodingApi> inner, Clock clock = {}, Sleep sleep = {});
    QCoro::Task<GeocodingResult> lookup(QString searchName) override;
    void cancelWaits() override;

private:
    QCoro::Task<void> timerWait(qint64 ms);

    std::unique_ptr<GeocodingApi> m_inner;
    Clock m_clock;
    Sleep m_sleep;
    qint64 m_nextSlotMs = 0;
    int m_failuresInRow = 0;
    qint64 m_pausedUntilMs = 0;
    quint64 m_generation = 0; // bumped by cancelWaits()
    QSet<QTimer *> m_waits; // the timers of lookups waiting for their slot
};

// Outlines, centres and kinds of areas: from the outline documents shipped
// with the app (by search-name prefix) or from the geocoding service (free
// text). Documents are read on first use and kept for the process, as are
// the geocoding results; nothing is evicted. A name the geocoder found nothing
// for is not asked again for an hour; placeholders of unreadable areas and
// names longer than any place name are never sent.
class APP_EXPORT MapInfoProvider : public QObject {
    Q_OBJECT

public:
    // Reads an asset ("assets/geojson/…") as bytes; none when it cannot be read.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &assetPath)>;

    static constexpr qsizetype kMaxSearchNameLength = 200;
    static constexpr qint64 kNotFoundRetryMs = 3600 * 1000;

    static MapInfoProvider *getInstance();
    static AssetReader resourceReader();

    // A separate provider (tests, benchmark); empty arguments take the defaults.
    explicit MapInfoProvider(
        std::unique_ptr<GeocodingApi> geocoder = nullptr, AssetReader reader = {}, QObject *parent = nullptr);
    ~MapInfoProvider() override;

    // The pass over all areas in their order: outline documents are started
    // without waiting, geocoding lookups one after the other. An area that an
    // earlier pass filled for its current search name is left as it is (the
    // same fill would set the same values). Ends early (with the error) when
    // a geocoding answer has an unexpected shape.
    QCoro::Task<void> fillGeoInformation(QList<Area *> areas);
    // The session ended: lookups still waiting for their turn end unanswered.
    void cancelGeocodingWaits() { m_geocoder->cancelWaits(); }

    QCoro::Task<void> fillCountryMapInfo(Area *area);
    QCoro::Task<void> fillStateMapInfo(Area *area);
    QCoro::Task<void> fillRegionalCouncilMapInfo(Area *area);
    QCoro::Task<void> fillCountyMapInfo(Area *area);
    QCoro::Task<void> fillTownshipMapInfo(Area *area);
    QCoro::Task<void> fillAdministrativeCollectiveMapInfo(Area *area);
    QCoro::Task<void> fillOpenStreetMapInfo(Area *area);

    // The country document, loaded if needed (GeoInformationError when it cannot be read).
    QCoro::Task<OutlineDocumentPtr> getCountryMapInfos();
    // The country document if it is loaded already.
    OutlineDocumentPtr countryMapInfos() const { return m_countries; }
    // An area's outline as its document holds it, for an area filled from a
    // loaded document that still has that geometry. The first time an
    // outline of a document is asked for, all of the document's outlines are
    // read and projected on a pool thread: until that ends they are pending
    // (outlinesPrepared follows).
    struct AreaOutline {
        bool pending = false;
        OutlineDocument::OutlinePtr outline; // null: read the area's JSON geometry
        std::vector<MapShapePtr> shapes; // one per polygon when prepared, else none
    };
    AreaOutline outlineOf(const Area *area);
    // Whether a document's outlines are being prepared (benchmark, tests).
    bool preparingOutlines() const { return !m_preparing.isEmpty(); }

    // Assets read so far (tests).
    int assetReads() const { return m_assetReads; }

signals:
    // A document was loaded (the country document among them).
    void documentLoaded();
    // The outlines of a document were prepared off the GUI thread.
    void outlinesPrepared();

private:
    enum class Kind { Country, State, RegionalCouncil, County, Township, AdministrativeCollective };
    struct KindInfo;
    static const KindInfo &info(Kind kind);

    QCoro::Task<OutlineDocumentPtr> document(Kind kind, QString prefix);
    OutlineDocumentPtr cached(Kind kind, const QString &prefix) const;
    QCoro::Task<void> fillFromDocument(Area *area, Kind kind, qsizetype prefixLength);
    // The fill from the document when it is loaded; false when it is not.
    bool fillFromLoadedDocument(Area *area, Kind kind, qsizetype prefixLength);
    void fillFrom(Area *area, Kind kind, const OutlineDocumentPtr &document, const QString &key,
        const QString &searchName);
    // The kind of document a search name's prefix names, and the prefix's length.
    static std::optional<std::pair<Kind, qsizetype>> documentSource(const QString &searchName);
    // A document of the kind could not be read: a warning for the per-state kinds, else rethrown.
    static void reportLoadFailure(Kind kind, std::exception_ptr failure);
    void prepareOutlines(OutlineDocumentPtr document);

    struct PreparedOutline {
        OutlineDocument::OutlinePtr outline;
        std::vector<MapShapePtr> shapes;
    };
    using PreparedOutlines = QHash<QString, PreparedOutline>;

    std::unique_ptr<GeocodingApi> m_geocoder;
    AssetReader m_reader;
    AsyncMutex m_lock;
    OutlineDocumentPtr m_countries;
    OutlineDocumentPtr m_states;
    OutlineDocumentPtr m_regionalCouncils;
    OutlineDocumentPtr m_counties;
    QHash<QString, OutlineDocumentPtr> m_townships;
    QHash<QString, OutlineDocumentPtr> m_administrativeCollectives;
    QHash<QString, LatLng> m_osmLocations;
    QHash<QString, QJsonObject> m_osmGeometries;
    QHash<QString, AreaType> m_osmAreaTypes;
    QHash<QString, qint64> m_osmNotFoundUntilMs;
    QSet<QString> m_osmAsking;
    int m_assetReads = 0;
    QSet<const OutlineDocument *> m_preparing;
    QHash<const OutlineDocument *, std::shared_ptr<const PreparedOutlines>> m_prepared;
};

} // namespace vantra
