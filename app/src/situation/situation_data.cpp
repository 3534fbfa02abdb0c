/*
 * Keeps areas and their factor trees as QObjects that are merged in place, so views holding a
 * record follow it through the changed and factors signals. A merge comes either from another
 * record or from a parsed AreaEntry whose UTF-8 views are compared against stored strings without
 * conversion. The assign helpers write only on a difference and report whether they wrote, and a
 * fingerprint lets an area skip an entry identical to its last one. Child factors are owned
 * through QObject parenting and adopted when merged in, while dropped ones are deleted later.
 * AreaMap keeps areas in insertion order, with a hash from key to position.
 */
#include "situation_data.h"

#include "common/logger.h"
#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "situation_clock.h"

#include <QCoreApplication>
#include <QSet>
#include <QUtf8StringView>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantra {

namespace {

using Utf8 = std::string_view;

QString fromUtf8(Utf8 text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Returns true only when it wrote; mergeFields ORs these results to decide whether to emit
// changed().
template<typename T>
bool assign(T &target, const T &source)
{
    if (target == source)
        return false;
    target = source;
    return true;
}

// An absent source clears the target to an invalid QDateTime; a present one is compared in ms, so
// an invalid target with source 0 is still written.
bool assign(QDateTime &target, const std::optional<qint64> &source)
{
    if (!source) {
        if (!target.isValid())
            return false;
        target = QDateTime();
        return true;
    }
    if (target.isValid() && target.toMSecsSinceEpoch() == *source)
        return false;
    target = QDateTime::fromMSecsSinceEpoch(*source, Qt::UTC);
    return true;
}

// Compares against the bytes first, so a QString is built only when the text differs.
bool assign(QString &target, Utf8 source)
{
    if (equalsUtf8Text(target, source))
        return false;
    target = fromUtf8(source);
    return true;
}

bool assign(std::optional<QString> &target, const std::optional<Utf8> &source)
{
    if (!source) {
        if (!target)
            return false;
        target.reset();
        return true;
    }
    if (target && equalsUtf8Text(*target, *source))
        return false;
    target = fromUtf8(*source);
    return true;
}

// Equal only with the same length and every element equal; otherwise a fresh list replaces the
// target whole.
bool assign(QStringList &target, std::span<const Utf8> source)
{
    bool same = size_t(target.size()) == source.size();
    for (size_t i = 0; same && i < source.size(); ++i)
        same = equalsUtf8Text(target[qsizetype(i)], source[i]);
    if (same)
        return false;
    QStringList names;
    names.reserve(qsizetype(source.size()));
    for (Utf8 name : source)
        names.append(fromUtf8(name));
    target = std::move(names);
    return true;
}

} // namespace

QString areaTypeText(AreaType type)
{
    switch (type) {
    case AreaType::continent:
        return QStringLiteral("AreaType.continent");
    case AreaType::country:
        return QStringLiteral("AreaType.country");
    case AreaType::state:
        return QStringLiteral("AreaType.state");
    case AreaType::state_district:
        return QStringLiteral("AreaType.state_district");
    case AreaType::county:
        return QStringLiteral("AreaType.county");
    case AreaType::township:
        return QStringLiteral("AreaType.township");
    case AreaType::district:
        return QStringLiteral("AreaType.district");
    }
    // Reached only for a value outside the enum; the result is empty.
    return {};
}

std::optional<FactorClass> FactorClasses::tryParse(QAnyStringView name)
{
    // Matching is exact and case-sensitive: "Event" gives nullopt.
    if (QAnyStringView::equal(name, QLatin1String("factorGroup")))
        return FactorClass::factorGroup;
    if (QAnyStringView::equal(name, QLatin1String("event")))
        return FactorClass::event;
    if (QAnyStringView::equal(name, QLatin1String("measurement")))
        return FactorClass::measurement;
    if (QAnyStringView::equal(name, QLatin1String("state")))
        return FactorClass::state;
    return std::nullopt;
}

FactorClass FactorClasses::parse(QAnyStringView name)
{
    if (auto parsed = tryParse(name))
        return *parsed;
    throw std::invalid_argument("Unknown factor class: " + name.toString().toStdString());
}

QString FactorClasses::name(FactorClass factorClass)
{
    switch (factorClass) {
    case FactorClass::factorGroup:
        return QStringLiteral("factorGroup");
    case FactorClass::event:
        return QStringLiteral("event");
    case FactorClass::measurement:
        return QStringLiteral("measurement");
    case FactorClass::state:
        return QStringLiteral("state");
    }
    return {};
}

QString FactorClasses::text(FactorClass factorClass)
{
    return QStringLiteral("FactorClass.") + name(factorClass);
}

namespace {
// ORs every byte into one word and tests the high bit of each byte lane; any byte of 0x80 or above
// sets one. memcpy avoids unaligned loads. An empty text counts as ASCII.
bool isAscii(std::string_view text)
{
    const char *p = text.data();
    size_t n = text.size();
    quint64 high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 chunk;
        std::memcpy(&chunk, p, 8);
        high |= chunk;
    }
    for (; n > 0; ++p, --n)
        high |= quint64(static_cast<unsigned char>(*p));
    return (high & 0x8080808080808080ULL) == 0;
}
} // namespace

