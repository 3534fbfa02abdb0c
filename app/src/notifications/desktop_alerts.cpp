/*
 * Turns followed areas' index values into traffic-light statuses and decides which changes of
 * status become desktop notifications. alertStatusOf places an area's value against its
 * thresholds, DesktopAlertRules keeps each area's last status between looks and asks raises
 * whether a change is told, and FollowedSummary counts the kept statuses. DesktopAlerts ties these
 * to the services: start connects check to the situation and account change signals, check
 * collects the home area and the alert-settings areas, updates the rules and sends one
 * notification per raised area. A click on a notification comes back through show, which raises
 * the window and selects the area, while stop drops the connections and the rules' memory so the
 * next session starts from a fresh baseline.
 */
#include "desktop_alerts.h"

#include "desktop_notifier.h"
#include "pages/notification_configuration/notification_configuration_page.h"
#include "platform/platform_plugins.h"
#include "src/account/account_service.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QGuiApplication>
#include <QWindow>

namespace vantra {

AlertStatus alertStatusOf(const SituationData &data)
{
    const std::optional<double> value = data.statusValue();
    if (!value)
        return AlertStatus::unknown;
    // Both thresholds are inclusive: with red at 50 and yellow at 35, a value of 50 is red, 35 is
    // yellow and 34.9 green.
    if (*value >= data.thresholdRed())
        return AlertStatus::red;
    if (*value >= data.thresholdYellow())
        return AlertStatus::yellow;
    return AlertStatus::green;
}

bool DesktopAlertRules::raises(int level, bool allClears, AlertStatus before, AlertStatus after)
{
    // A status that did not change, or a side without an index, is never told.
    if (before == after || before == AlertStatus::unknown || after == AlertStatus::unknown)
        return false;
    switch (after) {
    case AlertStatus::red:
        // Levels 1 and 2 both want red, whatever the status was before.
        return level >= 1;
    case AlertStatus::yellow:
        // Up from green is an alert of level 2, down from red an all-clear.
        return before == AlertStatus::green ? level == 2 : level >= 1 && allClears;
    case AlertStatus::green:
        // Green is always an all-clear: from red it counts at level 1 or 2, from yellow only at
        // level 2, since level 1 never told the yellow.
        return allClears && (before == AlertStatus::red ? level >= 1 : level == 2);
    case AlertStatus::unknown:
        break;
    }
    return false;
}

QStringList DesktopAlertRules::update(const QList<Followed> &followed)
{
    QStringList raised;
    QHash<QString, AlertStatus> seen;
    for (const Followed &area : followed) {
        const auto last = m_last.constFind(area.canonicalName);
        const AlertStatus before = last == m_last.cend() ? AlertStatus::unknown : *last;
        // Across a gap the area keeps its previous status, so red, unknown, red yields no second
        // alert.
        const AlertStatus now = area.status == AlertStatus::unknown ? before : area.status;
        // An area missing from m_last is a first sight and is only recorded.
        if (last != m_last.cend() && raises(area.level, area.allClears, before, now))
            raised << area.canonicalName;
        seen.insert(area.canonicalName, now);
    }
    // Areas no longer followed are forgotten: following one again starts afresh.
    m_last = std::move(seen);
    return raised;
}

FollowedSummary FollowedSummary::of(const QHash<QString, AlertStatus> &statuses)
{
    FollowedSummary summary;
    for (AlertStatus status : statuses) {
        switch (status) {
        case AlertStatus::red:
            ++summary.red;
            break;
        case AlertStatus::yellow:
            ++summary.yellow;
            break;
        case AlertStatus::green:
            ++summary.green;
            break;
        case AlertStatus::unknown:
            ++summary.unknown;
            break;
        }
        // The enum order unknown < green < yellow < red makes max the worst; unknown stays worst
        // only when every status is unknown or there are none.
        summary.worst = std::max(summary.worst, status);
    }
    return summary;
}

void raiseMainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // The first top-level window that is visible or minimised is taken; showNormal restores a
        // minimised one before it is raised and activated.
        if (window->isVisible() || window->windowState() == Qt::WindowMinimized) {
            window->showNormal();
            window->raise();
            window->requestActivate();
            break;
        }
    }
}

