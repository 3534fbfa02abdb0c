#pragma once

// Scripted account API, a provider whose sign-in state the test sets, and hand-run timers.

#include "authentication/authentication_service.h"
#include "src/account/account_data_comparser.h"
#include "src/account/account_service.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotimer.h>

namespace vantra::testing {

// The settings document as the dev stack sends it (its keys in alphabetical order).
inline const QByteArray kDevstackDocument
    = R"({"home":"K:09162","notificationSubscriptions":{"areas":[)"
      R"({"area":"B:09","greenToRed":{"mail":true,"push":true},"greenToYellow":{"mail":false,"push":false},)"
      R"("redToGreen":{"mail":true,"push":false},"redToYellow":{"mail":true,"push":true},)"
      R"("yellowToGreen":{"mail":false,"push":false},"yellowToRed":{"mail":true,"push":true}},)"
      R"({"area":"L:DE","greenToRed":{"mail":true,"push":true},"greenToYellow":{"mail":true,"push":true},)"
      R"("redToGreen":{"mail":true,"push":true},"redToYellow":{"mail":true,"push":true},)"
      R"("yellowToGreen":{"mail":true,"push":true},"yellowToRed":{"mail":true,"push":true}}],)"
      R"("homeArea":{"area":null,"greenToRed":{"mail":true,"push":true},"greenToYellow":{"mail":false,"push":true},)"
      R"("redToGreen":{"mail":false,"push":false},"redToYellow":{"mail":false,"push":false},)"
      R"("yellowToGreen":{"mail":false,"push":false},"yellowToRed":{"mail":true,"push":true}},)"
      R"("system":{"systemMessages":{"mail":true,"push":false}}}})";

// A provider whose e-mail address and sign-in state the test sets.
class SignedInProvider : public AuthenticationService {
public:
    void signIn(const std::optional<QString> &email)
    {
        m_isAuthenticated = true;
        m_email = email;
        emit changed();
    }
    void setEmail(const std::optional<QString> &email) { m_email = email; }
    void signOut()
    {
        m_isAuthenticated = false;
        m_email.reset();
        emit changed();
    }
};

// Answers like the service, after one turn of the event loop (or `latency`).
// Records "get <address>" and "set <address> <document>".
class ScriptedAccountApi : public AccountApi {
public:
    QByteArray stored = kDevstackDocument; // the server's document
    bool reachable = true; // false: every call fails as without connection
    QSet<int> failingWrites; // these writes (counted from 1) fail
    std::chrono::milliseconds latency { 0 };
    QStringList calls;

    QCoro::Task<std::optional<AccountSettings>> getAccountSettings(QString email) override
    {
        calls << QStringLiteral("get ") + email;
        co_await QCoro::sleepFor(latency);
        if (!reachable)
            co_return std::nullopt;
        co_return AccountSettingsParser::parseText(stored);
    }
    QCoro::Task<bool> setAccountSettings(QString email, AccountSettings settings) override
    {
        const QByteArray body = AccountSettingsComposer::compose(settings);
        calls << QStringLiteral("set ") + email + QLatin1Char(' ') + QString::fromUtf8(body);
        const int ordinal = count(QStringLiteral("set "));
        co_await QCoro::sleepFor(latency);
        if (!reachable || failingWrites.contains(ordinal))
            co_return false;
        stored = body;
        co_return true;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Pauses and delayed work recorded, run when the test says so.
struct ManualTime {
    QList<std::chrono::milliseconds> pauses;
    QList<QPair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    std::function<void()> onPause; // runs at every pause (the test changes state meanwhile)

    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses << duration;
            if (onPause)
                onPause();
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        };
    }
    std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            scheduled.append({ delay, std::move(work) });
        };
    }
    void runScheduled()
    {
        const auto due = std::exchange(scheduled, {});
        for (const auto &entry : due)
            entry.second();
    }
};

} // namespace vantra::testing
