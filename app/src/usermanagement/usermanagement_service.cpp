/*
 * Keeps, in one process-wide service, the groups the user may manage, the selected group and its
 * members. Its data comes through an exchangeable API whose default builds one request object per
 * call. Group fetches are queued behind the next drawn frame through the frame scheduler. fetch()
 * then merges the answer, reloads the selected group's members and announces the state through
 * changed(). Each asynchronous path copies m_generation first and writes results back only if
 * reset() has not incremented it meanwhile.
 */
#include "usermanagement_service.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_exceptions.h"
#include "src/usermanagement/usermanagement_requests.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace vantra {

QelUserManagementApi::QelUserManagementApi(SystemService *systemService)
    : m_systemService(systemService)
{
}

// QPointer turns null when the given service is destroyed, so a vanished service falls back to the
// process-wide instance instead of being dereferenced.
QCoro::Task<SystemService *> QelUserManagementApi::systemService()
{
    if (m_systemService)
        co_return m_systemService.data();
    co_return co_await SystemService::getInstance();
}

QCoro::Task<std::optional<GroupList>> QelUserManagementApi::getManagableGroups()
{
    GetManagableGroupsRequest request(co_await systemService());
    co_await request.run();
    // A failed request yields nullopt rather than an empty list, so callers can tell "no answer"
    // from "no groups".
    if (!request.succeeded())
        co_return std::nullopt;
    co_return request.groups();
}

QCoro::Task<QStringList> QelUserManagementApi::getGroupMembers(QString groupName)
{
    GetGroupMembersRequest request(groupName, co_await systemService());
    // Anything run() raises is not caught here and reaches the caller.
    co_await request.run();
    co_return request.members();
}

QCoro::Task<bool> QelUserManagementApi::addUserToGroup(QString email, QString groupName)
{
    AddUserToGroupRequest request(groupName, email, co_await systemService());
    co_await request.run();
    co_return request.success();
}

QCoro::Task<bool> QelUserManagementApi::removeUserFromGroup(QString email, QString groupName)
{
    RemoveUserFromGroupRequest request(groupName, email, co_await systemService());
    co_await request.run();
    co_return request.success();
}

UserManagementService::UserManagementService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_api(std::move(dependencies.api))
    , m_clock(std::move(dependencies.clock))
    , m_afterNextFrame(std::move(dependencies.afterNextFrame))
{
    // Each dependency left empty gets its production default, so tests may replace any one of the
    // three and keep the others.
    if (!m_api)
        m_api = std::make_shared<QelUserManagementApi>();
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_afterNextFrame)
        m_afterNextFrame = &UserManagementService::afterNextDrawnFrame;
}

UserManagementService *UserManagementService::getInstance()
{
    // Created on first call and never parented or deleted, so the instance lives until the process
    // ends.
    static UserManagementService *service = new UserManagementService(Dependencies {});
    return service;
}

UserManagementService *UserManagementService::create(QQmlEngine *, QJSEngine *)
{
    // C++ ownership keeps the QML engine from deleting the singleton when it drops its reference;
    // getInstance() hands out the same object every time.
    QJSEngine::setObjectOwnership(getInstance(), QJSEngine::CppOwnership);
    return getInstance();
}

// Prefers the window of the current navigator, else the first exposed Qt Quick top-level window.
// work runs once, on that window's next frameSwapped, and not at all if context was destroyed
// first, because context is the receiver. update() asks for that frame, so the wait does not
// depend on other changes.
void UserManagementService::afterNextDrawnFrame(QObject *context, std::function<void()> work)
{
    QQuickWindow *window = nullptr;
    if (QQuickItem *navigator = Navigator::instance()->currentNavigator())
        window = navigator->window();
    // The cast keeps QGuiApplication statics from being called in a process that has only a
    // QCoreApplication.
    if (!window && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (auto *quick = qobject_cast<QQuickWindow *>(candidate); quick && quick->isExposed()) {
                window = quick;
                break;
            }
        }
    }
    // Without a window on screen no frame would come.
    if (!window || !window->isExposed()) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, context, std::move(work), Qt::SingleShotConnection);
    window->update();
}

GroupList UserManagementService::getManageableGroups() const
{
    // Empty both before the first successful fetch and when no groups were offered; hasGroups()
    // tells the two apart.
    return m_groups.value_or(GroupList {});
}

