#pragma once

#include "app_export.h"

#include <QAnyStringView>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vantra {

class Factor;

// Bounds of the classification: yellow from `yellow`, red from `red` (both inclusive).
struct SituationThreshold {
    double yellow = 0;
    double red = 1;
    bool operator==(const SituationThreshold &) const = default;
};

// Kinds of areas, from the largest to the smallest.
enum class AreaType { continent, country, state, state_district, county, township, district };
// "AreaType." + the value name.
APP_EXPORT QString areaTypeText(AreaType type);

enum class FactorClass { factorGroup, event, measurement, state };

struct APP_EXPORT FactorClasses {
    // The value whose name equals `name` exactly; std::invalid_argument otherwise.
    static FactorClass parse(QAnyStringView name);
    static std::optional<FactorClass> tryParse(QAnyStringView name);
    // "FactorClass." + the value name.
    static QString text(FactorClass factorClass);
    static QString name(FactorClass factorClass);
};

// updateFrom between records of different canonical names: a programming error.
class APP_EXPORT CanonicalNameMismatch : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct LatLng {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LatLng &) const = default;
};

// A glyph of the Material Icons font.
struct IconData {
    uint codePoint = 0;
    QString fontFamily = QStringLiteral("MaterialIcons");
    bool operator==(const IconData &) const = default;
};

// The merged fields of every record (all but identity, children and lastUpdate).
struct SituationFields {
    QString displayName;
    SituationThreshold threshold;
    std::optional<double> statusValue;
    std::optional<double> statusLastValue;
    QDateTime evaluationTimestamp; // invalid: absent
    std::optional<QString> statusInfo;
    QDateTime statusLastColorChangeTimestamp;
    std::optional<QString> statusLastColor;
    QDateTime statusLastValueChangeTimestamp;
};

// A text against UTF-8 bytes, without building a string.
APP_EXPORT bool equalsUtf8Text(QStringView text, std::string_view utf8);

// An index outside 0..1 is treated as absent.
inline std::optional<double> statusValueInRange(std::optional<double> value)
{
    if (value && *value >= 0 && *value <= 1)
        return value;
    return std::nullopt;
}

// Base of areas and factors: identity, classification, child factors.
// Records are merged in place, so whoever holds one keeps seeing current data.
// Child factors are owned by their record (QObject children).
class APP_EXPORT SituationData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString canonicalName READ canonicalName CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(double thresholdYellow READ thresholdYellow NOTIFY changed)
    Q_PROPERTY(double thresholdRed READ thresholdRed NOTIFY changed)
    Q_PROPERTY(QVariant statusValue READ statusValueVariant NOTIFY changed)
    Q_PROPERTY(QVariant statusLastValue READ statusLastValueVariant NOTIFY changed)
    Q_PROPERTY(QDateTime evaluationTimestamp READ evaluationTimestamp NOTIFY changed)
    Q_PROPERTY(QString statusInfo READ statusInfoText NOTIFY changed)
    Q_PROPERTY(QDateTime statusLastColorChangeTimestamp READ statusLastColorChangeTimestamp NOTIFY changed)
    Q_PROPERTY(QString statusLastColor READ statusLastColorText NOTIFY changed)
    Q_PROPERTY(QDateTime statusLastValueChangeTimestamp READ statusLastValueChangeTimestamp NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ getStatusColor NOTIFY changed)
    Q_PROPERTY(int factorCount READ factorCount NOTIFY factorsChanged)