bool equalsUtf8Text(QStringView text, std::string_view utf8)
{
    // Most names are ASCII: one UTF-8 byte per UTF-16 unit, compared in place
    // (eight at a time where SSE2 is there); anything else goes the long way.
    const size_t n = utf8.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const char16_t *units = text.utf16();
    // An ASCII text of n bytes is exactly n UTF-16 units, so the in-place comparison needs equal
    // lengths.
    if (size_t(text.size()) == n) {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            // Loads 8 bytes; any set high bit means non-ASCII, and the comparison falls back to
            // the slow path.
            const __m128i narrow = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + i));
            if (_mm_movemask_epi8(narrow) & 0xff)
                goto slow;
            // Zero-extends the 8 bytes to 16-bit lanes and compares them with 8 units. All 16 mask
            // bits are set only when all 8 lanes match.
            const __m128i wide = _mm_unpacklo_epi8(narrow, zero);
            const __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, theirs)) != 0xffff)
                return false;
        }
#endif
        for (; i < n; ++i) {
            // The scalar tail keeps the same rule for the last fewer-than-8 bytes, or for every
            // byte without SSE2.
            if (bytes[i] >= 0x80)
                goto slow;
            if (units[i] != bytes[i])
                return false;
        }
        return true;
    } else if (isAscii(utf8)) {
        return false;
    }
// A non-ASCII byte allows unit and byte counts to differ ("ü" is one unit but two bytes), so a
// full decoding comparison decides.
slow:
    return QAnyStringView::equal(text, QUtf8StringView(utf8.data(), qsizetype(n)));
}

// --- SituationData ---

SituationData::SituationData(QString canonicalName, QString displayName, SituationThreshold threshold,
    std::optional<double> statusValue, std::optional<QString> statusInfo, QList<Factor *> factors,
    QObject *parent)
    : QObject(parent)
    , m_canonicalName(std::move(canonicalName))
    , m_lastUpdateMs(SituationClock::current().nowMs())
{
    m_fields.displayName = std::move(displayName);
    m_fields.threshold = threshold;
    // An out-of-range status value is stored as absent; null factors are skipped, and the rest are
    // adopted.
    m_fields.statusValue = statusValueInRange(statusValue);
    m_fields.statusInfo = std::move(statusInfo);
    for (Factor *factor : factors) {
        if (!factor)
            continue;
        adopt(factor);
        m_factors.append(factor);
    }
}

SituationData::~SituationData() = default;

QDateTime SituationData::lastUpdate() const
{
    return QDateTime::fromMSecsSinceEpoch(m_lastUpdateMs, Qt::UTC);
}

