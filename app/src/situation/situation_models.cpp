/*
 * Exposes the situation data to QML as three flat list models. AreaListModel reads the service's
 * area list directly and learns of in-place changes only through rowsChanged. FactorListModel
 * mirrors one record's factor list: it follows the record's append and reset signals and each
 * factor's changed and destroyed signals. SignalListModel holds the signal rows of one factor
 * canonical name and refetches them from the service when signalsChanged names that factor. Every
 * object handed to QML is marked C++-owned, so the JS engine never deletes what the service or
 * record owns.
 */
#include "situation_models.h"

#include "situation_service.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QVariantMap>

namespace vantra {

namespace {

// An absent value becomes an invalid QVariant rather than 0, so QML can tell "no value" from a
// real zero.
QVariant optionalValue(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// An invalid QDateTime, such as an unparsed timestamp, is reported as no value, like an absent
// optional.
QVariant optionalTime(const QDateTime &time)
{
    return time.isValid() ? QVariant(time) : QVariant();
}

} // namespace

// --- AreaListModel ---

AreaListModel::AreaListModel(SituationService *service)
    : QAbstractListModel(service)
    , m_service(service)
{
}

// The list is flat: only the invisible root has rows.
int AreaListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_service->m_areas.size());
}

// A row out of range gives nullptr instead of asserting.
Area *AreaListModel::areaAt(int row) const
{
    if (row < 0 || row >= m_service->m_areas.size())
        return nullptr;
    // Ownership is set on every call, since any area may reach QML through this path first.
    Area *area = m_service->m_areas.at(row);
    // Returned to QML: the service stays the owner.
    QJSEngine::setObjectOwnership(area, QJSEngine::CppOwnership);
    return area;
}

// Rows index the service's area list directly, so the service must announce row changes before QML
// reads again; a role without a case gives an empty QVariant.
QVariant AreaListModel::data(const QModelIndex &index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_service->m_areas.size())
        return {};
    const Area *area = m_service->m_areas.at(index.row());
    switch (role) {
    case AreaRole:
        QJSEngine::setObjectOwnership(const_cast<Area *>(area), QJSEngine::CppOwnership);
        return QVariant::fromValue(const_cast<Area *>(area));
    // Views that ask for the plain display role get the same text as displayName.
    case Qt::DisplayRole:
    case DisplayNameRole:
        return area->displayName();
    case CanonicalNameRole:
        return area->canonicalName();
    case SearchNameRole:
        return area->searchName();
    case StatusValueRole:
        return optionalValue(area->statusValue());
    case EvaluationTimestampRole:
        return optionalTime(area->evaluationTimestamp());
    case IsHomeRole:
        return area->isHome();
    case IsFavoriteRole:
        return area->isFavorite();
    case IsPlaceholderRole:
        return area->isPlaceholder();
    default:
        return {};
    }
}

// These keys are the property names QML delegates use for the roles.
QHash<int, QByteArray> AreaListModel::roleNames() const
{
    return {
        { AreaRole, "area" },
        { CanonicalNameRole, "canonicalName" },
        { DisplayNameRole, "displayName" },
        { SearchNameRole, "searchName" },
        { StatusValueRole, "statusValue" },
        { EvaluationTimestampRole, "evaluationTimestamp" },
        { IsHomeRole, "isHome" },
        { IsFavoriteRole, "isFavorite" },
        { IsPlaceholderRole, "isPlaceholder" },
    };
}

// The range is inclusive and passes no role list, so every role of rows first..last is reported as
// changed.
void AreaListModel::rowsChanged(qsizetype first, qsizetype last)
{
    emit dataChanged(index(int(first)), index(int(last)));
}

// --- FactorListModel ---

FactorListModel::FactorListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Setting the same record does nothing and emits no recordChanged. Otherwise every connection to
// the old record and its factors is dropped before the new record is connected and the rows are
// rebuilt.
void FactorListModel::setRecord(SituationData *record)
{
    if (m_record == record)
        return;
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    for (const auto &factor : std::as_const(m_factors)) {
        if (factor)
            disconnect(factor, nullptr, this, nullptr);
    }
    m_record = record;
    if (record) {
        connect(record, &SituationData::factorsAppended, this, &FactorListModel::appendFromRecord);
        connect(record, &SituationData::factorsReset, this, &FactorListModel::resetFromRecord);
        // When the record is destroyed the rows are rebuilt, so they do not outlive it.
        connect(record, &QObject::destroyed, this, &FactorListModel::resetFromRecord);
    }
    resetFromRecord();
    emit recordChanged();
}

