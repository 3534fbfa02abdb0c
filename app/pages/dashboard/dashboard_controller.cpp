/*
 * Drives the dashboard. DashboardController reads the situation service (the one handed in, or
 * else the process-wide instance) and composes the side panel's area list. It also picks the home
 * card and the second card, and reevaluates on every changed signal of the service after the first
 * evaluate. DashboardAreaListModel applies each composed list as removals, moves and insertions,
 * so cards of remaining areas persist, and it tracks each row's favourite flag. The controller
 * builds the area choice page controller with its title, ranking and a selection action that
 * leaves the map still, and handles favourite toggling and row glyphs.
 */
#include "dashboard_controller.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/widgets/status_indicators.h"
#include "pages/all_areas/all_areas_page.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <algorithm>
#include <cmath>

namespace vantra {

namespace {

// The guarded pointers are held by value in the coroutine frame; if the service or the area is
// gone, nothing is selected.
QCoro::Task<void> selectWithoutFocus(QPointer<SituationService> service, QPointer<Area> area)
{
    if (service && area)
        co_await service->setSelectedArea(area);
}

} // namespace

// --- DashboardAreaListModel ---

void DashboardAreaListModel::update(const QList<Area *> &entries)
{
    // Rows that leave the list.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        // Walks backwards so removals do not shift rows still to be checked; rows whose area was
        // destroyed or left the composition go first.
        if (!m_rows[row].area || !entries.contains(m_rows[row].area.data())) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // Then every position in order: keep, move up or insert.
    for (qsizetype position = 0; position < entries.size(); ++position) {
        Area *area = entries[position];
        if (position < m_rows.size() && m_rows[position].area == area)
            continue;
        qsizetype from = -1;
        // Only rows after position are searched, because rows before it are already final.
        for (qsizetype row = position + 1; row < m_rows.size() && from < 0; ++row) {
            if (m_rows[row].area == area)
                from = row;
        }
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, int(position));
            m_rows.move(from, position);
            endMoveRows();
        } else {
            beginInsertRows({}, int(position), int(position));
            m_rows.insert(position, { area, area->isFavorite() });
            // UniqueConnection prevents an area that leaves and comes back from gaining a second
            // connection to forget.
            connect(area, &QObject::destroyed, this, &DashboardAreaListModel::forget, Qt::UniqueConnection);
            endInsertRows();
        }
    }
    // The card's glyph follows the favourite flag.
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // The flag is cached per row so a change can be detected and reported as a dataChanged of
        // IsFavoriteRole alone.
        const bool favorite = m_rows[row].area && m_rows[row].area->isFavorite();
        if (favorite != m_rows[row].favorite) {
            m_rows[row].favorite = favorite;
            emit dataChanged(index(int(row)), index(int(row)), { IsFavoriteRole });
        }
    }
}

void DashboardAreaListModel::forget()
{
    // Removes every row whose guard was cleared, since forget takes no argument saying which area
    // died.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (m_rows[row].area.isNull()) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
}

QList<Area *> DashboardAreaListModel::entries() const
{
    QList<Area *> areas;
    for (const Row &row : m_rows)
        areas << row.area.data();
    return areas;
}

int DashboardAreaListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DashboardAreaListModel::data(const QModelIndex &index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    // A row whose area is already destroyed answers no role.
    if (!row.area)
        return {};
    switch (role) {
    case AreaRole:
        // The service owns its areas; QML must never collect one.
        QJSEngine::setObjectOwnership(row.area.data(), QJSEngine::CppOwnership);
        return QVariant::fromValue(static_cast<QObject *>(row.area.data()));
    case CanonicalNameRole:
        return row.area->canonicalName();
    case IsFavoriteRole:
        return row.favorite;
    default:
        return {};
    }
}

QHash<int, QByteArray> DashboardAreaListModel::roleNames() const
{
    return { { AreaRole, "area" }, { CanonicalNameRole, "canonicalName" }, { IsFavoriteRole, "isFavorite" } };
}

// --- DashboardController ---

bool DashboardController::isWideLayout(double width)
{
    // The width starts as NaN and NaN >= x is false, so the explicit check makes an unreported
    // width wide.
    return std::isnan(width) || width >= wideFromWidth;
}

int DashboardController::areaChoiceComparator(const Area *a, const Area *b)
{
    // Home ranks 0 (even when also a favourite), favourites 1, the rest 2. Home against a plain
    // area gives 0 - 2 = -2, so home comes first; two favourites give 0, and the names decide.
    auto rank = [](const Area *area) { return area->isHome() ? 0 : area->isFavorite() ? 1 : 2; };
    return rank(a) - rank(b);
}

QList<Area *> DashboardController::composeAreaList(const SituationService &service)
{
    QList<Area *> favorites = service.getFavorites();
    std::stable_sort(favorites.begin(), favorites.end(),
        [](const Area *a, const Area *b) { return a->displayName() < b->displayName(); });
    QList<Area *> entries;
    Area *selected = service.getSelectedArea();
    // A selected favourite is already among the favourites, so it is added only when it is not
    // one, avoiding a duplicate.
    if (selected && !selected->isFavorite())
        entries << selected;
    entries << favorites;
    // The home card above shows the home area already.
    if (Area *home = service.getHomeArea())
        entries.removeAll(home);
    return entries;
}

