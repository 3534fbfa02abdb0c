#pragma once

#include "app_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace vantra {

class AccountService;
class DesktopNotifier;
class SituationData;
class SituationService;
class SystemService;

// A followed area's status as alerts see it; unknown when the area has no index.
enum class AlertStatus { unknown, green, yellow, red };

APP_EXPORT AlertStatus alertStatusOf(const SituationData &data);

// Which status changes of followed areas become a desktop alert: the user's alert level of the
// area (0 off, 1 red only, 2 yellow and red) and whether all-clears are wanted, exactly as the
// alert settings write them for the service's own messages.
class APP_EXPORT DesktopAlertRules {
public:
    struct Followed {
        QString canonicalName;
        int level = 0;
        bool allClears = false;
        AlertStatus status = AlertStatus::unknown;
    };

    static bool raises(int level, bool allClears, AlertStatus before, AlertStatus after);

    // The followed areas after a refresh; answers the names whose change is to be told. The first
    // sight of an area (first load, newly followed) only records it; an area without an index keeps
    // its last known status, so a gap in the data never tells the same change twice.
    QStringList update(const QList<Followed> &followed);

    // Signed out: nothing seen so far counts.
    void reset() { m_last.clear(); }

    // The last known status of each followed area.
    const QHash<QString, AlertStatus> &statuses() const { return m_last; }

private:
    QHash<QString, AlertStatus> m_last;
};

// How the followed areas stand: the worst known status and how many have each.
struct APP_EXPORT FollowedSummary {
    AlertStatus worst = AlertStatus::unknown;
    int red = 0;
    int yellow = 0;
    int green = 0;
    int unknown = 0;

    static FollowedSummary of(const QHash<QString, AlertStatus> &statuses);
    bool operator==(const FollowedSummary &) const = default;
};

// Raises the program's window, also from minimised.
APP_EXPORT void raiseMainWindow();

// Watches the followed areas (the home area and the areas of the alert settings) while a session
// runs and tells their changes as desktop notifications, when the user has them switched on.
// "Show" raises the window and selects the area.
class APP_EXPORT DesktopAlerts : public QObject {
    Q_OBJECT

public:
    // Takes over the notifier; the freedesktop one when none is given.
    explicit DesktopAlerts(DesktopNotifier *notifier = nullptr, QObject *parent = nullptr);

    static DesktopAlerts *instance();

    // A session started: its first data only sets the baseline. The switch comes from system;
    // without one, alerts are on.
    void start(SituationService *situation, AccountService *account, SystemService *system);
    // Signed out: nothing is told any more, and the next session starts afresh.
    void stop();

    // One look at the followed areas, as after each refresh.
    void check();

    bool isRunning() const { return !m_watching.isEmpty(); }
    // As of the last look; empty outside a session.
    FollowedSummary summary() const { return FollowedSummary::of(m_rules.statuses()); }

signals:
    // After each look at the followed areas, and when the session ends.
    void summaryChanged();

private:
    void show(const QString &canonicalName);

    DesktopNotifier *m_notifier = nullptr;
    QPointer<SituationService> m_situation;
    QPointer<AccountService> m_account;
    QPointer<SystemService> m_system;
    DesktopAlertRules m_rules;
    QList<QMetaObject::Connection> m_watching;
};

} // namespace vantra