// Each factor gets two connections, and both are removed by the disconnects in setRecord and
// resetFromRecord.
void FactorListModel::watch(Factor *factor)
{
    connect(factor, &SituationData::changed, this, [this, factor] {
        // The row is looked up when the signal fires, because removals shift the rows after the
        // connection is made.
        const qsizetype row = m_factors.indexOf(factor);
        if (row >= 0)
            emit dataChanged(index(int(row)), index(int(row)));
    });
    // A child deleted by a replacement disappears from view.
    connect(factor, &QObject::destroyed, this, [this] {
        // The destroyed factor's row cannot be found by its pointer, so the first null entry is
        // removed. This relies on stored entries reading as null once their factor is gone.
        const qsizetype row = m_factors.indexOf(nullptr);
        if (row < 0)
            return;
        beginRemoveRows({}, int(row), int(row));
        m_factors.removeAt(row);
        endRemoveRows();
    });
}

// A full rebuild disconnects the surviving factors (null entries are skipped), copies the record's
// list and watches each factor again.
void FactorListModel::resetFromRecord()
{
    beginResetModel();
    for (const auto &factor : std::as_const(m_factors)) {
        if (factor)
            disconnect(factor, nullptr, this, nullptr);
    }
    m_factors.clear();
    if (m_record) {
        for (Factor *factor : m_record->factors()) {
            m_factors.append(factor);
            watch(factor);
        }
    }
    endResetModel();
}

// The append is applied row by row only when it starts right after the rows held and stays inside
// the record's list. For example, with 5 rows and an 8-factor record, first=5, last=7 inserts rows
// 5 to 7, while first=4 falls back to a full reset.
void FactorListModel::appendFromRecord(int first, int last)
{
    if (!m_record)
        return;
    const QList<Factor *> &factors = m_record->factors();
    if (first != m_factors.size() || last >= factors.size()) {
        resetFromRecord();
        return;
    }
    beginInsertRows({}, first, last);
    for (int i = first; i <= last; ++i) {
        m_factors.append(factors[i]);
        watch(factors[i]);
    }
    endInsertRows();
}

int FactorListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_factors.size());
}

QVariant FactorListModel::data(const QModelIndex &index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_factors.size())
        return {};
    // An entry can be null between its factor's destruction and the removal of its row.
    const Factor *factor = m_factors[index.row()];
    if (!factor)
        return {};
    switch (role) {
    case FactorRole:
        QJSEngine::setObjectOwnership(const_cast<Factor *>(factor), QJSEngine::CppOwnership);
        return QVariant::fromValue(const_cast<Factor *>(factor));
    case Qt::DisplayRole:
    case DisplayNameRole:
        return factor->displayName();
    case CanonicalNameRole:
        return factor->canonicalName();
    case StatusValueRole:
        return optionalValue(factor->statusValue());
    case FactorClassRole:
        // The class is given to QML as its name text.
        return FactorClasses::name(factor->factorClass());
    default:
        return {};
    }
}

QHash<int, QByteArray> FactorListModel::roleNames() const
{
    return {
        { FactorRole, "factor" },
        { CanonicalNameRole, "canonicalName" },
        { DisplayNameRole, "displayName" },
        { StatusValueRole, "statusValue" },
        { FactorClassRole, "factorClass" },
    };
}

// --- SignalListModel ---

SignalListModel::SignalListModel(SituationService *service, QObject *parent)
    : QAbstractListModel(parent)
    , m_service(service)
{
    // Without a service nothing reloads, and the rows stay empty.
    if (service)
        connect(service, &SituationService::signalsChanged, this, &SignalListModel::reload);
}

void SignalListModel::setFactorCanonicalName(const QString &name)
{
    if (name == m_factorCanonicalName)
        return;
    // The name is stored first, so a reload signal that arrives later compares against it.
    m_factorCanonicalName = name;
    // A new name always resets the whole model, even when both lists are empty.
    beginResetModel();
    m_rows = m_service ? m_service->getFactorSignalData(name) : FactorSignalDataList();
    endResetModel();
    emit factorCanonicalNameChanged();
}

