/*
 * Holds the login page's texts and logic. It has translated messages, a shared mapping from
 * authentication error codes to a snackbar or a message dialog, and LoginPageController, which
 * loads remembered credentials, logs in and runs the two-dialog password reset. Each asynchronous
 * step takes a Presence before awaiting and checks alive() or shown() afterwards, so results
 * arriving after the page is gone or hidden are dropped. Login and the password reset both check
 * platform compatibility first and stop with a message if it fails.
 */
#include "login_page.h"

#include "authentication/authentication_exceptions.h"
#include "common/common_texts.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/snackbar.h"

#include <QCoreApplication>
#include <QDateTime>

namespace vantra {

namespace login_page {

namespace {
QString text(const char *source)
{
    // The source text is the lookup key in the LoginPage context; without a translation Qt returns
    // the source itself.
    return QCoreApplication::translate("LoginPage", source);
}
} // namespace

QString credentialsIncorrectText()
{
    return text("Your login credentials are not correct.");
}
QString userDeactivatedText()
{
    return text("This user is deactivated,");
}
QString requiredAttributesMissingText()
{
    return text("Your account needs details that cannot be entered here. Please contact your administrator.");
}
QString clientOutdatedText()
{
    return text("The app is outdated. Please update to the most recent version.");
}
QString platformOutdatedText()
{
    return text("The app is not compatible with the currently selected server.");
}
QString serverUnreachableText()
{
    return text("Failed to connect to server. Please check your network connection.");
}
QString passwordPolicyText()
{
    return common_texts::passwordPolicy();
}
QString passwordResetRequiredText()
{
    return text("For security reasons, you have to reset your password before performing further actions.");
}
QString tooManyRequestsText()
{
    return common_texts::tooManyRequests();
}
QString sessionNotRestoredText()
{
    return common_texts::sessionNotRestored();
}
QString poolNotInitializedText(const QString &serverAddress)
{
    // %1 is replaced by the server address, so the message names the server that failed.
    return text(
        "Unable to connect to server '%1'. Please check your network connection and app settings. Then "
        "try again.")
        .arg(serverAddress);
}
QString authenticationServerUnreachableText()
{
    return common_texts::authenticationServerUnreachable();
}
QString errorOccurredText()
{
    return text("An error occurred");
}
QString passwordChangedText()
{
    return text("The password was changed successfully. Please log in again.");
}

void handleCommonErrors(std::optional<int> code, QObject *page)
{
    // A missing code becomes -1 and, unless it matches one of the cases, gets the generic error
    // text.
    switch (code.value_or(-1)) {
    case AuthenticationException::PasswordPolicy:
        showTextSnackbar(passwordPolicyText(), page);
        break;
    case AuthenticationException::PasswordResetRequired:
        showTextSnackbar(passwordResetRequiredText(), page);
        break;
    case AuthenticationException::TooManyRequests:
        showTextSnackbar(tooManyRequestsText(), page);
        break;
    case AuthenticationException::SessionNotRecoverable:
        // Session and pool failures get a message dialog; the other cases get a snackbar.
        QelSimpleDialogs::showMessageDialog(sessionNotRestoredText(), page);
        break;
    case AuthenticationException::PoolNotInitialized:
        QelSimpleDialogs::showMessageDialog(
            poolNotInitializedText(SignInServices::current()->apiBaseUrl()), page);
        break;
    case AuthenticationException::ConnectionFailed:
        showTextSnackbar(authenticationServerUnreachableText(), page);
        break;
    default:
        showTextSnackbar(errorOccurredText(), page);
    }
}

} // namespace login_page

namespace {
bool isTrue(const QVariant &result)
{
    // Only a real boolean true counts; a dialog result such as the string "true" or the integer 1
    // gives false.
    return result.typeId() == QMetaType::Bool && result.toBool();
}
} // namespace

LoginPageController::LoginPageController(QObject *parent)
    : PageController(parent)
    , m_versionLine(SignInServices::current()->versionLine())
{
}

void LoginPageController::setEmail(const QString &email)
{
    // This setter and the two that follow emit only on a real change, so bindings are not
    // retriggered.
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
}

void LoginPageController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
}

void LoginPageController::setRememberCredentials(bool remember)
{
    if (m_rememberCredentials == remember)
        return;
    m_rememberCredentials = remember;
    emit rememberCredentialsChanged();
}

QUrl LoginPageController::startResetPasswordDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/password_reset/StartResetPasswordDialog.qml"));
}

QUrl LoginPageController::finishResetPasswordDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/password_reset/FinishResetPasswordDialog.qml"));
}

void LoginPageController::load()
{
    detach(loadTask(), QStringLiteral("Loading the remembered credentials"));
}

