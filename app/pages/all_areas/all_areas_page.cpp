/*
 * Backs the area choice page. AreaChoiceModel keeps every loaded area in page order with a
 * lowercased name, and shows QML only the rows whose name contains the filter text.
 * AllAreasPageController fills the model once from the situation service, drops the excluded
 * areas, and sorts by the caller's comparator and then by display name. Filter changes reach the
 * model as row removals and insertions, not a reset, and a destroyed area leaves both lists
 * through its destroyed signal. Choosing a row runs the caller's action while busy, then asks the
 * view to close.
 */
#include "all_areas_page.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QSet>
#include <algorithm>

namespace vantra {

// --- AreaChoiceModel ---

void AreaChoiceModel::setAreas(const QList<Area *> &sorted)
{
    // Old connections are cut before the entries are replaced, so an area from an earlier set no
    // longer calls forget; the whole swap sits inside one reset.
    beginResetModel();
    for (const Entry &entry : m_all) {
        if (entry.area)
            disconnect(entry.area, nullptr, this, nullptr);
    }
    m_all.clear();
    m_all.reserve(size_t(sorted.size()));
    for (Area *area : sorted) {
        // The name is lowered once here, so filtered() compares against lowerName without lowering
        // every name on each filter change.
        m_all.push_back({ area, area->displayName().toLower() });
        connect(area, &QObject::destroyed, this, &AreaChoiceModel::forget);
    }
    // Rebuilds m_shown with the current filter inside the reset, so a filter set before the areas
    // arrive still applies.
    refilter();
    endResetModel();
    emit countChanged();
}

void AreaChoiceModel::setFilter(const QString &filter)
{
    // Both sides are lowered, so matching ignores case; an unchanged lowered filter, such as "Ber"
    // after "ber", returns without touching any row.
    const QString lower = filter.toLower();
    if (lower == m_filter)
        return;
    m_filter = lower;
    // Run by run rather than a reset: a list still creating delegates for rows that a reset
    // takes away cancels them by their old row ("DelegateModel::cancel: index out range").
    const QList<Area *> wanted = filtered();
    const QSet<const Area *> keep(wanted.cbegin(), wanted.cend());
    // Walks from the end so a removal does not shift rows still to visit, and removes each run of
    // adjacent unwanted rows with one signal. For example, shown A B C D with keep A D gives one
    // removal of rows 1 to 2.
    for (qsizetype last = m_shown.size() - 1; last >= 0;) {
        if (keep.contains(m_shown[last])) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !keep.contains(m_shown[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_shown.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Both lists follow the page's order: what is left is in place, the newcomers go between.
    for (qsizetype row = 0; row < wanted.size();) {
        if (row < m_shown.size() && m_shown[row] == wanted[row]) {
            ++row;
            continue;
        }
        qsizetype last = row;
        // Once row is past the end of m_shown, every remaining wanted area is a newcomer and joins
        // the run.
        while (last + 1 < wanted.size() && (row >= m_shown.size() || wanted[last + 1] != m_shown[row]))
            ++last;
        beginInsertRows({}, int(row), int(last));
        for (qsizetype k = row; k <= last; ++k)
            m_shown.insert(k, wanted[k]);
        endInsertRows();
        row = last + 1;
    }
    emit countChanged();
}

QList<Area *> AreaChoiceModel::filtered() const
{
    QList<Area *> shown;
    for (const Entry &entry : m_all) {
        // An empty filter lists every entry; entries whose area is gone are skipped.
        if (entry.area && (m_filter.isEmpty() || entry.lowerName.contains(m_filter)))
            shown.append(entry.area);
    }
    return shown;
}

void AreaChoiceModel::refilter()
{
    // Sets m_shown without row signals, so it is only valid inside a model reset.
    m_shown = filtered();
}

void AreaChoiceModel::forget(QObject *area)
{
    // The area is being destroyed (its guards are already cleared): compare addresses only.
    std::erase_if(m_all, [](const Entry &entry) { return entry.area.isNull(); });
    // Stops at the first matching row and emits countChanged only when a row was actually removed.
    for (qsizetype row = 0; row < m_shown.size(); ++row) {
        if (static_cast<QObject *>(m_shown[row]) == area) {
            beginRemoveRows({}, int(row), int(row));
            m_shown.removeAt(row);
            endRemoveRows();
            emit countChanged();
            return;
        }
    }
}

int AreaChoiceModel::rowStartingWith(const QString &prefix, int from) const
{
    const auto rows = int(m_shown.size());
    if (prefix.isEmpty() || rows == 0)
        return -1;
    for (int i = 0; i < rows; ++i) {
        // A negative from counts as 0, and the search wraps modulo the row count. With 5 rows,
        // from 3 tries rows 3, 4, 0, 1, 2, and from 7 starts at row 2.
        const int row = (qMax(0, from) + i) % rows;
        if (m_shown[row]->displayName().startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

QStringList AreaChoiceModel::displayNames() const
{
    QStringList names;
    for (const Area *area : m_shown)
        names << area->displayName();
    return names;
}

QObject *AreaChoiceModel::areaAt(int row) const
{
    // An out-of-range row gives null rather than asserting.
    if (row < 0 || row >= m_shown.size())
        return nullptr;
    // The service owns its areas; QML must never collect one.
    QJSEngine::setObjectOwnership(m_shown[row], QJSEngine::CppOwnership);
    return m_shown[row];
}

bool AreaChoiceModel::lists(const Area *area) const
{
    return m_shown.contains(area);
}

int AreaChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant AreaChoiceModel::data(const QModelIndex &index, int role) const
{
    // Indexes with a parent or outside the shown rows yield an empty variant.
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_shown.size())
        return {};
    Area *area = m_shown[index.row()];
    switch (role) {
    case AreaRole:
        QJSEngine::setObjectOwnership(area, QJSEngine::CppOwnership);
        return QVariant::fromValue(static_cast<QObject *>(area));
    case CanonicalNameRole:
        return area->canonicalName();
    // Qt::DisplayRole and DisplayNameRole share the display name; only the latter is named for
    // QML.
    case Qt::DisplayRole:
    case DisplayNameRole:
        return area->displayName();
    default:
        return {};
    }
}

QHash<int, QByteArray> AreaChoiceModel::roleNames() const
{
    return { { AreaRole, "area" }, { CanonicalNameRole, "canonicalName" },
        { DisplayNameRole, "displayName" } };
}

// --- AllAreasPageController ---

AllAreasPageController::AllAreasPageController(QObject *parent)
    : QObject(parent)
{
}

QString AllAreasPageController::filterHint()
{
    return QCoreApplication::translate("AllAreasPage", "Filter areas...");
}

SituationService *AllAreasPageController::service() const
{
    // A service handed in by the opening page wins; otherwise instanceIfReady is asked, and it may
    // give null.
    return m_service ? m_service.data() : SituationService::instanceIfReady();
}

void AllAreasPageController::setExcludedAreas(const QList<Area *> &areas)
{
    // Kept as guarded pointers, so an excluded area destroyed later compares as null and excludes
    // nothing.
    m_excluded.clear();
    for (Area *area : areas)
        m_excluded.append(area);
}

void AllAreasPageController::setTitle(const QString &title)
{
    // This setter and the three that follow emit the single shared changed signal, and only on a
    // real change.
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void AllAreasPageController::setFilterText(const QString &text)
{
    if (m_filterText == text)
        return;
    m_filterText = text;
    // The raw text goes to the model, which does its own lowering.
    m_areas.setFilter(text);
    emit changed();
}

void AllAreasPageController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit changed();
}

void AllAreasPageController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void AllAreasPageController::sortAreas(QList<Area *> &areas, const Comparator &comparator)
{
    // The stable sort keeps the service's order for full ties. A nonzero comparator result
    // decides; zero or an empty comparator falls through to the operator< comparison of the
    // display names.
    std::stable_sort(areas.begin(), areas.end(), [&comparator](const Area *a, const Area *b) {
        if (comparator) {
            if (const int first = comparator(a, b))
                return first < 0;
        }
        return a->displayName() < b->displayName();
    });
}

void AllAreasPageController::load()
{
    // Once per page: areas that a later refresh brings are not listed.
    if (m_loaded)
        return;
    SituationService *situation = service();
    if (!situation)
        return;
    // Set only after a service is found, so a load() attempted too early can be retried.
    m_loaded = true;
    QList<Area *> areas = situation->getAreas();
    // Excluded areas are matched as objects, not by name.
    areas.removeIf([this](Area *area) {
        return std::any_of(m_excluded.cbegin(), m_excluded.cend(),
            [area](const QPointer<Area> &excluded) { return excluded == area; });
    });
    sortAreas(areas, m_comparator);
    m_areas.setAreas(areas);
}

void AllAreasPageController::select(QObject *area)
{
    auto *record = qobject_cast<Area *>(area);
    if (!record || !m_onSelect)
        return;
    // The task is started and not awaited; select returns at once.
    detach(selectTask(record), QStringLiteral("Choosing an area"));
}

QCoro::Task<void> AllAreasPageController::selectTask(Area *area)
{
    // Repeats the checks because selectTask is public, and refuses a second choice while one is
    // still running.
    if (!m_onSelect || !area || m_busy)
        co_return;
    // Both pointers are guarded because the controller or the area can be destroyed while the
    // action is awaited.
    QPointer<AllAreasPageController> self(this);
    QPointer<Area> guard(area);
    setBusy(true);
    try {
        co_await m_onSelect(area);
    } catch (...) {
        // The page stays open; the user may choose again.
        logger().e(QStringLiteral("Choosing an area failed"), describeException(std::current_exception()));
        if (self)
            setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    // Closes only if the page is still shown, the area still exists and it is still listed; an
    // area filtered out meanwhile keeps the page open.
    if (m_shown && guard && m_areas.lists(guard))
        emit closeRequested();
}

} // namespace vantra
