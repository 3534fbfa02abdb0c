#pragma once

#include "app_export.h"
#include "common/async_mutex.h"
#include "situation_data.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace vantra {

// A fill that could not be completed (document unreadable, key missing, bad centre).
class APP_EXPORT GeoInformationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One outline document: key → {"geometry", "center"}. Entries are read when
// asked for; each key's outline becomes one shared QJsonObject, so areas
// filled again and again keep the same object (and views their caches).
class APP_EXPORT OutlineDocument {
public:
    struct Entry {
        QJsonObject geometry; // empty when the entry has none
        LatLng center;
    };

    // GeoInformationError unless json is a JSON object.
    static std::shared_ptr<OutlineDocument> parse(const QByteArray &json);
    ~OutlineDocument();

    qsizetype size() const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // GeoInformationError for a missing key or a "center" that is not two
    // floating-point numbers.
    Entry entry(const QString &key) const;

private:
    OutlineDocument();
    struct Data;
    std::unique_ptr<Data> d;
};

using OutlineDocumentPtr = std::shared_ptr<const OutlineDocument>;

// What a geocoding lookup found; nothing when it failed or found no place.
struct GeocodingResult {
    std::optional<LatLng> location;
    std::optional<QJsonObject> geometry;
    std::optional<AreaType> areaType;
};

// Free-text lookups; tests put canned answers behind it.
class APP_EXPORT GeocodingApi {
public:
    virtual ~GeocodingApi();
    // May fail with ResponseTypeError (an answer of an unexpected shape).
    virtual QCoro::Task<GeocodingResult> lookup(QString searchName) = 0;
};

// GetAreaPositionRequest against the configured geocoding service.
class APP_EXPORT OpenStreetMapGeocodingApi : public GeocodingApi {
public:
    QCoro::Task<GeocodingResult> lookup(QString searchName) override;
};

// Outlines, centres and kinds of areas: from the outline documents shipped
// with the app (by search-name prefix) or from the geocoding service (free
// text). Documents are read on first use and kept for the process, as are
// the geocoding results; nothing is evicted.
class APP_EXPORT MapInfoProvider : public QObject {
    Q_OBJECT

public:
    // Reads an asset ("assets/geojson/…") as bytes; none when it cannot be read.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &assetPath)>;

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

    // Assets read so far (tests).
    int assetReads() const { return m_assetReads; }

signals:
    // A document was loaded (the country document among them).
    void documentLoaded();

private:
    enum class Kind { Country, State, RegionalCouncil, County, Township, AdministrativeCollective };
    struct KindInfo;
    static const KindInfo &info(Kind kind);

    QCoro::Task<OutlineDocumentPtr> document(Kind kind, QString prefix);
    OutlineDocumentPtr cached(Kind kind, const QString &prefix) const;
    QCoro::Task<void> fillFromDocument(Area *area, Kind kind, qsizetype prefixLength);
    void startDetached(QCoro::Task<void> task, const QString &searchName);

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
    int m_assetReads = 0;
};

} // namespace vantra