QStringList UserManagementService::groupNames() const
{
    QStringList names;
    for (const Group &group : getManageableGroups())
        names << group.canonicalName;
    return names;
}

bool UserManagementService::knowsGroup(const QString &canonicalName) const
{
    if (!m_groups)
        return false;
    for (const Group &group : *m_groups) {
        if (group.canonicalName == canonicalName)
            return true;
    }
    return false;
}

void UserManagementService::_requestManagableGroups()
{
    m_afterNextFrame(this, [this] { detach(fetch(), QStringLiteral("Fetching the managable groups")); });
}

QCoro::Task<void> UserManagementService::fetch()
{
    // Taken before the first await; compared after each await so that answers arriving after
    // reset() are dropped.
    const quint64 generation = m_generation;
    setLoading(true);
    emit changed();
    try {
        const std::optional<GroupList> answer = co_await m_api->getManagableGroups();
        if (!answer) {
            // A passing failure must not look like "no groups": what was known stays.
            logger().w(QStringLiteral("Fetching managable groups failed; the known groups stay"));
            setLoading(false);
            emit changed();
            if (generation == m_generation)
                emit groupsRequestFailed();
            co_return;
        }
        const GroupList &response = *answer;
        // A later group of the same name replaces the earlier one in place.
        GroupList fetched;
        QStringList names;
        for (const Group &group : response) {
            const qsizetype at = names.indexOf(group.canonicalName);
            if (at >= 0) {
                fetched[at] = group;
            } else {
                fetched << group;
                names << group.canonicalName;
            }
        }
        logger().i(QStringLiteral("Fetching managable groups: [") + names.join(QStringLiteral(", "))
            + QLatin1Char(']'));
        // reset() ran during the request, so the answer belongs to the cleared state and is thrown
        // away.
        if (generation != m_generation) {
            setLoading(false);
            emit changed();
            co_return;
        }
        // On the first fetch knowsGroup() needs a list to look in, so the fresh list is stored
        // early; later fetches keep the old list until the members are in.
        if (!m_groups)
            m_groups = fetched;

        QStringList members;
        bool found = false;
        if (m_selectedGroup && knowsGroup(*m_selectedGroup)) {
            found = true;
            members = co_await _requestGroupMembers(*m_selectedGroup);
        }
        if (generation == m_generation) {
            // A selected group that is no longer known clears the members and is marked not
            // manageable; the selection itself stays.
            if (found) {
                m_members = members;
            } else {
                m_members.clear();
                m_groupManageable = false;
            }
            m_groups = fetched;
        }
        setLoading(false);
        emit changed();
    } catch (...) {
        // Loading is cleared so the service does not stay busy, and the exception goes on to the
        // caller.
        setLoading(false);
        throw;
    }
}

// Any UserManagementException yields an empty list. Only the not-allowed code also drops the
// selection and queues a new group fetch, and only if no reset() came in between. Other exception
// types pass through.
QCoro::Task<QStringList> UserManagementService::_requestGroupMembers(QString canonicalName)
{
    const quint64 generation = m_generation;
    try {
        co_return co_await m_api->getGroupMembers(canonicalName);
    } catch (const UserManagementException &error) {
        if (error.code() == UserManagementException::NotAllowed && generation == m_generation) {
            m_selectedGroup = QString();
            _requestManagableGroups();
        }
    }
    co_return QStringList {};
}

GroupList UserManagementService::requestManageableGroupsThrottled()
{
    const QDateTime now = m_clock();
    // Example with the 300 s interval: after a fetch queued at 10:00:00, calls up to and including
    // 10:05:00 start nothing, because the comparison is strict; the first call after that starts
    // one. The time is recorded when the fetch is queued, not when it ends.
    if (!m_lastThrottledFetch || m_lastThrottledFetch->addMSecs(m_throttleInterval.count()) < now) {
        logger().i(QStringLiteral("Throttled refresh of managable groups"));
        m_lastThrottledFetch = now;
        _requestManagableGroups();
    }
    return getManageableGroups();
}

QStringList UserManagementService::requestManageableGroupNamesThrottled()
{
    QStringList names;
    for (const Group &group : requestManageableGroupsThrottled())
        names << group.canonicalName;
    return names;
}

