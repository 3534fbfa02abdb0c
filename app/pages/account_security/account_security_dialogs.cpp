#include "account_security_dialogs.h"

#include "account_security_operations.h"
#include "authentication/authentication_exceptions.h"
#include "common/common_texts.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"
#include "pages/manage_account/manage_account_errors.h"
#include "platform/platform_plugins.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>

namespace vantra {

namespace {

QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logger().e(what, describeException(std::current_exception()), currentStackTrace());
    }
}

} // namespace

// --- AccountDialogController

AccountDialogController::AccountDialogController(QObject *parent)
    : QObject(parent)
{
}

void AccountDialogController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

AccountSecurityOperations *AccountDialogController::operations()
{
    return AccountSecurityOperations::current();
}

void AccountDialogController::start(QCoro::Task<void> task, const char *what)
{
    runLogged(std::move(task), QString::fromLatin1(what));
}

// --- ChangePasswordDialogController

QString ChangePasswordDialogController::incorrectCurrentPasswordText()
{
    return common_texts::incorrectCurrentPassword();
}

QString ChangePasswordDialogController::passwordsDoNotMatchText()
{
    return tr("The passwords do not match.");
}

QString ChangePasswordDialogController::successText()
{
    return tr("The password was changed successfully.");
}

void ChangePasswordDialogController::ok(
    const QString &currentPassword, const QString &newPassword, const QString &confirmation)
{
    start(okTask(currentPassword, newPassword, confirmation), "Changing the password failed");
}

QCoro::Task<void> ChangePasswordDialogController::okTask(
    QString currentPassword, QString newPassword, QString confirmation)
{
    QPointer<ChangePasswordDialogController> self(this);
    // No password of the pool is this short: refused without asking it.
    if (currentPassword.size() < 2) {
        showTextSnackbar(incorrectCurrentPasswordText(), m_page);
        co_return;
    }
    if (newPassword != confirmation) {
        showTextSnackbar(passwordsDoNotMatchText(), m_page);
        co_return;
    }
    try {
        co_await operations()->changePassword(currentPassword, newPassword);
    } catch (const AuthenticationException &error) {
        if (self)
            ManageAccountErrors::handleCommonErrors(error, self->m_page);
        co_return;
    }
    if (!self)
        co_return;
    co_await QelSimpleDialogs::showMessageDialog(successText(), self->m_page);
    if (self)
        emit self->closeRequested(true);
}

// --- ChangePhoneNumberDialogController

ChangePhoneNumberDialogController::ChangePhoneNumberDialogController(QObject *parent)
    : AccountDialogController(parent)
    , m_currentNumber(operations()->phoneNumber())
{
}

QString ChangePhoneNumberDialogController::invalidFormatText()
{
    return tr("The provided phone number format is invalid.");
}

QString ChangePhoneNumberDialogController::notSpecifiedText()
{
    return tr("Not specified");
}

QString ChangePhoneNumberDialogController::currentNumberText() const
{
    return m_currentNumber.isEmpty() ? notSpecifiedText() : m_currentNumber;
}

void ChangePhoneNumberDialogController::verify(const QString &number)
{
    start(verifyTask(number), "Changing the phone number failed");
}

QCoro::Task<void> ChangePhoneNumberDialogController::verifyTask(QString number)
{
    QPointer<ChangePhoneNumberDialogController> self(this);
    try {
        // The pool checks the format and sends a code to the new number.
        co_await operations()->changePhoneNumber(number);
    } catch (const AuthenticationException &error) {
        if (!self)
            co_return;
        if (error.code() == AuthenticationException::InvalidPhoneNumber)
            showTextSnackbar(invalidFormatText(), self->m_page);
        else
            ManageAccountErrors::handleCommonErrors(error, self->m_page);
        co_return;
    }
    if (!self)
        co_return;
    const QVariant verified = co_await AccountSecurityDialogs::showVerifyPhoneNumberDialog(self->m_page);
    // Closed whether or not the number was verified; a cancelled one stays unverified.
    if (self)
        emit self->closeRequested(verified.isValid() && verified.toBool());
}