public:
    SituationData(QString canonicalName, QString displayName, SituationThreshold threshold,
        std::optional<double> statusValue, std::optional<QString> statusInfo, QList<Factor *> factors = {},
        QObject *parent = nullptr);
    ~SituationData() override;

    const QString &canonicalName() const { return m_canonicalName; }
    const QString &displayName() const { return m_fields.displayName; }
    const SituationThreshold &threshold() const { return m_fields.threshold; }
    double thresholdYellow() const { return m_fields.threshold.yellow; }
    double thresholdRed() const { return m_fields.threshold.red; }
    std::optional<double> statusValue() const { return m_fields.statusValue; }
    std::optional<double> statusLastValue() const { return m_fields.statusLastValue; }
    const QDateTime &evaluationTimestamp() const { return m_fields.evaluationTimestamp; }
    const std::optional<QString> &statusInfo() const { return m_fields.statusInfo; }
    const QDateTime &statusLastColorChangeTimestamp() const
    {
        return m_fields.statusLastColorChangeTimestamp;
    }
    const std::optional<QString> &statusLastColor() const { return m_fields.statusLastColor; }
    const QDateTime &statusLastValueChangeTimestamp() const
    {
        return m_fields.statusLastValueChangeTimestamp;
    }
    const SituationFields &fields() const { return m_fields; }
    // Local time of construction or of the last merge, ms since the epoch.
    qint64 lastUpdateMs() const { return m_lastUpdateMs; }
    QDateTime lastUpdate() const;

    const QList<Factor *> &factors() const { return m_factors; }
    int factorCount() const { return int(m_factors.size()); }

    // Assignments after construction (parsers, tests); no notification.
    void setDisplayName(const QString &name)
    {
        m_fields.displayName = name;
        m_sourceFingerprint = 0;
    }
    void setThreshold(SituationThreshold threshold)
    {
        m_fields.threshold = threshold;
        m_sourceFingerprint = 0;
    }
    void setStatusValue(std::optional<double> value)
    {
        m_fields.statusValue = statusValueInRange(value);
        m_sourceFingerprint = 0;
    }
    void setStatusLastValue(std::optional<double> value)
    {
        m_fields.statusLastValue = statusValueInRange(value);
        m_sourceFingerprint = 0;
    }
    void setEvaluationTimestamp(const QDateTime &time)
    {
        m_fields.evaluationTimestamp = time;
        m_sourceFingerprint = 0;
    }
    void setStatusInfo(const std::optional<QString> &info)
    {
        m_fields.statusInfo = info;
        m_sourceFingerprint = 0;
    }
    void setStatusLastColorChangeTimestamp(const QDateTime &time)
    {
        m_fields.statusLastColorChangeTimestamp = time;
        m_sourceFingerprint = 0;
    }
    void setStatusLastColor(const std::optional<QString> &colour)
    {
        m_fields.statusLastColor = colour;
        m_sourceFingerprint = 0;
    }
    void setStatusLastValueChangeTimestamp(const QDateTime &time)
    {
        m_fields.statusLastValueChangeTimestamp = time;
        m_sourceFingerprint = 0;
    }
    void setLastUpdateMs(qint64 ms) { m_lastUpdateMs = ms; }

    // Merges a newer record of the same canonical name: the fields, then
    // lastUpdate = now; children untouched. CanonicalNameMismatch before any
    // change otherwise. Returns whether a field changed (changed() was emitted).
    bool updateFrom(const SituationData &source);
    // Merges a newer child list: known children (by canonical name) are merged
    // like Factor::updateFrom, new ones are appended (adopted: this record owns
    // them from now on), children missing from `incoming` stay. Returns
    // whether any child was added or changed.
    bool updateChildrenFrom(QList<Factor *> incoming);
    // Replaces the child list (adopting `factors`); the old children are deleted later.
    void replaceFactors(const QList<Factor *> &factors);

    QColor getStatusColor() const;
    // "Red" / "Rot" etc.; withValue appends " (0.42)" in the user's number format.
    Q_INVOKABLE QString getStatusLabel(bool withValue = false) const;
    // Age of the evaluation: "–", "12 min", "5 h", "3 d" (localised).
    Q_INVOKABLE QString getEvaluationTimeDiff() const;
    // No children, or a child merged more than 90 s ago.
    bool hasPotentialOutdatedChildren() const;

signals:
    // A merged field changed.
    void changed();
    // Children were appended at [first, last].
    void factorsAppended(int first, int last);
    // The child list was replaced.
    void factorsReset();
    // Any of the above.
    void factorsChanged();

protected:
    template<typename Source>
    bool mergeFields(const Source &source);
    void checkCanonicalName(QAnyStringView sourceName) const;
    void adopt(Factor *factor);

    QString m_canonicalName;
    SituationFields m_fields;
    qint64 m_lastUpdateMs = 0;
    // Of the document entry the fields were last merged from; 0 once anything else set them.
    quint64 m_sourceFingerprint = 0;
    QList<Factor *> m_factors;

private:
    QVariant statusValueVariant() const;
    QVariant statusLastValueVariant() const;
    QString statusInfoText() const { return m_fields.statusInfo.value_or(QString()); }
    QString statusLastColorText() const { return m_fields.statusLastColor.value_or(QString()); }
};

