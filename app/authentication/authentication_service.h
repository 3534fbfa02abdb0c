#pragma once

#include "app_export.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

enum class MfaType { NONE, SMS, SOFTWARE_AUTHENTICATOR };
// "NONE", "SMS", "SOFTWARE_AUTHENTICATOR".
APP_EXPORT QString mfaTypeName(MfaType type);

// Where the code of an MFA challenge comes from: an SMS to the destination the pool names
// (masked by the pool, possibly empty), or the authenticator app.
struct MfaCodeSource {
    MfaType type = MfaType::SOFTWARE_AUTHENTICATOR;
    QString destination;
};

// The observable sign-in state. The identity-pool provider extends it and is
// the only one that sets these fields; until a provider is installed nobody is
// ever signed in.
class APP_EXPORT AuthenticationService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool loginInProgress READ loginInProgress NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ isEmailVerified NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumberText NOTIFY changed)
    Q_PROPERTY(bool phoneNumberVerified READ isPhoneNumberVerified NOTIFY changed)
    // MfaType as a number: 0 NONE, 1 SMS, 2 SOFTWARE_AUTHENTICATOR; pendingMfaType -1 for none.
    Q_PROPERTY(int mfaType READ mfaTypeValue NOTIFY changed)
    Q_PROPERTY(int pendingMfaType READ pendingMfaTypeValue NOTIFY changed)
    // The SMS destination of the pending challenge as the pool names it; empty for the authenticator.
    Q_PROPERTY(QString pendingMfaDestination READ pendingMfaDestination NOTIFY changed)
    Q_PROPERTY(bool userConfirmationPending READ userConfirmationPending NOTIFY changed)
    Q_PROPERTY(bool newPasswordRequired READ newPasswordRequired NOTIFY changed)
    Q_PROPERTY(bool passwordResetRequired READ passwordResetRequired NOTIFY changed)

public:
    static inline const QString SessionLost = QStringLiteral("AuthenticationService.SessionLost");

    // The provider instance, created on first use (the identity-pool provider
    // unless another one was installed).
    static QCoro::Task<AuthenticationService *> getInstance();
    static AuthenticationService *instanceIfReady();
    static AuthenticationService *create(QQmlEngine *, QJSEngine *);
    // A provider installs itself before the root asks for the instance.
    static void installInstance(AuthenticationService *provider);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool loginInProgress() const { return m_loginInProgress; }
    std::optional<QString> email() const { return m_email; }
    std::optional<bool> emailVerified() const { return m_emailVerified; }
    std::optional<QString> phoneNumber() const { return m_phoneNumber; }
    std::optional<bool> phoneNumberVerified() const { return m_phoneNumberVerified; }
    MfaType mfaType() const { return m_mfaType; }
    std::optional<MfaType> pendingMfaType() const { return m_pendingMfaType; }
    QString pendingMfaDestination() const { return m_pendingMfaDestination; }
    bool userConfirmationPending() const { return m_userConfirmationPending; }
    bool newPasswordRequired() const { return m_newPasswordRequired; }
    bool passwordResetRequired() const { return m_passwordResetRequired; }

    QString emailText() const { return m_email.value_or(QString()); }
    bool isEmailVerified() const { return m_emailVerified.value_or(false); }
    QString phoneNumberText() const { return m_phoneNumber.value_or(QString()); }
    bool isPhoneNumberVerified() const { return m_phoneNumberVerified.value_or(false); }
    int mfaTypeValue() const { return int(m_mfaType); }
    int pendingMfaTypeValue() const { return m_pendingMfaType ? int(*m_pendingMfaType) : -1; }

    // All flags false, mfaType NONE, every other field none; no notification.
    virtual void resetStates();
    // The kind read back from the pool after a switch failed part-way; notifies when it differs.
    void showMfaTypeReadBack(MfaType type);

    // Session operations; SystemService is their only caller. Without an
    // identity provider nothing can be signed in.
    virtual QCoro::Task<void> authenticate(QString userName, QString password, bool rememberCredentials);
    virtual QCoro::Task<void> tryReauthenticate();
    virtual QCoro::Task<bool> logOut(bool withoutValidSession);
    virtual QCoro::Task<bool> globalLogOut();

    // The ID token for service requests; none without a valid session.
    virtual QCoro::Task<std::optional<QString>> getApiToken();
    // Forgets the identity pool and session of the previous service instance.
    virtual void resetUserPool();

signals:
    // property: the name of what changed, or empty.
    void changed(const QString &property = {});

protected:
    // Not default-constructible from outside: QML must take the installed
    // instance through create() instead of making an object of its own.
    explicit AuthenticationService(QObject *parent = nullptr);

    void setAuthenticated(bool value, const QString &property = {});
    void setLoginInProgress(bool value, const QString &property = {});

    bool m_isAuthenticated = false;
    bool m_loginInProgress = false;
    std::optional<QString> m_email;
    std::optional<bool> m_emailVerified;
    std::optional<QString> m_phoneNumber;
    std::optional<bool> m_phoneNumberVerified;
    MfaType m_mfaType = MfaType::NONE;
    std::optional<MfaType> m_pendingMfaType;
    QString m_pendingMfaDestination;
    bool m_userConfirmationPending = false;
    bool m_newPasswordRequired = false;
    bool m_passwordResetRequired = false;
};

} // namespace vantra
