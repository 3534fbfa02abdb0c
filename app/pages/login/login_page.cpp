#include "login_page.h"

#include "authentication/authentication_exceptions.h"
#include "common/common_texts.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/dialog.h"
#include "common/snackbar.h"

#include <QCoreApplication>
#include <QDateTime>

namespace vantra {

namespace login_page {

namespace {
QString text(const char *source)
{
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
    return result.typeId() == QMetaType::Bool && result.toBool();
}
} // namespace

LoginPageController::LoginPageController(QObject *parent)
    : QObject(parent)
    , m_versionLine(SignInServices::current()->versionLine())
{
}

void LoginPageController::setEmail(const QString &email)
{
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

void LoginPageController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void LoginPageController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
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
    runDetached(loadTask(), QStringLiteral("Loading the remembered credentials"));
}

QCoro::Task<void> LoginPageController::loadTask()
{
    QPointer<LoginPageController> self(this);
    const RememberedCredentials remembered = co_await SignInServices::current()->rememberedCredentials();
    if (!self)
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
    emit focusPasswordRequested();
}

void LoginPageController::login()
{
    runDetached(_handleLogin(), QStringLiteral("Login"));
}

void LoginPageController::resetPassword()
{
    runDetached(_handlePasswordReset(), QStringLiteral("Password reset"));
}

QCoro::Task<void> LoginPageController::_fixRefreshProblem()
{
    co_await SignInServices::current()->setPropertyValue(
        QStringLiteral("LastLogin"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

QCoro::Task<void> LoginPageController::_handleLogin()
{
    QPointer<LoginPageController> self(this);
    co_await _fixRefreshProblem();
    if (!self)
        co_return;
    const bool compatible = co_await checkPlatformCompatibility();
    if (!compatible || !self || !self->m_shown)
        co_return;
    bool failed = false;
    std::optional<int> code;
    try {
        co_await SignInServices::current()->login(
            m_email.trimmed(), m_password.trimmed(), m_rememberCredentials);
    } catch (const AuthenticationException &e) {
        failed = true;
        code = e.code();
    }
    if (!failed || !self || !self->m_shown)
        co_return;
    if (code == AuthenticationException::IncorrectUsernameOrPassword)
        showTextSnackbar(login_page::credentialsIncorrectText(), m_page);
    else if (code == AuthenticationException::UserDisabled)
        showTextSnackbar(login_page::userDeactivatedText(), m_page);
    else if (code == AuthenticationException::RequiredAttributesMissing)
        showTextSnackbar(login_page::requiredAttributesMissingText(), m_page);
    else
        login_page::handleCommonErrors(code, m_page);
}

QCoro::Task<bool> LoginPageController::checkPlatformCompatibility()
{
    QPointer<LoginPageController> self(this);
    SignInServices *services = SignInServices::current();
    if (services->platformCompatibility() == PlatformCompatibility::Unknown)
        co_await services->refreshApiInfos();
    if (!self || !self->m_shown)
        co_return false;
    switch (services->platformCompatibility()) {
    case PlatformCompatibility::Compatible:
        co_return true;
    case PlatformCompatibility::ClientOutdated:
        showTextSnackbar(login_page::clientOutdatedText(), m_page);
        break;
    case PlatformCompatibility::PlatformOutdated:
        showTextSnackbar(login_page::platformOutdatedText(), m_page);
        break;
    case PlatformCompatibility::Unknown:
        showTextSnackbar(login_page::serverUnreachableText(), m_page);
        break;
    }
    co_return false;
}

QCoro::Task<void> LoginPageController::_handlePasswordReset()
{
    QPointer<LoginPageController> self(this);
    const bool compatible = co_await checkPlatformCompatibility();
    if (!compatible || !self || !self->m_shown)
        co_return;
    bool failed = false;
    std::optional<int> code;
    try {
        QVariantMap properties;
        properties.insert(QStringLiteral("email"), m_email.trimmed());
        const QVariant requested = co_await QelSimpleDialogs::showDialogWithSnackbar(
            m_page, startResetPasswordDialogUrl(), properties);
        if (!isTrue(requested) || !self || !self->m_shown)
            co_return;
        const QVariant reset
            = co_await QelSimpleDialogs::showDialogWithSnackbar(m_page, finishResetPasswordDialogUrl());
        if (isTrue(reset) && self && self->m_shown)
            showTextSnackbar(login_page::passwordChangedText(), m_page);
    } catch (const AuthenticationException &e) {
        failed = true;
        code = e.code();
    }
    if (failed && self && self->m_shown)
        login_page::handleCommonErrors(code, m_page);
}

} // namespace vantra
