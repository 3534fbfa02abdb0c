#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <qqmlintegration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app_export.h"

namespace vantra {

enum class MfaType { NONE, SMS, SOFTWARE_AUTHENTICATOR };

// The observable sign-in state. The identity-pool provider extends it; until a
// provider is installed nobody is ever signed in.
class APP_EXPORT AuthenticationService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool loginInProgress READ loginInProgress NOTIFY changed)

public:
    static inline const QString SessionLost = QStringLiteral("AuthenticationService.SessionLost");

    explicit AuthenticationService(QObject *parent = nullptr);

    // The provider instance, created on first use.
    static QCoro::Task<AuthenticationService *> getInstance();
    static AuthenticationService *instanceIfReady();
    static AuthenticationService *create(QQmlEngine *, QJSEngine *);
    // A provider installs itself before the root asks for the instance.
    static void installInstance(AuthenticationService *provider);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool loginInProgress() const { return m_loginInProgress; }

    // The ID token for service requests; none without a valid session.
    virtual QCoro::Task<std::optional<QString>> getApiToken();
    // Forgets the identity pool and session of the previous service instance.
    virtual void resetUserPool();

signals:
    // property: the name of what changed, or empty.
    void changed(const QString &property = {});

protected:
    void setAuthenticated(bool value, const QString &property = {});
    void setLoginInProgress(bool value, const QString &property = {});

    bool m_isAuthenticated = false;
    bool m_loginInProgress = false;
};

} // namespace vantra
