#pragma once

// Helpers shared by the authentication tests: a clock that the test moves, running a task to its
// end, and a watch over the secrets a test used so that none of them shows in the log.

#include "authentication/authentication_exceptions.h"
#include "common/safeplatformaccess.h"
#include "src/authentication/session_clock.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <type_traits>

namespace vantra::testing {

// Time stands still unless the test sets it; pauses return at once (after a millisecond, so that
// other work runs meanwhile) and are recorded without moving the time.
class FakeClock : public SessionClock {
public:
    FakeClock() { micros = QDateTime::currentMSecsSinceEpoch() * 1000; }
    qint64 currentMicroseconds() const override { return micros; }
    QCoro::Task<void> pause(std::chrono::milliseconds duration) override
    {
        pauses << duration;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    void setSeconds(qint64 seconds) { micros = seconds * 1000000; }

    qint64 micros = 0;
    QList<std::chrono::milliseconds> pauses;
};

// Runs a task to its end in a nested event loop and passes its exception on.
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The error a task ends with (nullptr when it succeeds).
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The code of the AuthenticationException a task ends with; -1 for success, -2 for another
// error, 0 for an AuthenticationException without code.
template<typename T>
int authCodeOf(QCoro::Task<T> task)
{
    const std::exception_ptr error = failureOf(std::move(task));
    if (!error)
        return -1;
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationException &e) {
        return e.code().value_or(0);
    } catch (...) {
        return -2;
    }
}

inline QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("<none>");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<unknown>");
    }
}

// The app's log goes to a private folder; every secret a test touched is noted and must not
// appear in it.
class SecretWatch {
public:
    SecretWatch()
    {
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        env.insert(QStringLiteral("LOCALAPPDATA"), m_dir.path());
        // Integration runs keep the program's files for the secrets audit (cmake/VantraTesting.cmake).
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("VANTRA_AUDIT_DIR"));
        SafePlatform::overrideEnvironmentForTesting(env);
    }

    // The environment as set up here plus the given variables.
    void setEnvironment(const QHash<QString, QString> &extra)
    {
        QHash<QString, QString> env = SafePlatform::environment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        SafePlatform::overrideEnvironmentForTesting(env);
    }

    void add(const QString &secret)
    {
        if (secret.size() < 4 || m_secrets.contains(secret))
            return;
        m_secrets << secret;
        // A token cut short in a message still gives itself away by its signature part.
        const QStringList parts = secret.split(QLatin1Char('.'));
        if (parts.size() >= 3 && parts.last().size() >= 16)
            m_secrets << parts.last();
    }
    int count() const { return m_secrets.size(); }

    QString logText() const
    {
        QString text;
        const QDir logs(m_dir.path() + QStringLiteral("/Corvexa/Vantra/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // The secrets found in the log, shortened for the failure message.
    QStringList leaked() const
    {
        const QString log = logText();
        QStringList found;
        for (const QString &secret : m_secrets)
            if (log.contains(secret))
                found << secret.left(12) + QStringLiteral("...");
        return found;
    }

private:
    QTemporaryDir m_dir;
    QStringList m_secrets;
};

} // namespace vantra::testing
