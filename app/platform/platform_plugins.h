#pragma once

// Native services the host registers at start and the app reaches only through
// these interfaces. Tests install in-memory versions.

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QIcon;

namespace vantra::platform {

// Per-user key-value store of texts, encrypted at rest. Operations may wait
// (keychain, disk); they run on the UI thread and never block it.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // False when values live in memory for this run only (no keyring); known once readAll() is over.
    virtual bool isPersistent() const { return true; }
};

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl &url) = 0;
    virtual bool launch(const QUrl &url) = 0;
};

// Push messaging is only used on phones; the desktop registers an inert core.
class PushMessagingCore {
public:
    virtual ~PushMessagingCore() = default;
    virtual bool isSupported() const = 0;
};

// The desktop's tray (a status notifier item on Linux, the notification area on Windows), where
// the host has one. The app decides what it shows and what its menu does.
class StatusTray {
public:
    enum class Action { Show, Refresh, LogOut, Quit };
    struct Menu {
        QString show, refresh, logOut, quit;
        // Refresh and log out only make sense in a session.
        bool signedIn = false;
    };

    virtual ~StatusTray() = default;
    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(const Menu &menu) = 0;
    // A message from the icon, where the platform has no notification service of its own.
    virtual void showMessage(const QString &title, const QString &text) = 0;

    // Set by the app; called with the chosen entry, and when the last message was clicked.
    std::function<void(Action)> onAction;
    std::function<void()> onMessageClicked;
};

// The plug-ins as registered by the host, in registration order. Owned by
// the host; they outlive the app's event loop.
class PlatformPlugins {
public:
    static PlatformPlugins &instance();

    void registerPushMessagingCore(PushMessagingCore *core) { m_push = core; }
    void registerSecureStore(SecureStore *store) { m_store = store; }
    void registerUrlLauncher(UrlLauncher *launcher) { m_launcher = launcher; }
    void registerStatusTray(StatusTray *tray) { m_tray = tray; }

    PushMessagingCore *pushMessagingCore() const { return m_push; }
    SecureStore *secureStore() const { return m_store; }
    UrlLauncher *urlLauncher() const { return m_launcher; }
    // None without a tray on the desktop.
    StatusTray *statusTray() const { return m_tray; }

private:
    PushMessagingCore *m_push = nullptr;
    SecureStore *m_store = nullptr;
    UrlLauncher *m_launcher = nullptr;
    StatusTray *m_tray = nullptr;
};

} // namespace vantra::platform
