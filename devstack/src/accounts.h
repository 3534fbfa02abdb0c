// Per-user account settings (home area and notification choices) and push subscriptions,
// persisted as JSON files in the profile's state folder.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace devstack {

// A plain e-mail address that is safe as a file name: no path separators, no leading dot, no "..".
bool isValidEmail(const QString &email);

class AccountStore {
public:
    // dir: the profile's state folder; defaultHome: home area of the fixture users that have one.
    AccountStore(const QString &dir, const QString &defaultHome);

    QJsonObject settings(const QString &email) const;
    // Validates the document's shape (the shape the service returns) and stores it normalised.
    // Returns the stored document, or nullopt with the reason in *error.
    std::optional<QJsonObject> setSettings(const QString &email, const QByteArray &body, QString *error);
    QString home(const QString &email) const;

    // Number of push subscriptions; the demo user starts with one device.
    int pushSubscriptions(const QString &email) const;
    // Removes all; false when there were none.
    bool deletePushSubscriptions(const QString &email);

    // Removes every stored file of this profile.
    void reset();

    static QJsonObject defaultSettings(const QString &home, const QStringList &areas);
    // Null when the document does not have the service's shape.
    static std::optional<QJsonObject> normalise(const QJsonObject &doc, QString *error);

private:
    QString fileFor(const QString &email) const;
    QString m_dir;
    QString m_defaultHome;
};

} // namespace devstack
