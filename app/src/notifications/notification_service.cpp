/*
 * Turns the text payload of a local notification into a VantraNotification and passes it on as the
 * notificationReceived signal of one shared NotificationService. A tapped notification enters
 * through _onForegroundMessageReroute, which parses it with _fromLocalNotification, forwards a
 * parsed record to the shared instance and logs payload errors instead of letting them escape. The
 * service object is created lazily by getInstance and handed to QML through create. On the desktop
 * getNotificationAffectedAreaCN has no answer and the background handler only logs.
 */
#include "notification_service.h"

#include "common/logger.h"
#include "common/safeplatformaccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vantra {

namespace {

// Created by the first getInstance call; every later call, and create, return this same object.
NotificationService *g_instance = nullptr;

// Throws NotificationPayloadError when the member is absent, null or of any other JSON type; only
// a string passes.
QString requiredText(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw NotificationPayloadError("Notification payload needs the text " + key.toString().toStdString());
    return value.toString();
}

// Absent and null both mean none, so a url member set to null gives no link; any other non-string
// value throws.
std::optional<QString> optionalText(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw NotificationPayloadError(
            "Notification payload member is not a text: " + key.toString().toStdString());
    return value.toString();
}

} // namespace

// Exact, case-sensitive match: "System" gives none.
std::optional<VantraNotificationType> VantraNotificationTypes::getByString(QStringView text)
{
    if (text == QLatin1String("system"))
        return VantraNotificationType::SYSTEM;
    if (text == QLatin1String("evaluation_change"))
        return VantraNotificationType::EVALUATION_CHANGE;
    return std::nullopt;
}

// Every value other than SYSTEM gives "evaluation_change", so this is the inverse of getByString
// for both enum values.
QString VantraNotificationTypes::payloadText(VantraNotificationType type)
{
    return type == VantraNotificationType::SYSTEM ? QStringLiteral("system")
                                                  : QStringLiteral("evaluation_change");
}

std::optional<VantraNotification> VantraNotification::_fromLocalNotification(
    const std::optional<QString> &payload)
{
    if (!payload)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload->toUtf8(), &error);
    // Malformed JSON lands here, and so does valid JSON that is an array or a plain value.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw NotificationPayloadError("Notification payload is not a JSON object");
    const QJsonObject object = document.object();
    // Members are counted before any is checked: an object with only type, title and message gives
    // none rather than an error about the missing instance, while four members with a wrong type
    // still throw below.
    if (object.size() <= 3) {
        logger().d(QStringLiteral("Notification payload too short."));
        return std::nullopt;
    }
    // The type must be a string; an unknown string is only logged and gives none, without an
    // error.
    const QString typeText = requiredText(object, QLatin1String("type"));
    const auto type = VantraNotificationTypes::getByString(typeText);
    if (!type) {
        logger().d(QStringLiteral("Payload information has invalid type: ") + typeText);
        return std::nullopt;
    }
    VantraNotification notification;
    notification.type = *type;
    (void)requiredText(object, QLatin1String("title"));
    (void)requiredText(object, QLatin1String("message"));
    // Title and message above are checked for being texts but not kept; instance is kept and
    // required for both types.
    notification.instance = requiredText(object, QLatin1String("instance"));
    // Each type reads only its own optional member, so an evaluation change never fills link and a
    // system message never fills area, whatever else the payload holds.
    if (*type == VantraNotificationType::EVALUATION_CHANGE)
        notification.area = optionalText(object, QLatin1String("areaCN"));
    else
        notification.link = optionalText(object, QLatin1String("url"));
    return notification;
}

bool platformSupportsPushNotifications()
{
    return SafePlatform::isAndroid() || SafePlatform::isIOS();
}

NotificationService::NotificationService(QObject *parent)
    : QObject(parent)
{
}

NotificationService *NotificationService::getInstance()
{
    // Where push is supported the transport would be set up here; the desktop has none.
    if (!g_instance)
        g_instance = new NotificationService();
    return g_instance;
}

NotificationService *NotificationService::create(QQmlEngine *, QJSEngine *)
{
    NotificationService *service = getInstance();
    // Keeps the QML engine from deleting the shared object when it takes it as a singleton.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

QCoro::Task<std::optional<QString>> NotificationService::getNotificationAffectedAreaCN()
{
    // Always none, so an awaiting caller continues at once.
    co_return std::nullopt;
}

void NotificationService::_onForegroundMessageReroute(const std::optional<QString> &payload)
{
    // A missing payload is logged as the word null and then yields no notification.
    logger().d(QStringLiteral("Handling a foreground message ") + payload.value_or(QStringLiteral("null")));
    try {
        // Static, so it forwards to the shared instance; only a parsed record is emitted, and a
        // payload that gives none is dropped silently.
        if (auto notification = VantraNotification::_fromLocalNotification(payload))
            getInstance()->_handleVantraNotification(*notification);
    } catch (const NotificationPayloadError &error) {
        // Only payload errors are caught here; any other exception leaves this handler.
        logger().w(QStringLiteral("Failed to handle a notification"), QString::fromUtf8(error.what()));
    }
}

void NotificationService::_handleVantraNotification(const VantraNotification &notification)
{
    // An absent area or link becomes an empty string, since the signal carries plain texts.
    emit notificationReceived(
        notification.instance, notification.area.value_or(QString()), notification.link.value_or(QString()));
}

void _firebaseMessagingBackgroundHandler(const RemoteMessage &message)
{
    // Only logs; the message's data is not parsed into a notification. A missing areaCN entry
    // gives an invalid QVariant and so logs as an empty text.
    logger().d(QStringLiteral("Handling a background message: ")
        + message.messageId.value_or(QStringLiteral("null")) + QStringLiteral(", AreaCN: ")
        + message.data.value(QStringLiteral("areaCN")).toString());
}

} // namespace vantra