QCoro::Task<void> LoginPageController::loadTask()
{
    const Presence here = presence();
    const RememberedCredentials remembered = co_await SignInServices::current()->rememberedCredentials();
    // alive() suffices here: filling the fields of a hidden but living page is harmless.
    if (!here.alive())
        co_return;
    setEmail(remembered.loginName);
    setPassword(remembered.password);
    setRememberCredentials(remembered.remember);
    const QString version = SignInServices::current()->versionLine();
    if (version != m_versionLine) {
        m_versionLine = version;
        emit versionLineChanged();
    }
}

void LoginPageController::submitEmail()
{
    // Enter in the email field only moves focus to the password field; it does not log in.
    emit focusPasswordRequested();
}

void LoginPageController::login()
{
    detach(_handleLogin(), QStringLiteral("Login"));
}

void LoginPageController::resetPassword()
{
    detach(_handlePasswordReset(), QStringLiteral("Password reset"));
}

QCoro::Task<void> LoginPageController::_fixRefreshProblem()
{
    // Stores the current local time, ISO formatted with milliseconds, under LastLogin before each
    // login attempt.
    co_await SignInServices::current()->setPropertyValue(
        QStringLiteral("LastLogin"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

QCoro::Task<void> LoginPageController::_handleLogin()
{
    const Presence here = presence();
    co_await _fixRefreshProblem();
    if (!here.alive())
        co_return;
    // An incompatible platform has already shown its message, so this just stops; a hidden page
    // also stops.
    const bool compatible = co_await checkPlatformCompatibility();
    if (!compatible || !here.shown())
        co_return;
    const std::optional<AuthenticationFailure> failure = co_await authenticationFailureOf(
        SignInServices::current()->login(m_email.trimmed(), m_password.trimmed(), m_rememberCredentials));
    if (!failure || !here.shown())
        co_return;
    const std::optional<int> code = failure->code;
    // The three login-specific codes get their own texts; every other code goes through the shared
    // mapping.
    if (code == AuthenticationException::IncorrectUsernameOrPassword)
        showSnackbar(login_page::credentialsIncorrectText());
    else if (code == AuthenticationException::UserDisabled)
        showSnackbar(login_page::userDeactivatedText());
    else if (code == AuthenticationException::RequiredAttributesMissing)
        showSnackbar(login_page::requiredAttributesMissingText());
    else
        login_page::handleCommonErrors(code, m_page);
}

QCoro::Task<bool> LoginPageController::checkPlatformCompatibility()
{
    const Presence here = presence();
    SignInServices *services = SignInServices::current();
    // API infos are refreshed only while compatibility is unknown; still unknown afterwards is
    // reported as an unreachable server.
    if (services->platformCompatibility() == PlatformCompatibility::Unknown)
        co_await services->refreshApiInfos();
    if (!here.shown())
        co_return false;
    switch (services->platformCompatibility()) {
    case PlatformCompatibility::Compatible:
        co_return true;
    case PlatformCompatibility::ClientOutdated:
        showSnackbar(login_page::clientOutdatedText());
        break;
    case PlatformCompatibility::PlatformOutdated:
        showSnackbar(login_page::platformOutdatedText());
        break;
    case PlatformCompatibility::Unknown:
        showSnackbar(login_page::serverUnreachableText());
        break;
    }
    co_return false;
}

QCoro::Task<void> LoginPageController::_handlePasswordReset()
{
    const Presence here = presence();
    const bool compatible = co_await checkPlatformCompatibility();
    if (!compatible || !here.shown())
        co_return;
    // failed, not code, marks the failure, since an exception's code may be empty and still needs
    // the generic text.
    bool failed = false;
    std::optional<int> code;
    try {
        QVariantMap properties;
        properties.insert(QStringLiteral("email"), m_email.trimmed());
        // The first dialog is prefilled with the trimmed email the user has typed.
        const QVariant requested = co_await QelSimpleDialogs::showDialogWithSnackbar(
            m_page, startResetPasswordDialogUrl(), properties);
        // A cancelled or non-boolean result from the first dialog ends the reset before the second
        // dialog opens.
        if (!isTrue(requested) || !here.shown())
            co_return;
        const QVariant reset
            = co_await QelSimpleDialogs::showDialogWithSnackbar(m_page, finishResetPasswordDialogUrl());
        if (isTrue(reset) && here.shown())
            showSnackbar(login_page::passwordChangedText());
    } catch (const AuthenticationException &e) {
        failed = true;
        code = e.code();
    }
    // Errors are handled after the try block and only if the page is still shown; exceptions other
    // than AuthenticationException are not caught here.
    if (failed && here.shown())
        login_page::handleCommonErrors(code, m_page);
}

} // namespace vantra