// --- VerifyPhoneNumberDialogController

QString VerifyPhoneNumberDialogController::missingCodeText()
{
    return tr("Please provide the verification code.");
}

QString VerifyPhoneNumberDialogController::invalidCodeText()
{
    return tr("The provided verification code is invalid.");
}

void VerifyPhoneNumberDialogController::ok(const QString &code)
{
    start(okTask(code), "Verifying the phone number failed");
}

void VerifyPhoneNumberDialogController::submit(const QString &code)
{
    start(verifyTask(code), "Verifying the phone number failed");
}

QCoro::Task<void> VerifyPhoneNumberDialogController::okTask(QString code)
{
    if (code.isEmpty()) {
        showTextSnackbar(missingCodeText(), m_page);
        co_return;
    }
    co_await verifyTask(code);
}

QCoro::Task<void> VerifyPhoneNumberDialogController::verifyTask(QString code)
{
    QPointer<VerifyPhoneNumberDialogController> self(this);
    try {
        co_await operations()->sendPhoneNumberVerificationCode(code);
    } catch (const AuthenticationException &error) {
        if (!self)
            co_return;
        if (error.code() == AuthenticationException::InvalidAttributeVerificationCode)
            showTextSnackbar(invalidCodeText(), self->m_page);
        else
            ManageAccountErrors::handleCommonErrors(error, self->m_page);
        co_return;
    }
    if (self)
        emit self->closeRequested(true);
}

// --- RegisterSoftwareAuthenticatorDialogController

QString RegisterSoftwareAuthenticatorDialogController::keyUri(const QString &secret)
{
    return QStringLiteral("otpauth://totp/") + QStringLiteral("Vantra") + QStringLiteral("?secret=") + secret;
}

QString RegisterSoftwareAuthenticatorDialogController::storeUrl()
{
    return QStringLiteral(VANTRA_AUTHENTICATOR_STORE_URL);
}

QString RegisterSoftwareAuthenticatorDialogController::missingCodeText()
{
    return tr("Please provide the multi-factor authentication code.");
}

QString RegisterSoftwareAuthenticatorDialogController::invalidCodeText()
{
    return tr("The provided code is invalid. Please check the code and try again.");
}

QString RegisterSoftwareAuthenticatorDialogController::connectionFailedText()
{
    return tr(
        "Failed to connect to authentication server. Multi-factor authentication could not be activated.");
}

QString RegisterSoftwareAuthenticatorDialogController::otherErrorText()
{
    return tr("An error occurred. Multi-factor authentication could not be activated.");
}

void RegisterSoftwareAuthenticatorDialogController::setSecret(const QString &secret)
{
    if (m_secret == secret)
        return;
    m_secret = secret;
    emit secretChanged();
}

void RegisterSoftwareAuthenticatorDialogController::copySecret() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_secret);
}

bool RegisterSoftwareAuthenticatorDialogController::openStorePage() const
{
    const QUrl url(storeUrl());
    platform::UrlLauncher *launcher = platform::PlatformPlugins::instance().urlLauncher();
    if (!launcher || !launcher->canLaunch(url) || !launcher->launch(url)) {
        logger().e(QStringLiteral("Could not launch ") + url.toString());
        return false;
    }
    return true;
}

void RegisterSoftwareAuthenticatorDialogController::ok(const QString &code)
{
    start(okTask(code), "Registering the authenticator failed");
}

