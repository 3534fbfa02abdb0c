/*
 * Turns the situation service's selection and factor stack, plus the system service's breadcrumb
 * preference and connection state, into one State snapshot that the view binds to. evaluate
 * rebuilds that snapshot from scratch on every service change and emits changed only when it
 * differs from the previous one. The services are connected on the first evaluate that finds a
 * situation service, and setServices swaps them and rebuilds the signal model. Navigation calls
 * run as detached coroutine tasks that only change the service; the service's change signals then
 * lead back into evaluate. SortedFactorModel owns a FactorListModel and shows it sorted; evaluate
 * hands it the record whose child factors the cards show.
 */
#include "situation_view_controller.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/widgets/connection_status.h"
#include "signal_presentation.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_models.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace vantra {

// --- SortedFactorModel ---

SortedFactorModel::SortedFactorModel(QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_factors(new FactorListModel(this))
{
    // The source must be set before sort(0): sorting on column 0 is what turns ordering on.
    // Dynamic sorting re-sorts when a display name in the source changes.
    setSourceModel(m_factors);
    setSortRole(FactorListModel::DisplayNameRole);
    setDynamicSortFilter(true);
    sort(0);
}

void SortedFactorModel::setRecord(SituationData *record)
{
    m_factors->setRecord(record);
}

SituationData *SortedFactorModel::record() const
{
    return m_factors->record();
}

Factor *SortedFactorModel::factorAt(int row) const
{
    // An out-of-range row gives an invalid index, so the data is empty and the cast yields
    // nullptr.
    return qvariant_cast<Factor *>(data(index(row, 0), FactorListModel::FactorRole));
}

QStringList SortedFactorModel::displayNames() const
{
    QStringList names;
    for (int row = 0; row < rowCount(); ++row)
        names << data(index(row, 0), FactorListModel::DisplayNameRole).toString();
    return names;
}

// QString's operator< compares UTF-16 code units, so "Zeta" sorts before "alpha" (0x5A < 0x61),
// and "Air" sorts before "Airport".
bool SortedFactorModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Code unit by code unit, no collation.
    return left.data(FactorListModel::DisplayNameRole).toString()
        < right.data(FactorListModel::DisplayNameRole).toString();
}

// --- SituationViewController ---

bool SituationViewController::State::operator==(const State &other) const
{
    // Every field takes part. A field added to State but not compared here would change without
    // changed being emitted. subject compares by pointer identity.
    return hasArea == other.hasArea && showNoData == other.showNoData && isLoading == other.isLoading
        && breadcrumbsVisible == other.breadcrumbsVisible && breadcrumbs == other.breadcrumbs
        && subject == other.subject && upEnabled == other.upEnabled && bodyKind == other.bodyKind
        && listIdentity == other.listIdentity && factorClass == other.factorClass
        && tableStartIndex == other.tableStartIndex && offline == other.offline
        && offlineText == other.offlineText && noCurrentWarnings == other.noCurrentWarnings;
}

// The signal model starts on the process-wide situation service; setServices replaces it with one
// bound to the given service.
SituationViewController::SituationViewController(QObject *parent)
    : QObject(parent)
    , m_factorModel(new SortedFactorModel(this))
    , m_signalModel(new SignalPresentationModel(SituationService::getInstance(), this))
{
}

SituationViewController::~SituationViewController() = default;

void SituationViewController::setServices(SituationService *situation, SystemService *system)
{
    // Disconnecting goes through the current getters, so it has to happen before m_situation and
    // m_system are overwritten.
    if (m_connected) {
        if (SituationService *old = situationService())
            disconnect(old, nullptr, this, nullptr);
        if (SystemService *old = systemService())
            disconnect(old, nullptr, this, nullptr);
    }
    m_situation = situation;
    m_system = system;
    m_servicesGiven = true;
    // Cleared so that the evaluate below connects the new services.
    m_connected = false;
    // The signal model keeps the service it was constructed with, so a new service needs a new
    // model.
    delete m_signalModel;
    m_signalModel = new SignalPresentationModel(situation, this);
    evaluate();
}

SituationService *SituationViewController::situationService() const
{
    // Once services are given, a null or destroyed one stays null and does not fall back to the
    // process-wide instance.
    return m_servicesGiven ? m_situation.data() : SituationService::getInstance();
}

SystemService *SituationViewController::systemService() const
{
    return m_servicesGiven ? m_system.data() : SystemService::instanceIfReady();
}

