/*
 * Shows desktop notifications through two back ends of DesktopNotifier: the freedesktop
 * Notifications service on the D-Bus session bus, and a status tray icon's messages. Each notify
 * carries a key, and both emit showRequested with that key when the user clicks. The freedesktop
 * back end learns the server's notification id only from the asynchronous Notify reply, keeps ids
 * mapped to keys, and drops an id when the server reports the notification closed. The tray back
 * end can only remember the last key.
 */
#include "desktop_notifier.h"

#include "common/logger.h"
#include "platform/platform_plugins.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vantra {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kShowAction = QStringLiteral("show");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QObject *parent)
    : DesktopNotifier(parent)
{
    // Without a session bus no signals are connected; notify checks the bus again on each call.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    bus.connect(
        kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void FreedesktopNotifier::notify(const QString &summary, const QString &body, const QString &key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // m_told keeps a run of failures to one log line; a successful reply clears it so the next
        // failure is logged again.
        if (!std::exchange(m_told, true))
            logger().i(QStringLiteral("No session bus: desktop notifications are not shown."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QString show = QCoreApplication::translate("DesktopNotifier", "Show");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantra"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // Notify's arguments in the specification's order: app name, replaces id 0 for a new
    // notification, icon, summary, body, actions as id and label pairs, hints, and timeout -1 for
    // the server's default.
    call << QStringLiteral("Vantra") << uint(0) << QStringLiteral("vantra") << summary << body
         << QStringList { kShowAction, show } << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!std::exchange(m_told, true))
                logger().i(QStringLiteral("Desktop notifications are not shown: ") + reply.error().name());
            return;
        }
        m_told = false;
        // The id is mapped to the key only on success; NotificationClosed removes it again.
        m_keys.insert(reply.value(), key);
    });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_keys.constFind(id);
    // The signal reaches every listener on the bus, so ids not sent from here and other actions
    // are ignored.
    if (it == m_keys.cend() || action != kShowAction)
        return;
    emit showRequested(*it);
}

void FreedesktopNotifier::onClosed(uint id, uint)
{
    m_keys.remove(id);
}

TrayMessageNotifier::TrayMessageNotifier(platform::StatusTray *tray, QObject *parent)
    : DesktopNotifier(parent)
    , m_tray(tray)
{
    // The tray holds a single callback; the destructor clears it so the tray never calls into a
    // destroyed notifier, which needs the tray to outlive this object.
    m_tray->onMessageClicked = [this] {
        // Empty before the first notify, so a click then does nothing.
        if (!m_lastKey.isEmpty())
            emit showRequested(m_lastKey);
    };
}

TrayMessageNotifier::~TrayMessageNotifier()
{
    m_tray->onMessageClicked = nullptr;
}

void TrayMessageNotifier::notify(const QString &summary, const QString &body, const QString &key)
{
    // The icon shows one message at a time: a click belongs to the last.
    m_lastKey = key;
    m_tray->showMessage(summary, body);
}

} // namespace vantra