QVariant SituationData::statusValueVariant() const
{
    return m_fields.statusValue ? QVariant(*m_fields.statusValue) : QVariant();
}

QVariant SituationData::statusLastValueVariant() const
{
    return m_fields.statusLastValue ? QVariant(*m_fields.statusLastValue) : QVariant();
}

void SituationData::checkCanonicalName(QAnyStringView sourceName) const
{
    if (!QAnyStringView::equal(m_canonicalName, sourceName))
        throw CanonicalNameMismatch((QStringLiteral("Canonical names don't match! target: ") + m_canonicalName
            + QStringLiteral(", source: ") + sourceName.toString())
                                        .toStdString());
}

// A template, so the same merge reads both SituationFields and an AreaEntry; the assign overloads
// bridge QString against string_view and QDateTime against ms.
template<typename Source>
bool SituationData::mergeFields(const Source &source)
{
    // |= instead of || so every field is merged even after one has already changed.
    bool changedAny = false;
    changedAny |= assign(m_fields.displayName, source.displayName);
    changedAny |= assign(m_fields.threshold, source.threshold);
    changedAny |= assign(m_fields.evaluationTimestamp, source.evaluationTimestamp);
    changedAny |= assign(m_fields.statusInfo, source.statusInfo);
    changedAny |= assign(m_fields.statusLastColor, source.statusLastColor);
    changedAny |= assign(m_fields.statusLastColorChangeTimestamp, source.statusLastColorChangeTimestamp);
    // The range check runs on the source before comparing, so an out-of-range incoming value is
    // treated as absent.
    changedAny |= assign(m_fields.statusValue, statusValueInRange(source.statusValue));
    changedAny |= assign(m_fields.statusLastValue, statusValueInRange(source.statusLastValue));
    changedAny |= assign(m_fields.statusLastValueChangeTimestamp, source.statusLastValueChangeTimestamp);
    return changedAny;
}

bool SituationData::updateFrom(const SituationData &source)
{
    // Throws before touching anything, even for a self-merge of a mismatched record (which cannot
    // occur).
    checkCanonicalName(source.m_canonicalName);
    if (&source == this)
        return false;
    const bool changedAny = mergeFields(source.m_fields);
    // The fields now come from a record, not an entry, so no later entry may be skipped by
    // fingerprint; lastUpdate is refreshed even when nothing changed.
    m_sourceFingerprint = 0;
    m_lastUpdateMs = SituationClock::current().nowMs();
    if (changedAny)
        emit changed();
    return changedAny;
}

// Takes the factor off another record's list so it is never listed twice, then reparents it so
// this record deletes it.
void SituationData::adopt(Factor *factor)
{
    if (auto *owner = qobject_cast<SituationData *>(factor->parent()); owner && owner != this)
        owner->m_factors.removeOne(factor);
    factor->setParent(this);
}

