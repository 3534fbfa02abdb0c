#pragma once

// Scripted service API, hand-driven frames and clock for the user management tests.

#include "src/usermanagement/usermanagement_exceptions.h"
#include "src/usermanagement/usermanagement_parser.h"
#include "src/usermanagement/usermanagement_service.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace vantra::testing {

// Answers like the service would, after one turn of the event loop. Records
// every call as "groups", "members <group>", "add <group> <address>" or
// "remove <group> <address>".
class ScriptedApi : public UserManagementApi {
public:
    // The body of the groups answer, read by the real parser.
    QString groupsBody = QStringLiteral("[]");
    bool groupsFail = false; // the groups request fails (status or connection)
    QHash<QString, QStringList> members;
    QSet<QString> forbidden; // members answer 403
    QSet<QString> failing; // additions and removals of these addresses fail
    QStringList calls;
    std::chrono::milliseconds latency { 0 };
    int inFlight = 0; // calls still waiting out their latency

    QCoro::Task<void> wait()
    {
        ++inFlight;
        co_await QCoro::sleepFor(latency);
        --inFlight;
    }

    QCoro::Task<std::optional<GroupList>> getManagableGroups() override
    {
        calls << QStringLiteral("groups");
        co_await wait();
        if (groupsFail)
            co_return std::nullopt;
        co_return GroupParser::tryParse(groupsBody);
    }
    QCoro::Task<QStringList> getGroupMembers(QString groupName) override
    {
        calls << QStringLiteral("members ") + groupName;
        co_await wait();
        if (forbidden.contains(groupName))
            throw UserManagementException::notAllowed();
        co_return members.value(groupName);
    }
    QCoro::Task<bool> addUserToGroup(QString email, QString groupName) override
    {
        calls << QStringLiteral("add ") + groupName + QLatin1Char(' ') + email;
        co_await wait();
        if (failing.contains(email))
            co_return false;
        if (!members[groupName].contains(email))
            members[groupName] << email;
        co_return true;
    }
    QCoro::Task<bool> removeUserFromGroup(QString email, QString groupName) override
    {
        calls << QStringLiteral("remove ") + groupName + QLatin1Char(' ') + email;
        co_await wait();
        if (failing.contains(email) || !members[groupName].contains(email))
            co_return false;
        members[groupName].removeAll(email);
        co_return true;
    }
};

// Frames drawn by hand: work queued for "after the next frame" runs at frame().
class ManualFrames {
public:
    UserManagementService::FrameScheduler scheduler()
    {
        return [this](QObject *context, std::function<void()> work) {
            m_queue.append({ QPointer<QObject>(context), std::move(work) });
        };
    }
    // Runs what was queued before this frame; work queued meanwhile waits for the next one.
    int frame()
    {
        const auto queue = std::exchange(m_queue, {});
        for (const auto &[context, work] : queue) {
            if (context)
                work();
        }
        return int(queue.size());
    }
    int pending() const { return int(m_queue.size()); }

private:
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_queue;
};

struct ManualClock {
    QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC);
    UserManagementService::Clock clock()
    {
        return [this] { return now; };
    }
};

} // namespace vantra::testing