void SignalListModel::reload(const QString &name)
{
    // Only changes for the factor being shown are applied.
    if (name != m_factorCanonicalName || !m_service)
        return;
    FactorSignalDataList fresh = m_service->getFactorSignalData(name);
    // The sequence is the same when both lists have the same length and the same signalId and id
    // at each position. Then only rows whose content differs are announced. Any other change
    // resets the model. For example, [a,b] to [a,b'] with b's value changed emits dataChanged for
    // row 1 only.
    bool sameSequence = fresh.size() == m_rows.size();
    for (qsizetype i = 0; sameSequence && i < fresh.size(); ++i)
        sameSequence = fresh[i]->signalId == m_rows[i]->signalId && fresh[i]->id == m_rows[i]->id;
    if (!sameSequence) {
        beginResetModel();
        m_rows = std::move(fresh);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const bool same = fresh[i]->equals(*m_rows[i]);
        // The row is replaced even when it is equal, so it holds the freshly fetched object.
        m_rows[i] = fresh[i];
        if (!same)
            emit dataChanged(index(int(i)), index(int(i)));
    }
}

// A row out of range gives a null pointer, which data turns into an empty QVariant.
FactorSignalDataPtr SignalListModel::signalAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row] : nullptr;
}

int SignalListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SignalListModel::data(const QModelIndex &index, int role) const
{
    const FactorSignalDataPtr signal = index.parent().isValid() ? nullptr : signalAt(index.row());
    if (!signal)
        return {};
    // At most one cast matches, so the roles of the other signal kinds give an empty QVariant.
    const auto *event = dynamic_cast<const FactorSignalDataEvent *>(signal.get());
    const auto *measurement = dynamic_cast<const FactorSignalDataMeasurement *>(signal.get());
    const auto *state = dynamic_cast<const FactorSignalDataState *>(signal.get());
    switch (role) {
    case SignalIdRole:
        return optionalText(signal->signalId);
    case IdRole:
        return optionalText(signal->id);
    case Qt::DisplayRole:
    case DisplayTitleRole:
        return optionalText(signal->displayTitle);
    case SubtypeRole:
        return optionalText(signal->subtype);
    case SignalTypeRole:
        return optionalText(signal->signalType);
    case SignalConnectorIdRole:
        return optionalText(signal->signalConnectorId);
    case CreationTimeRole:
        return optionalTime(signal->creationTime);
    case LastUpdateTimeRole:
        return optionalTime(signal->lastUpdateTime);
    case RetirementTimeRole:
        return optionalTime(signal->retirementTime);
    case DisplayDataRole: {
        // Each display item becomes a map with "key" and "value" entries, which QML can read as a
        // JS object.
        QVariantList items;
        for (const DisplayData &item : signal->displayData)
            items.append(QVariantMap {
                { QStringLiteral("key"), item.key }, { QStringLiteral("value"), item.value.toVariant() } });
        return items;
    }
    case ValueRole:
        return measurement ? optionalValue(measurement->value) : QVariant();
    case UnitRole:
        return measurement ? optionalText(measurement->unit) : QVariant();
    case StateRole:
        return state ? optionalText(state->state) : QVariant();
    case DisplayStateRole:
        return state ? optionalText(state->displayState) : QVariant();
    case CategoriesRole:
        // Categories and impact are checked and unwrapped here instead of going through
        // optionalText.
        return event && event->categories ? QVariant(*event->categories) : QVariant();
    case ImpactRole:
        return event && event->impact ? QVariant(*event->impact) : QVariant();
    case DisplayImpactRole:
        return event ? optionalText(event->displayImpact) : QVariant();
    case DisplayLocationRole:
        return event ? optionalText(event->displayLocation) : QVariant();
    case StartTimeRole:
        return event ? optionalTime(event->startTime) : QVariant();
    case EndTimeRole:
        return event ? optionalTime(event->endTime) : QVariant();
    default:
        return {};
    }
}

// The plain display role has no QML name; delegates read the text through displayTitle.
QHash<int, QByteArray> SignalListModel::roleNames() const
{
    return {
        { SignalIdRole, "signalId" },
        { IdRole, "id" },
        { DisplayTitleRole, "displayTitle" },
        { SubtypeRole, "subtype" },
        { SignalTypeRole, "signalType" },
        { SignalConnectorIdRole, "signalConnectorId" },
        { CreationTimeRole, "creationTime" },
        { LastUpdateTimeRole, "lastUpdateTime" },
        { RetirementTimeRole, "retirementTime" },
        { DisplayDataRole, "displayData" },
        { ValueRole, "value" },
        { UnitRole, "unit" },
        { StateRole, "state" },
        { DisplayStateRole, "displayState" },
        { CategoriesRole, "categories" },
        { ImpactRole, "impact" },
        { DisplayImpactRole, "displayImpact" },
        { DisplayLocationRole, "displayLocation" },
        { StartTimeRole, "startTime" },
        { EndTimeRole, "endTime" },
    };
}

} // namespace vantra