bool SituationData::updateChildrenFrom(QList<Factor *> incoming)
{
    // Children a newer list no longer names are gone at the service and leave
    // the screen. A list sent empty says nothing: a level sent without its children.
    QSet<QString> listed;
    for (const Factor *child : std::as_const(incoming)) {
        if (child)
            listed.insert(child->canonicalName());
    }
    // Removal happens only when at least one non-null child is listed; a list of only nulls counts
    // as empty.
    QList<Factor *> gone;
    if (!listed.isEmpty()) {
        m_factors.removeIf([&](Factor *child) {
            if (listed.contains(child->canonicalName()))
                return false;
            gone.append(child);
            return true;
        });
    }
    QHash<QString, Factor *> current;
    current.reserve(m_factors.size());
    for (Factor *child : std::as_const(m_factors))
        current.insert(child->canonicalName(), child);
    // Position where appended children start; used for the factorsAppended range.
    const int first = int(m_factors.size());
    bool changedAny = false;
    for (Factor *child : std::as_const(incoming)) {
        if (!child)
            continue;
        // A known child is merged from the incoming object, which stays with its current owner.
        // The very same object is skipped.
        if (Factor *known = current.value(child->canonicalName())) {
            if (known == child)
                continue;
            const bool ownChanged = known->updateFrom(*child);
            changedAny |= ownChanged;
        } else {
            adopt(child);
            m_factors.append(child);
            changedAny = true;
        }
    }
    // A removal outranks appends: with A and B held and B', C incoming, A goes, B merges from B',
    // C is adopted, and only factorsReset and factorsChanged fire.
    if (!gone.isEmpty()) {
        // Whoever still holds one sees it go through its QPointer.
        for (Factor *child : std::as_const(gone))
            child->deleteLater();
        emit factorsReset();
        emit factorsChanged();
        changedAny = true;
    } else if (m_factors.size() > first) {
        emit factorsAppended(first, int(m_factors.size()) - 1);
        emit factorsChanged();
    }
    return changedAny;
}

void SituationData::replaceFactors(const QList<Factor *> &factors)
{
    // The exchange empties the list first. Factors present in both lists survive, any old one not
    // reused is deleted later, and a reset is always emitted.
    const QList<Factor *> old = std::exchange(m_factors, {});
    for (Factor *factor : factors) {
        if (!factor)
            continue;
        adopt(factor);
        m_factors.append(factor);
    }
    for (Factor *factor : old) {
        // Whoever still holds it sees it go through its QPointer.
        if (!m_factors.contains(factor))
            factor->deleteLater();
    }
    emit factorsReset();
    emit factorsChanged();
}

QColor SituationData::getStatusColor() const
{
    const auto &value = m_fields.statusValue;
    if (!value)
        return StatusColors::statusNotAvaliable;
    // Both bounds are inclusive and red is checked first: with yellow 0.3 and red 0.7, 0.7 is red,
    // 0.5 yellow and 0.29 green.
    if (*value >= m_fields.threshold.red)
        return StatusColors::statusRed;
    if (*value >= m_fields.threshold.yellow)
        return StatusColors::statusYellow;
    return StatusColors::statusGreen;
}

QString SituationData::getStatusLabel(bool withValue) const
{
    const auto &value = m_fields.statusValue;
    if (!value)
        return QCoreApplication::translate("SituationData", "Not available");
    QString word;
    if (*value >= m_fields.threshold.red)
        word = QCoreApplication::translate("SituationData", "Red");
    else if (*value >= m_fields.threshold.yellow)
        word = QCoreApplication::translate("SituationData", "Yellow");
    else
        word = QCoreApplication::translate("SituationData", "Green");
    if (!withValue)
        return word;
    const QLocale decimal = LabelFormats::fromSystemService().decimal;
    // Two decimals in the service's number locale, such as "Red (0.42)" for 0.4215.
    return word + QStringLiteral(" (") + decimal.toString(*value, 'f', 2) + QLatin1Char(')');
}

QString SituationData::getEvaluationTimeDiff() const
{
    if (!m_fields.evaluationTimestamp.isValid())
        return QStringLiteral("\u2013");
    const qint64 age = SituationClock::current().nowMs() - m_fields.evaluationTimestamp.toMSecsSinceEpoch();
    // Whole units, truncated toward zero.
    const qint64 days = age / 86'400'000;
    const qint64 hours = age / 3'600'000;
    const qint64 minutes = age / 60'000;
    // 2 h 59 min gives "179 min", 3 h gives "3 h", 71 h gives "71 h" and 72 h gives "3 d". A
    // future timestamp gives a negative age and so negative minutes.
    if (days >= 3)
        return QCoreApplication::translate("SituationData", "%1 d").arg(days);
    if (hours < 3)
        return QCoreApplication::translate("SituationData", "%1 min").arg(minutes);
    return QCoreApplication::translate("SituationData", "%1 h").arg(hours);
}

