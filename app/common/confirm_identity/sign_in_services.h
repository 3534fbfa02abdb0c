#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"
#include "src/system/system_service.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra {

class AuthenticationService;

// The credentials the login form starts with.
struct RememberedCredentials {
    QString loginName;
    QString password;
    bool remember = false;
};

// What the sign-in pages, the password reset dialogs and the identity confirmation need of the
// system service and the authentication provider. The running program uses the process-wide
// services; tests install a fake and read what was asked for.
class APP_EXPORT SignInServices {
public:
    using MfaCodeRequester = std::function<QCoro::Task<std::optional<QString>>(MfaCodeSource)>;

    virtual ~SignInServices() = default;

    // The installed services, or the process-wide ones.
    static SignInServices *current();
    // nullptr: back to the process-wide services.
    static void install(SignInServices *services);

    // System service.
    virtual QCoro::Task<RememberedCredentials> rememberedCredentials() = 0;
    virtual bool rememberCredentials() const = 0;
    // "Vantra 1.2.3 (Build 45)"; empty before the system service is ready.
    virtual QString versionLine() const = 0;
    virtual QCoro::Task<void> setPropertyValue(QString key, QString value) = 0;
    virtual PlatformCompatibility platformCompatibility() const = 0;
    virtual QCoro::Task<void> refreshApiInfos() = 0;
    virtual QString apiBaseUrl() const = 0;
    virtual QCoro::Task<void> login(QString loginName, QString password, bool rememberCredentials) = 0;
    virtual QCoro::Task<bool> logout(bool bWithoutValidSession) = 0;

    // Authentication provider.
    virtual AuthenticationService *authenticationState() const = 0;
    virtual QCoro::Task<void> sendMfaCode(QString code) = 0;
    virtual QCoro::Task<void> sendNewPassword(QString newPassword, bool rememberChoice) = 0;
    virtual QCoro::Task<void> confirmSignUp(QString code) = 0;
    virtual QCoro::Task<void> resendSignUpConfirmationMessage() = 0;
    // A new password-reset code for the user whose sign-in asked for a reset.
    virtual QCoro::Task<void> resendPasswordResetCode() = 0;
    virtual QCoro::Task<void> requestPasswordReset(QString userName) = 0;
    virtual QCoro::Task<void> completePasswordReset(QString newPassword, QString code) = 0;
    virtual QCoro::Task<bool> confirmIdentity(QString password, MfaCodeRequester mfaCodeRequester) = 0;
};

} // namespace vantra