QCoro::Task<void> RegisterSoftwareAuthenticatorDialogController::okTask(QString code)
{
    if (code.isEmpty()) {
        showTextSnackbar(missingCodeText(), m_page);
        co_return;
    }
    QPointer<RegisterSoftwareAuthenticatorDialogController> self(this);
    try {
        co_await operations()->sendSoftwareTokenAssociationResponse(code);
    } catch (const AuthenticationException &error) {
        if (!self)
            co_return;
        switch (error.code().value_or(-1)) {
        case AuthenticationException::InvalidSoftwareTokenCode:
            showTextSnackbar(invalidCodeText(), self->m_page);
            break;
        case AuthenticationException::TemporarySessionLoss:
            showTextSnackbar(connectionFailedText(), self->m_page);
            break;
        default:
            showTextSnackbar(otherErrorText(), self->m_page);
            break;
        }
        co_return;
    }
    if (!self)
        co_return;
    // Completes in the background; the account page follows the provider's notification. The
    // dialog is gone by the time a failure is known: it is reported through the root messenger.
    [](QCoro::Task<void> change) -> QCoro::Task<void> {
        std::optional<int> code;
        bool failed = false;
        try {
            co_await std::move(change);
        } catch (const AuthenticationException &error) {
            failed = true;
            code = error.code();
            logger().w(QStringLiteral("Switching to the authenticator failed"),
                describeException(std::current_exception()));
        } catch (const StateError &error) {
            failed = true;
            logger().w(
                QStringLiteral("Switching to the authenticator failed"), QString::fromUtf8(error.what()));
        }
        if (failed)
            showTextSnackbar(code == AuthenticationException::TemporarySessionLoss ? connectionFailedText()
                                                                                   : otherErrorText());
    }(operations()->changeMfaType(MfaType::SOFTWARE_AUTHENTICATOR));
    emit self->closeRequested(true);
}

// --- AccountSecurityDialogs

AccountSecurityDialogs::AccountSecurityDialogs(QObject *parent)
    : QObject(parent)
{
}

AccountSecurityDialogs *AccountSecurityDialogs::instance()
{
    static AccountSecurityDialogs *dialogs = new AccountSecurityDialogs();
    return dialogs;
}

AccountSecurityDialogs *AccountSecurityDialogs::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QUrl AccountSecurityDialogs::changePasswordDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/account_security/ChangePasswordDialog.qml"));
}

QUrl AccountSecurityDialogs::changePhoneNumberDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/account_security/ChangePhoneNumberDialog.qml"));
}

QUrl AccountSecurityDialogs::verifyPhoneNumberDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/account_security/VerifyPhoneNumberDialog.qml"));
}

QUrl AccountSecurityDialogs::registerSoftwareAuthenticatorDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/pages/account_security/RegisterSoftwareAuthenticatorDialog.qml"));
}

QCoro::Task<QVariant> AccountSecurityDialogs::showChangePasswordDialog(QObject *page)
{
    co_return co_await QelSimpleDialogs::showDialogWithSnackbar(page, changePasswordDialogUrl());
}

QCoro::Task<QVariant> AccountSecurityDialogs::showChangePhoneNumberDialog(QObject *page)
{
    co_return co_await QelSimpleDialogs::showDialogWithSnackbar(page, changePhoneNumberDialogUrl());
}

QCoro::Task<QVariant> AccountSecurityDialogs::showVerifyPhoneNumberDialog(QObject *page)
{
    co_return co_await QelSimpleDialogs::showDialogWithSnackbar(page, verifyPhoneNumberDialogUrl());
}

QCoro::Task<QVariant> AccountSecurityDialogs::showRegisterSoftwareAuthenticatorDialog(
    QObject *page, QString secret)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("secret"), secret);
    co_return co_await QelSimpleDialogs::showDialogWithSnackbar(
        page, registerSoftwareAuthenticatorDialogUrl(), std::move(properties));
}

void AccountSecurityDialogs::openChangePasswordDialog(QObject *page)
{
    showChangePasswordDialog(page);
}

void AccountSecurityDialogs::openChangePhoneNumberDialog(QObject *page)
{
    showChangePhoneNumberDialog(page);
}

} // namespace vantra