bool SituationData::hasPotentialOutdatedChildren() const
{
    // A record without children counts as outdated; otherwise it stops at the first child merged
    // more than 90 s ago and logs it.
    if (m_factors.isEmpty())
        return true;
    const qint64 limit = SituationClock::current().nowMs() - 90'000;
    for (const Factor *child : m_factors) {
        if (child->lastUpdateMs() < limit) {
            logger().d(QStringLiteral("Potentially outdated children of ") + m_fields.displayName
                + QStringLiteral(": ") + child->displayName());
            return true;
        }
    }
    return false;
}

// --- Area ---

Area::Area(QString canonicalName, QString displayName, QString searchName, SituationThreshold threshold,
    std::optional<double> statusValue, std::optional<QString> statusInfo, std::optional<QString> factor,
    QObject *parent)
    : SituationData(std::move(canonicalName), std::move(displayName), threshold, statusValue,
        std::move(statusInfo), {}, parent)
    , m_searchName(std::move(searchName))
    , m_factor(std::move(factor))
{
}

// A placeholder starts as a DummyArea, a normal entry as a bare Area. The entry's fields are then
// merged over what the constructor set, display name included.
std::unique_ptr<Area> Area::fromEntry(const AreaEntry &entry, qint64 nowMs)
{
    std::unique_ptr<Area> area;
    if (entry.placeholder) {
        area = std::make_unique<DummyArea>(fromUtf8(entry.canonicalName), QString());
    } else {
        area = std::make_unique<Area>(fromUtf8(entry.canonicalName), QString(), QString(), entry.threshold,
            std::nullopt, std::nullopt, std::nullopt);
    }
    area->mergeFields(entry);
    area->mergeAreaFields(entry.searchName, entry.factor, entry.isHome, entry.neighbors, entry.children);
    // Recorded after the merge, so a later updateFrom with the same entry takes the short path;
    // lastUpdate uses the caller's now, not the clock.
    area->m_sourceFingerprint = entry.fingerprint;
    area->m_lastUpdateMs = nowMs;
    return area;
}

void Area::setFavorite(bool favorite)
{
    if (m_isFavorite == favorite)
        return;
    m_isFavorite = favorite;
    emit changed();
}

void Area::setGeoInformation(std::optional<LatLng> location, QJsonObject geometry,
    std::optional<AreaType> type, const QString &filledFor)
{
    // Order matters: the three-argument overload clears m_geoFilledFor, so the mark is set after
    // it.
    setGeoInformation(location, std::move(geometry), type);
    m_geoFilledFor = filledFor;
}

void Area::setGeoInformation(
    std::optional<LatLng> location, QJsonObject geometry, std::optional<AreaType> type)
{
    // Any direct assignment clears the filled-for mark, even one that changes nothing. The
    // comparison may build the outline from a source.
    m_geoFilledFor.reset();
    if (m_location == location && this->geometry() == geometry && m_areaType == type)
        return;
    m_location = location;
    m_geometry = std::move(geometry);
    // The outline is now an explicit object, so the source reference and its cached answer are
    // dropped.
    m_geometrySource = {};
    m_sourceHasGeometry.reset();
    m_geometryBuilt = true;
    m_areaType = type;
    emit changed();
}