// One entry of a parsed areas document, its texts pointing into the document's
// buffers (UTF-8). Same fields as Area; placeholders carry the placeholder values.
struct AreaEntry {
    using Utf8 = std::string_view;
    Utf8 key; // canonical name; for placeholders canonical name + " " + position
    Utf8 canonicalName;
    Utf8 displayName;
    SituationThreshold threshold;
    std::optional<double> statusValue;
    std::optional<double> statusLastValue;
    std::optional<qint64> evaluationTimestamp; // ms since the epoch
    std::optional<Utf8> statusInfo;
    std::optional<qint64> statusLastColorChangeTimestamp;
    std::optional<Utf8> statusLastColor;
    std::optional<qint64> statusLastValueChangeTimestamp;
    Utf8 searchName;
    std::optional<Utf8> factor;
    bool isHome = false;
    bool placeholder = false;
    std::span<const Utf8> neighbors;
    std::span<const Utf8> children;
    // Of every field above, never 0; an area merged from an entry with the same one has nothing to
    // change (0: unknown).
    quint64 fingerprint = 0;
};

// Outlines built only when read: an outline document hands out references to
// its entries, so areas filled from it carry no JSON objects until asked.
class APP_EXPORT GeometrySource {
public:
    virtual ~GeometrySource() = default;
    // The entry's outline, the same shared object each time (empty when none).
    virtual QJsonObject geometry(const QString &key) const = 0;
    // Whether geometry(key) would be non-empty, without building it.
    virtual bool hasGeometry(const QString &key) const = 0;
};

struct GeometryRef {
    std::shared_ptr<const GeometrySource> source; // null: no reference
    QString key;
    bool operator==(const GeometryRef &other) const = default;
};

// An administrative area.
class APP_EXPORT Area : public SituationData {
    Q_OBJECT
    Q_PROPERTY(QString searchName READ searchName NOTIFY changed)
    Q_PROPERTY(QString factor READ factorText NOTIFY changed)
    Q_PROPERTY(bool isHome READ isHome NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(QStringList neighbors READ neighbors NOTIFY changed)
    Q_PROPERTY(QStringList children READ children NOTIFY changed)
    Q_PROPERTY(bool isPlaceholder READ isPlaceholder CONSTANT)

public:
    Area(QString canonicalName, QString displayName, QString searchName, SituationThreshold threshold,
        std::optional<double> statusValue, std::optional<QString> statusInfo, std::optional<QString> factor,
        QObject *parent = nullptr);
    // A full record of a parsed entry (a DummyArea for placeholders).
    static std::unique_ptr<Area> fromEntry(const AreaEntry &entry, qint64 nowMs);

    const QString &searchName() const { return m_searchName; }
    const std::optional<QString> &factor() const { return m_factor; }
    bool isHome() const { return m_isHome; }
    bool isFavorite() const { return m_isFavorite; }
    const QStringList &neighbors() const { return m_neighbors; }
    const QStringList &children() const { return m_children; }
    const std::optional<LatLng> &location() const { return m_location; }
    // Built from the source on first read when the area refers to one.
    const QJsonObject &geometry() const;
    bool hasGeometry() const;
    // The document entry the outline comes from; no source when it was set as an object.
    const GeometryRef &geometrySource() const { return m_geometrySource; }
    std::optional<AreaType> areaType() const { return m_areaType; }
    virtual bool isPlaceholder() const { return false; }

    void setSearchName(const QString &name)
    {
        m_searchName = name;
        m_sourceFingerprint = 0;
    }
    void setFactor(const std::optional<QString> &factor)
    {
        m_factor = factor;
        m_sourceFingerprint = 0;
    }
    void setIsHome(bool home)
    {
        m_isHome = home;
        m_sourceFingerprint = 0;
    }
    void setNeighbors(const QStringList &names)
    {
        m_neighbors = names;
        m_sourceFingerprint = 0;
    }
    void setChildren(const QStringList &names)
    {
        m_children = names;
        m_sourceFingerprint = 0;
    }
    // Device-side fields: notify when they change.
    void setFavorite(bool favorite);
    void setGeoInformation(
        std::optional<LatLng> location, QJsonObject geometry, std::optional<AreaType> type);
    // The same, as the geographic pass found it for a search name: filling the
    // area again for that name would give these very values.
    void setGeoInformation(std::optional<LatLng> location, QJsonObject geometry, std::optional<AreaType> type,
        const QString &filledFor);
    // The same with the outline of a document entry, built when first read.
    void setGeoInformation(std::optional<LatLng> location, GeometryRef geometry, std::optional<AreaType> type,
        const QString &filledFor);
    // Whether the pass filled the area for this search name and nothing changed it since.
    bool isGeoInformationFilledFor(const QString &searchName) const
    {
        return m_geoFilledFor && *m_geoFilledFor == searchName;
    }

    // The record fields, searchName, factor, isHome, neighbours and children;
    // then the children merge. Outline, centre, area type and favourite stay.
    bool updateFrom(Area &source);
    // The same from a parsed entry (the entry carries no children).
    bool updateFrom(const AreaEntry &source, qint64 nowMs);

private:
    template<typename Name, typename OptionalName, typename Names>
    bool mergeAreaFields(const Name &searchName, const OptionalName &factor, bool isHome,
        const Names &neighbors, const Names &children);
    QString factorText() const { return m_factor.value_or(QString()); }

    QString m_searchName;
    std::optional<LatLng> m_location;
    mutable QJsonObject m_geometry;
    GeometryRef m_geometrySource;
    mutable bool m_geometryBuilt = true;
    // Whether the source has an outline for the key (asked once: the map asks on every build).
    mutable std::optional<bool> m_sourceHasGeometry;
    std::optional<QString> m_factor;
    bool m_isHome = false;
    bool m_isFavorite = false;
    std::optional<AreaType> m_areaType;
    std::optional<QString> m_geoFilledFor;
    QStringList m_neighbors;
    QStringList m_children;
};

// Stands in for an entry of the areas list that could not be read.
class APP_EXPORT DummyArea : public Area {
    Q_OBJECT

public:
    DummyArea(const QString &canonicalName, const QString &displayName, QObject *parent = nullptr);
    bool isPlaceholder() const override { return true; }

