#pragma once

#include "app_export.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>
#include <stdexcept>

namespace vantra {

enum class VantraNotificationType { SYSTEM, EVALUATION_CHANGE };

struct APP_EXPORT VantraNotificationTypes {
    // "system", "evaluation_change"; any other text gives none.
    static std::optional<VantraNotificationType> getByString(QStringView text);
    static QString payloadText(VantraNotificationType type);
};

// A payload that does not have the shape of its type.
class APP_EXPORT NotificationPayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One received notification.
struct APP_EXPORT VantraNotification {
    VantraNotificationType type = VantraNotificationType::SYSTEM;
    QString instance;
    std::optional<QString> area; // evaluation changes: the affected area
    std::optional<QString> link; // system messages: the link

    // The record of a local notification's payload (a JSON object as text);
    // none without payload, for 3 entries or fewer and for an unknown type.
    // NotificationPayloadError when a required text is missing or a value has
    // the wrong type.
    static std::optional<VantraNotification> _fromLocalNotification(const std::optional<QString> &payload);
};

// A push message as the push transport hands it over.
struct RemoteMessage {
    std::optional<QString> messageId;
    QVariantMap data;
};

// Push messages exist only on phones; on the desktop the service answers
// every question with its not-supported result and registers nothing.
APP_EXPORT bool platformSupportsPushNotifications();

class APP_EXPORT NotificationService : public QObject {
    Q_OBJECT

public:
    static NotificationService *getInstance();
    static NotificationService *create(QQmlEngine *, QJSEngine *);

    // The area named by the notification that started the program; none here.
    QCoro::Task<std::optional<QString>> getNotificationAffectedAreaCN();

    // Handler of a tapped local notification (registered only where push is supported).
    static void _onForegroundMessageReroute(const std::optional<QString> &payload);
    // What a parsed notification leads to on a platform with push; unused here.
    void _handleVantraNotification(const VantraNotification &notification);

signals:
    void notificationReceived(const QString &instance, const QString &area, const QString &link);

private:
    explicit NotificationService(QObject *parent = nullptr);
};

// Handler of a push message received in the background: logs it.
APP_EXPORT void _firebaseMessagingBackgroundHandler(const RemoteMessage &message);

struct NotificationServiceForeign {
    Q_GADGET
    QML_FOREIGN(vantra::NotificationService)
    QML_NAMED_ELEMENT(NotificationService)
    QML_SINGLETON

public:
    static NotificationService *create(QQmlEngine *engine, QJSEngine *js)
    {
        return NotificationService::create(engine, js);
    }
};

} // namespace vantra