void Area::setGeoInformation(std::optional<LatLng> location, GeometryRef geometry,
    std::optional<AreaType> type, const QString &filledFor)
{
    // Set first, so it holds even when nothing else changes.
    m_geoFilledFor = filledFor;
    // Compared without building either outline where that tells already.
    bool sameGeometry = false;
    // Cheapest test first: no new source matches only an empty outline, and the same reference
    // matches. With our outline empty, only the source's hasGeometry is asked; otherwise both
    // outlines are built and compared.
    if (!geometry.source)
        sameGeometry = !hasGeometry();
    else if (m_geometrySource.source && m_geometrySource == geometry)
        sameGeometry = true;
    else if (!hasGeometry())
        sameGeometry = !geometry.source->hasGeometry(geometry.key);
    else
        sameGeometry = this->geometry() == geometry.source->geometry(geometry.key);
    if (m_location == location && sameGeometry && m_areaType == type)
        return;
    m_location = location;
    m_geometrySource = std::move(geometry);
    m_sourceHasGeometry.reset();
    // An unchanged outline keeps its built cache. A changed one is cleared and left unbuilt when a
    // source exists, so m_geometryBuilt is false only while a source is set.
    if (!sameGeometry) {
        m_geometry = QJsonObject();
        m_geometryBuilt = !m_geometrySource.source;
    }
    m_areaType = type;
    emit changed();
}

const QJsonObject &Area::geometry() const
{
    // Builds once from the source; a later setter resets the state.
    if (!m_geometryBuilt) {
        m_geometry = m_geometrySource.source->geometry(m_geometrySource.key);
        m_geometryBuilt = true;
    }
    return m_geometry;
}

bool Area::hasGeometry() const
{
    if (!m_geometryBuilt) {
        // Asks the source once per reference and caches the answer until the reference changes.
        if (!m_sourceHasGeometry)
            m_sourceHasGeometry = m_geometrySource.source->hasGeometry(m_geometrySource.key);
        return *m_sourceHasGeometry;
    }
    return !m_geometry.isEmpty();
}

template<typename Name, typename OptionalName, typename Names>
bool Area::mergeAreaFields(const Name &searchName, const OptionalName &factor, bool isHome,
    const Names &neighbors, const Names &children)
{
    bool changedAny = false;
    changedAny |= assign(m_searchName, searchName);
    changedAny |= assign(m_factor, factor);
    changedAny |= assign(m_isHome, isHome);
    changedAny |= assign(m_neighbors, neighbors);
    changedAny |= assign(m_children, children);
    return changedAny;
}

// changed() fires before the children merge, and the return value leaves child changes out.
// Outline, centre, area type and favourite are not touched.
bool Area::updateFrom(Area &source)
{
    checkCanonicalName(source.m_canonicalName);
    if (&source == this)
        return false;
    bool changedAny = mergeFields(source.m_fields);
    m_sourceFingerprint = 0;
    m_lastUpdateMs = SituationClock::current().nowMs();
    changedAny |= mergeAreaFields(
        source.m_searchName, source.m_factor, source.m_isHome, source.m_neighbors, source.m_children);
    if (changedAny)
        emit changed();
    updateChildrenFrom(source.m_factors);
    return changedAny;
}

bool Area::updateFrom(const AreaEntry &source, qint64 nowMs)
{
    // The same entry as last time (the usual case each minute): nothing to compare.
    if (source.fingerprint != 0 && source.fingerprint == m_sourceFingerprint) {
        m_lastUpdateMs = nowMs;
        return false;
    }
    // The name check runs only after the shortcut, since a matching fingerprint already implies
    // the same entry.
    checkCanonicalName(QUtf8StringView(source.canonicalName.data(), qsizetype(source.canonicalName.size())));
    bool changedAny = mergeFields(source);
    m_lastUpdateMs = nowMs;
    changedAny |= mergeAreaFields(
        source.searchName, source.factor, source.isHome, source.neighbors, source.children);
    m_sourceFingerprint = source.fingerprint;
    if (changedAny)
        emit changed();
    return changedAny;
}

// --- DummyArea ---

QString DummyArea::placeholderDisplayName(const QString &canonicalName, const QString &displayName)
{
    // An empty display name falls back to the canonical name, then to the fixed text.
    QString text = QStringLiteral("ERROR-Area: ");
    if (!displayName.isEmpty())
        return text + displayName;
    if (!canonicalName.isEmpty())
        return text + canonicalName;
    return text + QStringLiteral("vantra.error.area");
}

