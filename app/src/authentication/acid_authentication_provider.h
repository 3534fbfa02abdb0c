#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"
#include "common/async_mutex.h"
#include "src/authentication/userpool/cognito_storage.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra {

class SystemService;
struct PoolErrorTable;
struct PoolRule;

namespace userpool {
class CognitoUser;
class CognitoUserPool;
class CognitoUserSession;
} // namespace userpool

// The pool client's token entries, kept in the app's secure store next to the
// preferences (unprefixed keys).
class APP_EXPORT CognitoPersistantSecureStorage : public userpool::CognitoStorage {
public:
    explicit CognitoPersistantSecureStorage(SystemService *systemService);
    QCoro::Task<std::optional<QString>> getItem(QString key) override;
    void setItem(QString key, QString value) override;
    void removeItem(QString key) override;

private:
    SystemService *m_systemService;
};

// Signs users in against the service's user pool and keeps their session:
// sign-in and its challenges, account security operations, session restore
// and the token for the service API.
class APP_EXPORT CognitoACIDAuthenticationProvider : public AuthenticationService {
    Q_OBJECT

public:
    using User = std::shared_ptr<userpool::CognitoUser>;
    // Asks the person at the screen for an MFA code; none when cancelled.
    using MfaCodeRequester = std::function<QCoro::Task<std::optional<QString>>(MfaCodeSource)>;

    // Tests build providers of their own; the app uses getInstance().
    explicit CognitoACIDAuthenticationProvider(SystemService *systemService, QObject *parent = nullptr);
    ~CognitoACIDAuthenticationProvider() override;

    // The one provider; concurrent first callers all get it. Installs itself as
    // the AuthenticationService instance.
    static QCoro::Task<CognitoACIDAuthenticationProvider *> getInstance();

    SystemService *systemService() const { return m_systemService; }
    User currentUser() const { return m_currentUser; }

    // Sign-in and session (SystemService is the only caller).
    QCoro::Task<void> authenticate(QString userName, QString password, bool rememberCredentials) override;
    QCoro::Task<void> tryReauthenticate() override;
    QCoro::Task<std::optional<QString>> getApiToken() override;
    QCoro::Task<bool> logOut(bool withoutValidSession) override;
    QCoro::Task<bool> globalLogOut() override;
    // Drops the pool so that the next operation builds it from the current configuration.
    void reset();
    void resetUserPool() override { reset(); }
    void resetStates() override;

    // Sign-in challenges.
    QCoro::Task<void> sendMfaCode(QString code);
    QCoro::Task<void> sendNewPassword(QString newPassword, bool rememberChoice);
    QCoro::Task<void> confirmSignUp(QString code);
    QCoro::Task<void> resendSignUpConfirmationMessage();
    QCoro::Task<void> requestPasswordReset(QString userName);
    // Another reset code for the user whose sign-in asked for a reset.
    QCoro::Task<void> resendPasswordResetCode();
    QCoro::Task<void> completePasswordReset(QString newPassword, QString code);
    QCoro::Task<bool> confirmIdentity(QString password, MfaCodeRequester mfaCodeRequester);

    // Account security.
    QCoro::Task<void> changeMfaType(MfaType target);
    QCoro::Task<std::optional<QString>> getSoftwareTokenSecret();
    QCoro::Task<void> sendSoftwareTokenAssociationResponse(QString code);
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<void> changePhoneNumber(QString number);
    QCoro::Task<void> sendPhoneNumberVerificationCode(QString code);

    // Internal steps, public for the tests.
    QCoro::Task<std::shared_ptr<userpool::CognitoUserPool>> _getUserPool();
    QCoro::Task<User> _getNewUser(QString userName);
    User _getUser() const;
    QCoro::Task<void> _handleValidLogin(User user);
    QCoro::Task<void> _updateUserData();
    QCoro::Task<QMap<QString, QString>> _fetchUserAttributes();
    [[noreturn]] void _throwCommonExceptions(
        std::exception_ptr error, const QString &trace, bool signalSessionLoss);
    // Maps an operation's error through its table, then the common mapping; returns when there is
    // none or it is no error for the operation.
    void _mapError(std::exception_ptr error, const QString &trace, const PoolErrorTable &table);
    bool _isSessionValid(const std::shared_ptr<userpool::CognitoUserSession> &session) const;
    QCoro::Task<User> _getAuthenticatedUser(bool withRetries = true);
    QCoro::Task<User> _reauthenticateFromToken();
    // Deletes the stored tokens of the current (or last) user without asking the pool.
    QCoro::Task<void> _forgetStoredSession();
    QCoro::Task<User> _reauthenticateFromSavedCredentials(QString loginName, QString password);

    // The seconds left until the validity margin begins to count.
    static constexpr qint64 validityMarginSeconds = 100;
    static constexpr int recoveryPauseMs = 5000;

private:
    QCoro::Task<void> _enableSmsMfa(User user);
    QCoro::Task<void> _disableSmsMfa(User user);
    QCoro::Task<void> _enableAuthenticatorMfa(User user);
    QCoro::Task<void> _disableAuthenticatorMfa(User user);
    QCoro::Task<bool> _checkPasswordCheckMfa(
        User user, MfaCodeRequester mfaCodeRequester, std::exception_ptr challenge, QString trace);
    // Logs the incompatibility warning when the server does not fit this client.
    bool isPlatformCompatible() const;
    void notifySessionLost();
    // Throws the rule's code after its effect; returns for a rule that names no error.
    void _throwRule(const PoolRule &rule, const QString &poolMessage);

    SystemService *m_systemService;
    std::shared_ptr<userpool::CognitoUserPool> m_userPool;
    AsyncMutex m_poolLock;
    User m_currentUser;
};

} // namespace vantra
