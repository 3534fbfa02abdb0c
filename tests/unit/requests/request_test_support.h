#pragma once

// Fakes shared by the request, endpoint and settings dialog tests.

#include "authentication/authentication_service.h"
#include "common/dialog.h"
#include "common/safeplatformaccess.h"
#include "platform/platform_plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace vantra::testing {

// Runs a task to completion in a nested event loop and passes its exception on
// (QCoro::waitFor of this QCoro version never returns when the task throws).
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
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

// Sends the log file to a private folder; text() reads what was logged since mark().
class LogCapture {
public:
    LogCapture()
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
    QString all() const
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
    void mark() { m_mark = all().size(); }
    QString text() const { return all().mid(m_mark); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    qsizetype m_mark = 0;
};

// Records what would be shown.
class FakeUiPort : public UiPort {
public:
    void presentDialog(DialogRequest *request) override { dialogs << request->message(); }
    bool presentSnackbar(const SnackbarSpec &spec, QObject *) override
    {
        snackbars << spec;
        return true;
    }
    bool hasRootMessenger() const override { return true; }
    QStringList snackbarTexts() const
    {
        QStringList texts;
        for (const auto &spec : snackbars)
            texts << spec.text;
        return texts;
    }

    QList<SnackbarSpec> snackbars;
    QStringList dialogs;
};

class MemoryStore : public platform::SecureStore {
public:
    // Copies on purpose: this QCoro version moves from an lvalue handed to co_return.
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        if (suspendReads) // as a keychain-backed store does
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return QMap<QString, QString>(values);
    }
    bool suspendReads = false;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    QMap<QString, QString> values;
};

class FakeUrlLauncher : public platform::UrlLauncher {
public:
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        launched << url;
        return true;
    }
    QList<QUrl> launched;
};

// A provider with an optional token that counts pool resets.
class FakeProvider : public AuthenticationService {
public:
    QCoro::Task<std::optional<QString>> getApiToken() override { co_return std::optional<QString>(token); }
    void resetUserPool() override { ++resets; }
    std::optional<QString> token;
    int resets = 0;
};

} // namespace vantra::testing
