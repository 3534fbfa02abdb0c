#pragma once

// Native services the host registers at start and the app reaches only through
// these interfaces. Tests install in-memory versions.

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vantra::platform {

// Per-user key-value store of texts, encrypted at rest. Operations may wait
// (keychain, disk); they run on the UI thread and never block it.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl &url) = 0;
    virtual bool launch(const QUrl &url) = 0;
};

// Push messaging is only used on phones; the desktop registers an inert core.
class PushMessagingCore
{
public:
    virtual ~PushMessagingCore() = default;
    virtual bool isSupported() const = 0;
};

// The plug-ins as registered by the host, in registration order. Owned by
// the host; they outlive the app's event loop.
class PlatformPlugins
{
public:
    static PlatformPlugins &instance();

    void registerPushMessagingCore(PushMessagingCore *core) { m_push = core; }
    void registerSecureStore(SecureStore *store) { m_store = store; }
    void registerUrlLauncher(UrlLauncher *launcher) { m_launcher = launcher; }

    PushMessagingCore *pushMessagingCore() const { return m_push; }
    SecureStore *secureStore() const { return m_store; }
    UrlLauncher *urlLauncher() const { return m_launcher; }

private:
    PushMessagingCore *m_push = nullptr;
    SecureStore *m_store = nullptr;
    UrlLauncher *m_launcher = nullptr;
};

} // namespace vantra::platform
