#pragma once

#include "app_export.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantra {

// One notification choice: by e-mail and by push message. A choice made on
// the device (not read from the service) has both on.
class APP_EXPORT NotificationSettings {
public:
    NotificationSettings() = default;
    NotificationSettings(bool mail, bool push)
        : mail(mail)
        , push(push)
    {
    }

    NotificationSettings clone() const { return *this; }
    bool operator==(const NotificationSettings &) const = default;

    bool mail = true;
    bool push = true;
};

// The choice for system messages of the service.
class APP_EXPORT SystemNotificationSettings {
public:
    SystemNotificationSettings() = default;
    explicit SystemNotificationSettings(NotificationSettings systemMessages)
        : systemMessages(systemMessages)
    {
    }

    SystemNotificationSettings clone() const { return *this; }
    bool operator==(const SystemNotificationSettings &) const = default;

    NotificationSettings systemMessages;
};

// The choices for one area, one per change of status.
class APP_EXPORT AreaNotificationSettings {
public:
    // Transitions left out become new choices (mail and push on).
    struct Choices {
        std::optional<NotificationSettings> greenToYellow;
        std::optional<NotificationSettings> yellowToRed;
        std::optional<NotificationSettings> greenToRed;
        std::optional<NotificationSettings> redToYellow;
        std::optional<NotificationSettings> yellowToGreen;
        std::optional<NotificationSettings> redToGreen;
    };

    explicit AreaNotificationSettings(std::optional<QString> strAreaCN = std::nullopt, Choices choices = {});

    std::shared_ptr<AreaNotificationSettings> clone() const;
    bool operator==(const AreaNotificationSettings &) const = default;

    // None for the home-area block when no home area is known.
    std::optional<QString> strAreaCN;
    NotificationSettings notificationSettingsGreenToYellow;
    NotificationSettings notificationSettingsYellowToRed;
    NotificationSettings notificationSettingsGreenToRed;
    NotificationSettings notificationSettingsRedToYellow;
    NotificationSettings notificationSettingsYellowToGreen;
    NotificationSettings notificationSettingsRedToGreen;
};

using AreaNotificationSettingsPtr = std::shared_ptr<AreaNotificationSettings>;

// The account settings of one user: home area and notification choices.
// Area blocks are shared with whoever asked for them, so that choices can be
// changed in place; clone() gives a copy that shares nothing. Not copyable
// (a copy would share the blocks): use clone().
class APP_EXPORT AccountSettings {
public:
    // A new record: default system choice, a home-area block without area name, no further areas.
    explicit AccountSettings(std::optional<QString> strHome = std::nullopt);
    AccountSettings(std::optional<QString> strHome, SystemNotificationSettings system,
        AreaNotificationSettingsPtr homeArea);
    AccountSettings(AccountSettings &&) = default;
    AccountSettings &operator=(AccountSettings &&) = default;
    AccountSettings(const AccountSettings &) = delete;
    AccountSettings &operator=(const AccountSettings &) = delete;

    // Sets the home area and drops that area's entry from the area map.
    void setHomeArea(const QString &canonicalName);
    bool hasAreaNotificationSettings(const QString &canonicalName) const;
    // Default choices for the area, replacing any entry it had (at the same place).
    void addNewAreaNotificationSettings(const QString &canonicalName);
    // An entry as read: replaces one of the same name at its place, else goes last.
    void putAreaNotificationSettings(const QString &canonicalName, AreaNotificationSettingsPtr settings);
    void removeAreaNotificationSettings(const QString &canonicalName);
    AreaNotificationSettingsPtr areaNotificationSettings(const QString &canonicalName) const;
    // The area map's values in insertion order.
    QList<AreaNotificationSettingsPtr> getAllAreaNotificationSettings() const;
    // The area map's keys in insertion order.
    QList<QString> areaNames() const;

    AccountSettings clone() const;
    // Same content (not the same objects).
    bool sameContent(const AccountSettings &other) const;

    std::optional<QString> strHome;
    SystemNotificationSettings systemNotificationSettings;
    AreaNotificationSettingsPtr homeAreaNotificationSettings;

private:
    std::vector<std::pair<QString, AreaNotificationSettingsPtr>> m_areas;
};

} // namespace vantra