DesktopAlerts::DesktopAlerts(DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier ? notifier : new FreedesktopNotifier)
{
    // Reparenting makes the notifier, given or default, die with this object.
    m_notifier->setParent(this);
    connect(m_notifier, &DesktopNotifier::showRequested, this, &DesktopAlerts::show);
}

DesktopAlerts *DesktopAlerts::instance()
{
    // The QPointer turns null if the instance is deleted, so a later call builds a new one under
    // the application object.
    static QPointer<DesktopAlerts> alerts;
    if (!alerts) {
        DesktopNotifier *notifier = nullptr;
#ifdef Q_OS_WIN
        // Windows has no notification service on a bus: the tray icon's messages stand in.
        if (platform::StatusTray *tray = platform::PlatformPlugins::instance().statusTray())
            notifier = new TrayMessageNotifier(tray);
#endif
        alerts = new DesktopAlerts(notifier, QCoreApplication::instance());
    }
    return alerts;
}

void DesktopAlerts::start(SituationService *situation, AccountService *account, SystemService *system)
{
    // Stopping first keeps a second start from connecting twice and clears the rules, so the first
    // look of the new session only sets the baseline.
    stop();
    m_situation = situation;
    m_account = account;
    m_system = system;
    m_watching << connect(situation, &SituationService::changed, this, &DesktopAlerts::check);
    // A change of the alert list or of its levels is a new baseline for those areas only.
    m_watching << connect(account, &AccountService::changed, this, &DesktopAlerts::check);
}

void DesktopAlerts::stop()
{
    const bool wasRunning = isRunning();
    for (const QMetaObject::Connection &c : std::as_const(m_watching))
        disconnect(c);
    m_watching.clear();
    m_situation = nullptr;
    m_account = nullptr;
    m_system = nullptr;
    m_rules.reset();
    if (wasRunning)
        emit summaryChanged();
}

void DesktopAlerts::check()
{
    SituationService *situation = m_situation;
    // Both services are guarded pointers; without either, or without settings, a look does nothing
    // and emits no summaryChanged.
    const AccountSettings *settings = m_account ? m_account->accountSettings() : nullptr;
    if (!situation || !settings)
        return;
    QList<DesktopAlertRules::Followed> followed;
    auto follow = [&](const QString &name, const AreaNotificationSettings &block) {
        const Area *area = situation->getAreaByCN(name);
        followed.append({ name, AlertLevels::level(block), AlertLevels::allClears(block),
            area ? alertStatusOf(*area) : AlertStatus::unknown });
    };
    // The home area is followed with its own block first; the loop then skips a block naming the
    // home area so it is not followed twice.
    if (settings->strHome && settings->homeAreaNotificationSettings)
        follow(*settings->strHome, *settings->homeAreaNotificationSettings);
    for (const AreaNotificationSettingsPtr &block : settings->getAllAreaNotificationSettings())
        if (block && block->strAreaCN && *block->strAreaCN != settings->strHome)
            follow(*block->strAreaCN, *block);
    const QStringList raised = m_rules.update(followed);
    // Emitted before the notification switch is read, so the summary stays current even with
    // notifications off.
    emit summaryChanged();
    // Without a system service, notifications count as switched on.
    if (raised.isEmpty() || (m_system && !m_system->desktopNotifications()))
        return;
    for (const QString &name : raised) {
        const Area *area = situation->getAreaByCN(name);
        if (area)
            m_notifier->notify(
                area->displayName() + QStringLiteral(": ") + area->getStatusLabel(true), QString(), name);
    }
}

void DesktopAlerts::show(const QString &canonicalName)
{
    // Requests that arrive after stop, or for an area the service no longer knows, are ignored.
    Area *area = m_situation ? m_situation->getAreaByCN(canonicalName) : nullptr;
    if (!area)
        return;
    raiseMainWindow();
    m_situation->selectArea(area);
}

} // namespace vantra