    static inline const QString placeholderSearchName = QStringLiteral("error");
    static inline const QString placeholderStatusInfo = QStringLiteral("error.parser");
    static constexpr SituationThreshold placeholderThreshold { 0.3, 0.7 };
    // "ERROR-Area: <display name>", else the canonical name, else "vantra.error.area".
    static QString placeholderDisplayName(const QString &canonicalName, const QString &displayName);
};

// A node of an area's factor tree.
class APP_EXPORT Factor : public SituationData {
    Q_OBJECT
    Q_PROPERTY(uint iconCodePoint READ iconCodePoint NOTIFY changed)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily NOTIFY changed)
    Q_PROPERTY(QString factorClass READ factorClassName CONSTANT)

public:
    // The bar-chart glyph.
    static const IconData defaultIcon;

    Factor(IconData icon, FactorClass factorClass, QString canonicalName, QString displayName,
        SituationThreshold threshold, std::optional<double> statusValue, std::optional<QString> statusInfo,
        QList<Factor *> factors = {}, QObject *parent = nullptr);

    const IconData &icon() const { return m_icon; }
    uint iconCodePoint() const { return m_icon.codePoint; }
    QString iconFontFamily() const { return m_icon.fontFamily; }
    FactorClass factorClass() const { return m_factorClass; }

    // The record fields and the icon, then the children merge; the class stays.
    bool updateFrom(Factor &source);

private:
    QString factorClassName() const { return FactorClasses::name(m_factorClass); }

    IconData m_icon;
    FactorClass m_factorClass;
};

// The insertion-ordered map of areas by key (canonical name, or the key of a
// placeholder). Owns its areas.
class APP_EXPORT AreaMap {
public:
    AreaMap();
    ~AreaMap();
    AreaMap(AreaMap &&other) noexcept;
    AreaMap &operator=(AreaMap &&other) noexcept;
    AreaMap(const AreaMap &) = delete;
    AreaMap &operator=(const AreaMap &) = delete;

    qsizetype size() const { return qsizetype(m_areas.size()); }
    bool isEmpty() const { return m_areas.empty(); }
    Area *at(qsizetype index) const { return m_areas[size_t(index)].get(); }
    const QString &keyAt(qsizetype index) const { return m_keys[size_t(index)]; }
    // -1 when absent.
    qsizetype indexOf(const QString &key) const;
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    Area *value(const QString &key) const;
    QList<Area *> values() const;
    QStringList keys() const;

    // Appends, or replaces the area of an existing key in place (the old one is deleted).
    void insert(const QString &key, std::unique_ptr<Area> area);
    // Removes [first, first + count) and hands the areas to the caller.
    std::vector<std::unique_ptr<Area>> takeRange(qsizetype first, qsizetype count);
    // Gives up ownership of every area (for handing over to another owner).
    std::vector<std::unique_ptr<Area>> takeAll();

private:
    void rebuildIndex();

    std::vector<QString> m_keys;
    std::vector<std::unique_ptr<Area>> m_areas;
    QHash<QString, qsizetype> m_index;
};

} // namespace vantra