DashboardController::DashboardController(QObject *parent)
    : QObject(parent)
{
}

void DashboardController::setService(SituationService *service)
{
    // The old service is disconnected only if evaluate had connected to it; resetting m_connected
    // lets evaluate connect to the new one.
    if (m_connected && this->service())
        disconnect(this->service(), nullptr, this, nullptr);
    m_service = service;
    m_serviceGiven = true;
    m_connected = false;
    evaluate();
}

SituationService *DashboardController::service() const
{
    // Once setService was called, even a null service is used and the process-wide instance is no
    // longer consulted.
    return m_serviceGiven ? m_service.data() : SituationService::getInstance();
}

QString DashboardController::homeGlyph()
{
    return Glyphs::text(Glyphs::home);
}

QString DashboardController::locationGlyph()
{
    return Glyphs::text(Glyphs::locationPin);
}

QString DashboardController::areaChoiceTitle()
{
    return QCoreApplication::translate("DashboardPage", "Select area");
}

void DashboardController::setSelectedView(int view)
{
    if (m_selectedView == view)
        return;
    m_selectedView = view;
    emit changed();
}

void DashboardController::setWidth(double width)
{
    // Emits only when the layout flips. 500 to 550 stays narrow and is silent; 550 to 600 crosses
    // wideFromWidth and emits.
    if (m_width == width)
        return;
    const bool wasWide = wide();
    m_width = width;
    if (wasWide != wide())
        emit changed();
}

QObject *DashboardController::homeArea() const
{
    return m_homeArea.data();
}

QObject *DashboardController::secondCardArea() const
{
    return m_secondCardArea.data();
}

void DashboardController::evaluate()
{
    SituationService *situation = service();
    if (!situation)
        return;
    // Connects lazily on the first evaluate that finds a service; the connection then keeps the
    // controller in step.
    if (!m_connected) {
        m_connected = true;
        connect(situation, &SituationService::changed, this, &DashboardController::evaluate);
    }
    m_areaList.update(composeAreaList(*situation));

    Area *home = situation->getHomeArea();
    Area *selected = situation->getSelectedArea();
    SecondCard second = SecondCard::SelectedArea;
    Area *secondArea = selected;
    // The second card shows the selected area unless there is none or it has the home area's
    // canonical name; then it shows the previous area, or the choice prompt when there is none.
    if (!selected || (home && selected->canonicalName() == home->canonicalName())) {
        secondArea = situation->getPreviousArea();
        second = secondArea ? SecondCard::PreviousArea : SecondCard::SelectArea;
    }
    // changed is emitted only when the home area, the kind of second card or its area differs.
    if (home == m_homeArea && second == m_secondCard && secondArea == m_secondCardArea)
        return;
    m_homeArea = home;
    m_secondCard = second;
    m_secondCardArea = secondArea;
    emit changed();
}

void DashboardController::tapArea(QObject *area)
{
    auto *record = qobject_cast<Area *>(area);
    // Unlike the area choice page, a tap also focuses the map on the area.
    if (SituationService *situation = service(); situation && record)
        situation->setAndFocusSelectedArea(record);
}

void DashboardController::refresh()
{
    // Without a service the request is silently ignored.
    if (SituationService *situation = service())
        detach(situation->refresh(), QStringLiteral("Refreshing the situation"));
}

AllAreasPageController *DashboardController::createAreaChoice(QObject *owner)
{
    auto *choice = new AllAreasPageController(owner);
    // Lives as long as its page, whatever QML's collector thinks of it.
    QJSEngine::setObjectOwnership(choice, QJSEngine::CppOwnership);
    SituationService *situation = service();
    // A null service here makes the page controller fall back to its own lookup of the ready
    // instance.
    choice->setService(situation);
    choice->setTitle(areaChoiceTitle());
    // Without the focus request: the map stays where it is.
    choice->setOnSelect([situation = QPointer<SituationService>(situation)](
                            Area *area) { return selectWithoutFocus(situation, area); });
    choice->setComparator(&DashboardController::areaChoiceComparator);
    // Loaded immediately so the list is filled when the page opens; without a service the load
    // waits for a later call.
    choice->load();
    return choice;
}

void DashboardController::toggleFavorite(QObject *area)
{
    auto *record = qobject_cast<Area *>(area);
    SituationService *situation = service();
    if (!record || !situation)
        return;
    // The home area can be a favourite too; its icon stays the home glyph.
    if (record->isFavorite())
        situation->removeFavorite(record->canonicalName());
    else
        situation->addFavorite(record->canonicalName());
}

QString DashboardController::trailingGlyph(bool isHome, bool isFavorite) const
{
    // The home glyph wins over the favourite star, matching the comparator's ranking.
    return Glyphs::text(isHome ? Glyphs::home : isFavorite ? Glyphs::star : Glyphs::starBorder);
}

QColor DashboardController::trailingColor(bool isHome, bool isFavorite) const
{
    // Amber for home and favourites, blue-grey otherwise.
    return isHome || isFavorite ? QColor::fromRgba(0xFFFFC107) : QColor::fromRgba(0xFF607D8B);
}

} // namespace vantra
