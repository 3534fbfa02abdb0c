#pragma once

#include "app_export.h"
#include "src/usermanagement/group_data.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class SystemService;

// The four exchanges with the service API behind the user management service;
// tests put a scripted version in its place.
class APP_EXPORT UserManagementApi {
public:
    virtual ~UserManagementApi() = default;
    // None when the request failed (no connection, another status than 200,
    // an unreadable body): that says nothing about the groups.
    virtual QCoro::Task<std::optional<GroupList>> getManagableGroups() = 0;
    // Raises UserManagementException 27 when the user may not manage the group.
    virtual QCoro::Task<QStringList> getGroupMembers(QString groupName) = 0;
    virtual QCoro::Task<bool> addUserToGroup(QString email, QString groupName) = 0;
    virtual QCoro::Task<bool> removeUserFromGroup(QString email, QString groupName) = 0;
};

// The real exchanges: one request object each, built with the system service
// (the process-wide one unless given).
class APP_EXPORT QelUserManagementApi : public UserManagementApi {
public:
    explicit QelUserManagementApi(SystemService *systemService = nullptr);

    QCoro::Task<std::optional<GroupList>> getManagableGroups() override;
    QCoro::Task<QStringList> getGroupMembers(QString groupName) override;
    QCoro::Task<bool> addUserToGroup(QString email, QString groupName) override;
    QCoro::Task<bool> removeUserFromGroup(QString email, QString groupName) override;

private:
    QCoro::Task<SystemService *> systemService();
    QPointer<SystemService> m_systemService;
};

// The groups the user may manage, the selected group and its members;
// additions and removals. One instance per process; every change is announced
// through changed().
class APP_EXPORT UserManagementService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool groupManageable READ isGroupManageable NOTIFY changed)
    Q_PROPERTY(QStringList members READ members NOTIFY changed)
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY changed)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY changed)

public:
    using Clock = std::function<QDateTime()>;
    // Runs work once, right after the next frame of the user interface was drawn
    // (or soon, while no window is on screen); nothing when context is gone by then.
    using FrameScheduler = std::function<void(QObject *context, std::function<void()> work)>;

    struct Dependencies {
        std::shared_ptr<UserManagementApi> api; // none: QelUserManagementApi
        Clock clock; // none: the system clock
        FrameScheduler afterNextFrame; // none: afterNextDrawnFrame
    };

    explicit UserManagementService(Dependencies dependencies, QObject *parent = nullptr);

    static UserManagementService *getInstance();
    static UserManagementService *create(QQmlEngine *, QJSEngine *);
    static void afterNextDrawnFrame(QObject *context, std::function<void()> work);

    // The known groups in response order; empty while there are none.
    GroupList getManageableGroups() const;
    // Starts a fetch unless one was started within the throttle interval;
    // returns the groups known now without waiting for it.
    GroupList requestManageableGroupsThrottled();
    Q_INVOKABLE QStringList requestManageableGroupNamesThrottled();

    // Only once groups are known: selects the group and loads its members.
    QCoro::Task<void> setSelectedGroup(QString canonicalName);
    // One request per address, one after the other; then the members are
    // reloaded. Raises UserManagementException 25 / 26 with the addresses that
    // failed.
    QCoro::Task<void> addUserToGroup(QStringList emails, QString canonicalName);
    QCoro::Task<void> removeUsersFromGroup(QStringList emails, QString canonicalName);

    // Periodic refresh of the groups while the user management page is open.
    void startBackgroundRefresh();
    void stopBackgroundRefresh();
    // Back to the start: no groups, no selection, no members, no throttle record.
    void reset();

    bool hasGroups() const { return m_groups.has_value(); }
    QStringList groupNames() const;
    const std::optional<QString> &selectedGroup() const { return m_selectedGroup; }
    bool isGroupManageable() const { return m_groupManageable; }
    const QStringList &members() const { return m_members; }
    bool isLoading() const { return m_loading; }
    bool isBackgroundRefreshRunning() const { return m_refreshTimer != nullptr; }
    std::optional<QDateTime> lastThrottledFetch() const { return m_lastThrottledFetch; }

    std::chrono::milliseconds throttleInterval() const { return m_throttleInterval; }
    std::chrono::milliseconds refreshPeriod() const { return m_refreshPeriod; }
    void setRefreshPeriod(std::chrono::milliseconds period) { m_refreshPeriod = period; }

signals:
    void changed();
    // A fetch of the groups failed; the groups known before stay.
    void groupsRequestFailed();

private:
    // Queues a fetch of the groups for right after the next frame.
    void _requestManagableGroups();
    QCoro::Task<void> fetch();
    QCoro::Task<QStringList> _requestGroupMembers(QString canonicalName);
    QCoro::Task<void> changeMembers(QStringList emails, QString canonicalName, bool add);
    bool knowsGroup(const QString &canonicalName) const;
    void setLoading(bool loading) { m_loading = loading; }

    std::shared_ptr<UserManagementApi> m_api;
    Clock m_clock;
    FrameScheduler m_afterNextFrame;

    std::optional<GroupList> m_groups;
    QPointer<QTimer> m_refreshTimer;
    std::chrono::milliseconds m_throttleInterval { std::chrono::seconds(300) };
    std::chrono::milliseconds m_refreshPeriod { std::chrono::seconds(300) };
    std::optional<QString> m_selectedGroup;
    bool m_groupManageable = false;
    QStringList m_members;
    bool m_loading = false;
    std::optional<QDateTime> m_lastThrottledFetch;

    // Work that completes after a reset must not bring back what the reset cleared.
    quint64 m_generation = 0;
    bool m_refreshWanted = false;
};

} // namespace vantra