QCoro::Task<void> UserManagementService::setSelectedGroup(QString canonicalName)
{
    // Before the first successful fetch the call does nothing, not even changed().
    if (!m_groups)
        co_return;
    const quint64 generation = m_generation;
    m_selectedGroup = canonicalName;
    m_members.clear();
    // An unknown name still becomes the selection, with no members and not manageable, and no
    // request is sent.
    if (!knowsGroup(canonicalName)) {
        m_groupManageable = false;
        setLoading(false);
        emit changed();
        co_return;
    }
    m_groupManageable = true;
    setLoading(true);
    emit changed();
    QStringList members;
    try {
        members = co_await _requestGroupMembers(canonicalName);
    } catch (...) {
        setLoading(false);
        emit changed();
        throw;
    }
    if (generation == m_generation)
        m_members = members;
    setLoading(false);
    emit changed();
}

QCoro::Task<void> UserManagementService::addUserToGroup(QStringList emails, QString canonicalName)
{
    return changeMembers(std::move(emails), std::move(canonicalName), true);
}

QCoro::Task<void> UserManagementService::removeUsersFromGroup(QStringList emails, QString canonicalName)
{
    return changeMembers(std::move(emails), std::move(canonicalName), false);
}

QCoro::Task<void> UserManagementService::changeMembers(QStringList emails, QString canonicalName, bool add)
{
    // An unknown group sends nothing and raises nothing; it only marks the group not manageable,
    // without changed().
    if (!knowsGroup(canonicalName)) {
        m_groupManageable = false;
        co_return;
    }
    const quint64 generation = m_generation;
    setLoading(true);
    emit changed();

    // Counted by address, so an address given twice is done once any of its requests succeeded.
    QSet<QString> done;
    QStringList members;
    try {
        for (const QString &email : emails) {
            try {
                // No co_await inside a conditional expression: g++ 12 mishandles its result.
                bool success = false;
                if (add)
                    success = co_await m_api->addUserToGroup(email, canonicalName);
                else
                    success = co_await m_api->removeUserFromGroup(email, canonicalName);
                if (success)
                    done.insert(email);
            } catch (...) {
                // One address failing does not stop the others; bugs do.
                if (isProgrammingError(std::current_exception()))
                    throw;
            }
        }
        // Reloaded even when some or all changes failed, so the members shown match the service
        // before the failure is raised.
        members = co_await _requestGroupMembers(canonicalName);
    } catch (...) {
        setLoading(false);
        emit changed();
        throw;
    }
    if (generation == m_generation)
        m_members = members;
    setLoading(false);
    emit changed();

    // Example: adding [a, b, a] where only b fails gives failed [b]; if a failed both times it
    // appears once, in order of first appearance.
    QStringList failed;
    for (const QString &email : emails) {
        if (!done.contains(email) && !failed.contains(email))
            failed << email;
    }
    // Raised only after the state and changed() are settled, so the caller gets the failures with
    // the refreshed members.
    if (!failed.isEmpty())
        throw add ? UserManagementException::addFailed(failed)
                  : UserManagementException::removeFailed(failed);
}

void UserManagementService::startBackgroundRefresh()
{
    logger().i(QStringLiteral("Starting user management background refresh task"));
    m_refreshWanted = true;
    m_afterNextFrame(this, [this] {
        // Stopped before the frame came: nothing to start.
        if (!m_refreshWanted)
            return;
        _requestManagableGroups();
        // A second start while the timer exists only queues another fetch. The period is read once
        // here, so setRefreshPeriod() afterwards does not change a running timer.
        if (!m_refreshTimer) {
            m_refreshTimer = new QTimer(this);
            m_refreshTimer->setInterval(m_refreshPeriod);
            connect(m_refreshTimer, &QTimer::timeout, this, &UserManagementService::_requestManagableGroups);
            m_refreshTimer->start();
        }
    });
}

void UserManagementService::stopBackgroundRefresh()
{
    logger().i(QStringLiteral("Stopping user management background refresh task"));
    m_refreshWanted = false;
    // m_refreshTimer is a QPointer and becomes null after the delete, so
    // isBackgroundRefreshRunning() turns false and a later start builds a new timer.
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        delete m_refreshTimer;
    }
}

void UserManagementService::reset()
{
    // Stopped first so the timer cannot queue a fetch into the cleared state. The incremented
    // generation makes fetches and member loads already under way drop their results.
    stopBackgroundRefresh();
    ++m_generation;
    m_groups.reset();
    m_members.clear();
    m_selectedGroup.reset();
    m_lastThrottledFetch.reset();
    emit changed();
}

} // namespace vantra