void SituationViewController::connectServices()
{
    // Connects at most once per set of services. Without a situation service the controller stays
    // unconnected, and a later evaluate tries again.
    if (m_connected)
        return;
    SituationService *situation = situationService();
    if (!situation)
        return;
    m_connected = true;
    connect(situation, &SituationService::changed, this, &SituationViewController::evaluate);
    connect(situation, &SituationService::signalsChanged, this, &SituationViewController::evaluate);
    if (SystemService *system = systemService())
        connect(system, &SystemService::changed, this, &SituationViewController::evaluate);
}

QString SituationViewController::noDataText()
{
    return QCoreApplication::translate("SituationView", "No data available");
}

QString SituationViewController::offlineBannerText(std::optional<qint64> lastDataMs, qint64 nowMs)
{
    if (!lastDataMs)
        return connectionLostText();
    const QLocale locale;
    // Both instants go to local time, so "same day" means the same local calendar date. With data
    // at 14:32 and now at 18:00 on the same day, the text shows only the short time. With data
    // from yesterday, it shows the short date and time.
    const QDateTime data = QDateTime::fromMSecsSinceEpoch(*lastDataMs).toLocalTime();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    const QString when = data.date() == now.date() ? locale.toString(data.time(), QLocale::ShortFormat)
                                                   : locale.toString(data, QLocale::ShortFormat);
    return QCoreApplication::translate("SituationView", "Offline — data from %1").arg(when);
}

void SituationViewController::setWidth(double width)
{
    // The range check compares the old and new collapse state, so evaluate runs only when the
    // width crosses 896. Going from 900 to 880 re-evaluates; going from 880 to 700 does not.
    if (qFuzzyCompare(m_width, width))
        return;
    const bool collapsible = canCollapseBreadcrumbs();
    m_width = width;
    if (collapsible != canCollapseBreadcrumbs())
        evaluate();
}

QStringList SituationViewController::breadcrumbTexts() const
{
    QStringList texts;
    for (const QVariant &crumb : m_state.breadcrumbs)
        texts << crumb.toMap().value(QStringLiteral("text")).toString();
    return texts;
}