DummyArea::DummyArea(const QString &canonicalName, const QString &displayName, QObject *parent)
    : Area(canonicalName, placeholderDisplayName(canonicalName, displayName), placeholderSearchName,
        placeholderThreshold, std::nullopt, placeholderStatusInfo, std::nullopt, parent)
{
}

// --- Factor ---

const IconData Factor::defaultIcon { 0xe26b, QStringLiteral("MaterialIcons") };

Factor::Factor(IconData icon, FactorClass factorClass, QString canonicalName, QString displayName,
    SituationThreshold threshold, std::optional<double> statusValue, std::optional<QString> statusInfo,
    QList<Factor *> factors, QObject *parent)
    : SituationData(std::move(canonicalName), std::move(displayName), threshold, statusValue,
        std::move(statusInfo), std::move(factors), parent)
    , m_icon(std::move(icon))
    , m_factorClass(factorClass)
{
}

// Unlike Area, the return value includes changes to the children; the factor class is never
// merged.
bool Factor::updateFrom(Factor &source)
{
    checkCanonicalName(source.m_canonicalName);
    if (&source == this)
        return false;
    bool changedAny = mergeFields(source.m_fields);
    m_lastUpdateMs = SituationClock::current().nowMs();
    changedAny |= assign(m_icon, source.m_icon);
    if (changedAny)
        emit changed();
    const bool childrenChanged = updateChildrenFrom(source.m_factors);
    return changedAny || childrenChanged;
}

// --- AreaMap ---

AreaMap::AreaMap() = default;
AreaMap::~AreaMap() = default;
AreaMap::AreaMap(AreaMap &&other) noexcept = default;
AreaMap &AreaMap::operator=(AreaMap &&other) noexcept = default;

qsizetype AreaMap::indexOf(const QString &key) const
{
    const auto it = m_index.constFind(key);
    // -1 when the key is absent; value() turns that into nullptr.
    return it == m_index.constEnd() ? -1 : *it;
}

Area *AreaMap::value(const QString &key) const
{
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : m_areas[size_t(index)].get();
}

QList<Area *> AreaMap::values() const
{
    QList<Area *> list;
    list.reserve(size());
    for (const auto &area : m_areas)
        list.append(area.get());
    return list;
}

QStringList AreaMap::keys() const
{
    return QStringList(m_keys.begin(), m_keys.end());
}

// Replacing keeps the key's position and destroys the old area.
void AreaMap::insert(const QString &key, std::unique_ptr<Area> area)
{
    const qsizetype index = indexOf(key);
    if (index >= 0) {
        m_areas[size_t(index)] = std::move(area);
        return;
    }
    m_index.insert(key, qsizetype(m_keys.size()));
    m_keys.push_back(key);
    m_areas.push_back(std::move(area));
}

// Expects first + count within size; a count of 0 or less returns nothing. Keys a, b, c, d with
// takeRange(1, 2) leave a, d, and the rebuild maps them to 0 and 1.
std::vector<std::unique_ptr<Area>> AreaMap::takeRange(qsizetype first, qsizetype count)
{
    std::vector<std::unique_ptr<Area>> taken;
    if (count <= 0)
        return taken;
    const auto begin = m_areas.begin() + first;
    taken.reserve(size_t(count));
    std::move(begin, begin + count, std::back_inserter(taken));
    m_areas.erase(begin, begin + count);
    m_keys.erase(m_keys.begin() + first, m_keys.begin() + first + count);
    rebuildIndex();
    return taken;
}

std::vector<std::unique_ptr<Area>> AreaMap::takeAll()
{
    std::vector<std::unique_ptr<Area>> taken = std::move(m_areas);
    // clear() leaves the moved-from vector in a known empty state, in step with the cleared keys
    // and index.
    m_areas.clear();
    m_keys.clear();
    m_index.clear();
    return taken;
}

void AreaMap::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_keys.size()));
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_index.insert(m_keys[i], qsizetype(i));
}

} // namespace vantra
