/*
 * Compares the signals of leaf factors and sorts lists of them. Each subclass's compareTo first
 * calls checkKind, so comparing two different kinds throws std::invalid_argument; events then
 * order by start time, measurements and states by id, with absent values first. The equals
 * overrides check the shared fields through the base version, then their own. sortSignals hands
 * compareTo to a stable sort, so signals that compare equal keep their input order.
 */
#include "factor_signal_data.h"

#include <algorithm>
#include <stdexcept>

namespace vantra {

namespace {

int compareOptionalText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // An absent value sorts first: a absent and b present gives 0 - 1 = -1, both absent gives 0.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    // Code unit by code unit; a proper prefix first.
    const int result = QStringView(*a).compare(QStringView(*b), Qt::CaseSensitive);
    // Collapses the compare result's magnitude to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int compareOptionalTime(const QDateTime &a, const QDateTime &b)
{
    // An invalid (absent) time sorts first, the same way an absent text does.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    const qint64 x = a.toMSecsSinceEpoch();
    const qint64 y = b.toMSecsSinceEpoch();
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool sameTime(const QDateTime &a, const QDateTime &b)
{
    // Equal when both are invalid, or both are valid and equal; one valid and one invalid differ.
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

} // namespace

FactorSignalData::~FactorSignalData() = default;

void FactorSignalData::checkKind(const FactorSignalData &other) const
{
    if (other.kind() != kind())
        throw std::invalid_argument("Signal type doesn't match");
}

bool FactorSignalData::equals(const FactorSignalData &other) const
{
    // kind() is compared first, so a subclass override reaches its static_cast only for an object
    // of its own class.
    return kind() == other.kind() && signalConnectorId == other.signalConnectorId
        && signalId == other.signalId && signalType == other.signalType && subtype == other.subtype
        && id == other.id && displayTitle == other.displayTitle && displayData == other.displayData
        && sameTime(creationTime, other.creationTime) && sameTime(lastUpdateTime, other.lastUpdateTime)
        && sameTime(retirementTime, other.retirementTime);
}

int FactorSignalDataEvent::compareTo(const FactorSignalData &other) const
{
    checkKind(other);
    // The cast is sound only because checkKind has already thrown for any other kind.
    return compareOptionalTime(startTime, static_cast<const FactorSignalDataEvent &>(other).startTime);
}

bool FactorSignalDataEvent::equals(const FactorSignalData &other) const
{
    if (!FactorSignalData::equals(other))
        return false;
    const auto &o = static_cast<const FactorSignalDataEvent &>(other);
    return categories == o.categories && impact == o.impact && displayImpact == o.displayImpact
        && displayLocation == o.displayLocation && sameTime(startTime, o.startTime)
        && sameTime(endTime, o.endTime);
}

int FactorSignalDataMeasurement::compareTo(const FactorSignalData &other) const
{
    checkKind(other);
    // Only id decides, so two signals with the same id, or both without one, compare equal and
    // keep their input order in sortSignals.
    return compareOptionalText(id, other.id);
}

bool FactorSignalDataMeasurement::equals(const FactorSignalData &other) const
{
    if (!FactorSignalData::equals(other))
        return false;
    const auto &o = static_cast<const FactorSignalDataMeasurement &>(other);
    return value == o.value && unit == o.unit;
}

int FactorSignalDataState::compareTo(const FactorSignalData &other) const
{
    checkKind(other);
    return compareOptionalText(id, other.id);
}

bool FactorSignalDataState::equals(const FactorSignalData &other) const
{
    if (!FactorSignalData::equals(other))
        return false;
    const auto &o = static_cast<const FactorSignalDataState &>(other);
    return state == o.state && displayState == o.displayState;
}

void sortSignals(FactorSignalDataList &signalList)
{
    // Throws std::invalid_argument from compareTo if the list mixes kinds.
    std::stable_sort(signalList.begin(), signalList.end(),
        [](const FactorSignalDataPtr &a, const FactorSignalDataPtr &b) { return a->compareTo(*b) < 0; });
}

} // namespace vantra