void SituationViewController::evaluate()
{
    connectServices();
    SituationService *situation = situationService();
    // Without a situation service, the default State is compared: nothing shown,
    // BodyKind::Nothing.
    State state;
    if (situation) {
        const SystemService *system = systemService();
        // With no system service, the preference counts as hidden.
        const bool preference = system && system->showBreadcrumbs();
        Area *area = situation->getSelectedArea();
        Factor *factor = situation->getSelectedFactor();
        state.isLoading = situation->isLoading();
        state.offline = system && system->connectionLost();
        if (state.offline)
            state.offlineText = offlineBannerText(situation->lastDataMs(), SituationClock::current().nowMs());
        state.hasArea = area != nullptr;
        state.showNoData = !area && !state.isLoading;
        // On wide views the breadcrumbs are always there.
        state.breadcrumbsVisible = area && !(canCollapseBreadcrumbs() && !preference);
        if (area) {
            const QList<SituationData *> ancestors = situation->getSelectedFactorAncestors();
            // With no factor ancestors, a single crumb names the area; it can't be pressed and has
            // no arrow.
            if (ancestors.isEmpty()) {
                state.breadcrumbs << QVariantMap { { QStringLiteral("text"), area->displayName() },
                    { QStringLiteral("enabled"), false }, { QStringLiteral("arrow"), false } };
            } else {
                for (const SituationData *ancestor : ancestors)
                    state.breadcrumbs << QVariantMap { { QStringLiteral("text"), ancestor->displayName() },
                        { QStringLiteral("enabled"), true }, { QStringLiteral("arrow"), true } };
            }
            state.subject = factor ? static_cast<SituationData *>(factor) : area;
            state.upEnabled = factor != nullptr;
        }

        // Set only when the body shows factor cards; otherwise the factor model keeps its previous
        // record.
        SituationData *cardsOf = nullptr;
        if (area && !factor) {
            state.bodyKind = BodyKind::FactorCards;
            state.listIdentity = area->canonicalName();
            cardsOf = area;
        } else if (area && factor) {
            const FactorClass factorClass = factor->factorClass();
            // Every class except factorGroup counts as a leaf, which has signals rather than child
            // factors.
            const bool leaf = factorClass != FactorClass::factorGroup;
            state.factorClass = FactorClasses::name(factorClass);
            if (const std::optional<QString> &signalId = situation->selectedSignalID()) {
                const FactorSignalDataList signalList
                    = situation->getFactorSignalData(factor->canonicalName());
                qsizetype found = -1;
                // Finds the first signal with the selected ID. If that ID sits at index 2, the
                // table opens on page 2.
                for (qsizetype i = 0; i < signalList.size() && found < 0; ++i) {
                    if (signalList[i]->signalId == *signalId)
                        found = i;
                }
                if (found >= 0 && leaf) {
                    state.bodyKind = BodyKind::SignalTable;
                    state.tableStartIndex = int(found);
                    state.listIdentity = factor->canonicalName();
                } else {
                    // A signal that is gone (or never had a table): back to the cards, silently.
                    situation->setSelectedSignalID(nullptr, false);
                }
            }
            // Still Nothing here means no table was chosen, including when the selection was just
            // cleared.
            if (state.bodyKind == BodyKind::Nothing) {
                if (!leaf) {
                    state.bodyKind = BodyKind::FactorCards;
                    state.listIdentity = area->canonicalName();
                    // The cards show the group's children, while listIdentity stays the area's
                    // name.
                    cardsOf = factor;
                } else {
                    state.bodyKind = BodyKind::SignalCards;
                    state.listIdentity = factor->canonicalName();
                    // An event factor without events is the calm case, not a blank pane.
                    state.noCurrentWarnings = factorClass == FactorClass::event
                        && situation->getFactorSignalData(factor->canonicalName()).isEmpty();
                }
            }
            // The signal model follows every leaf factor, whether it shows cards or a table.
            if (leaf)
                m_signalModel->setFactor(factor->canonicalName(), factorClass);
        }
        if (cardsOf)
            m_factorModel->setRecord(cardsOf);
    }
    // An unchanged snapshot emits nothing, so repeated service signals cause no redraw.
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

void SituationViewController::moveUpInHierarchy()
{
    detach(moveUpInHierarchyTask(), QStringLiteral("Moving up in the factor hierarchy"));
}

QCoro::Task<void> SituationViewController::moveUpInHierarchyTask()
{
    SituationService *situation = situationService();
    if (!situation)
        co_return;
    // Clearing the signal with notification returns the body to the signal cards; only without a
    // selected signal does a factor leave the stack.
    if (situation->selectedSignalID())
        situation->setSelectedSignalID(nullptr, true);
    else
        co_await situation->removeLastFactorFromStack();
}

void SituationViewController::pressBreadcrumb(int index)
{
    detach(pressBreadcrumbTask(index), QStringLiteral("Following a breadcrumb"));
}

QCoro::Task<void> SituationViewController::pressBreadcrumbTask(int index)
{
    SituationService *situation = situationService();
    if (!situation)
        co_return;
    // With 3 ancestors, index 0 removes 3 factors and index 2 removes 1. An index equal to the
    // count is rejected.
    const qsizetype count = situation->getSelectedFactorAncestors().size();
    if (index < 0 || index >= count)
        co_return;
    // Cleared without notification, because removing factors from the stack follows.
    situation->setSelectedSignalID(nullptr, false);
    co_await situation->removeFactorsFromStack(int(count - index));
}

void SituationViewController::headerDragged(double delta)
{
    // On wide views the breadcrumbs always show, so the drag is ignored there. A downward drag
    // shows them and an upward drag folds them.
    if (!canCollapseBreadcrumbs() || delta == 0)
        return;
    if (SystemService *system = systemService())
        system->setShowBreadcrumbs(delta > 0);
}

void SituationViewController::openFactor(QObject *factor)
{
    // Objects that are not a Factor are ignored.
    if (auto *record = qobject_cast<Factor *>(factor))
        detach(openFactorTask(record), QStringLiteral("Opening a factor"));
}

QCoro::Task<void> SituationViewController::openFactorTask(Factor *factor)
{
    SituationService *situation = situationService();
    // While one open is pending, m_busy drops further taps.
    if (!situation || !factor || m_busy)
        co_return;
    // The controller can be destroyed during the co_await; self tells whether it still exists.
    QPointer<SituationViewController> self(this);
    setBusyState(true);
    // Every exception is caught, so the busy flag is always reset after a failure too.
    try {
        co_await situation->addFactorToStack(factor);
    } catch (...) {
        // The barrier never outlives the call; the service has reported what there is to report.
        logger().w(QStringLiteral("Opening a factor failed"), describeException(std::current_exception()));
    }
    // A view that has left the screen is not touched.
    if (self)
        setBusyState(false);
}

void SituationViewController::openSignal(int row)
{
    SituationService *situation = situationService();
    // A null signal, or a missing service, leaves the selection unchanged.
    const FactorSignalDataPtr signal = m_signalModel->signalAt(row);
    if (situation && signal)
        situation->setSelectedSignalID(signal.get(), true);
}

void SituationViewController::setBusyState(bool busy)
{
    // Emits only on a real change of the flag.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

} // namespace vantra
