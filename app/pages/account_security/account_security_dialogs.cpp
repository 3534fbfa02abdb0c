/*
 * Controllers behind the account security dialogs, plus a singleton that opens those dialogs. Each
 * Q_INVOKABLE entry point detaches a coroutine that checks the input locally, awaits an operation
 * from AccountSecurityOperations::current(), maps AuthenticationException codes to snackbar texts
 * or to ManageAccountErrors, and emits closeRequested when it succeeds. Every task takes a
 * Presence before its first await and checks here.alive() after each await before it touches the
 * controller or m_page again. Changing the phone number opens the verification dialog and waits
 * for it. Registering the authenticator starts the MFA switch detached and closes at once.
 * AccountSecurityDialogs loads each dialog's QML from resources through QelSimpleDialogs.
 */
#include "account_security_dialogs.h"

#include "account_security_operations.h"
#include "authentication/authentication_exceptions.h"
#include "common/common_texts.h"
#include "common/detach.h"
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

// Reports a failed switch through the root messenger: the dialog is gone by then.
QCoro::Task<void> switchToAuthenticator(QCoro::Task<void> change)
{
    // The code stays empty for a StateError, so the test below falls through to the generic text.
    // Only an AuthenticationException carrying TemporarySessionLoss selects the connection text.
    std::optional<int> code;
    bool failed = false;
    // Awaiting the change rethrows its exception here. Only these two kinds become a snackbar; any
    // other kind leaves this task.
    try {
        co_await std::move(change);
    } catch (const AuthenticationException &error) {
        failed = true;
        code = error.code();
        logger().w(QStringLiteral("Switching to the authenticator failed"),
            describeException(std::current_exception()));
    } catch (const StateError &error) {
        failed = true;
        logger().w(QStringLiteral("Switching to the authenticator failed"), QString::fromUtf8(error.what()));
    }
    // An empty optional compares unequal to the enum value, so an exception without a code also
    // gets otherErrorText.
    if (failed)
        showTextSnackbar(code == AuthenticationException::TemporarySessionLoss
                ? RegisterSoftwareAuthenticatorDialogController::connectionFailedText()
                : RegisterSoftwareAuthenticatorDialogController::otherErrorText());
}

} // namespace

// --- AccountDialogController

AccountSecurityOperations *AccountDialogController::operations()
{
    // The operations are looked up on every call, so operations installed after a controller was
    // built are still the ones used.
    return AccountSecurityOperations::current();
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
    // Returns at once while the task runs on. Failures that escape the task reach detach under
    // this label.
    detach(okTask(currentPassword, newPassword, confirmation), QStringLiteral("Changing the password"));
}

QCoro::Task<void> ChangePasswordDialogController::okTask(
    QString currentPassword, QString newPassword, QString confirmation)
{
    // Taken before the first await so that each later step can check whether the controller still
    // exists.
    const Presence here = presence();
    // No password of the pool is this short: refused without asking it.
    if (currentPassword.size() < 2) {
        showSnackbar(incorrectCurrentPasswordText());
        co_return;
    }
    // The strings are compared exactly, so a difference in case or spacing counts as a mismatch.
    // Two empty fields pass and go to the pool.
    if (newPassword != confirmation) {
        showSnackbar(passwordsDoNotMatchText());
        co_return;
    }
    try {
        // Only AuthenticationException is caught. A StateError thrown when no provider is signed
        // in escapes to detach.
        co_await operations()->changePassword(currentPassword, newPassword);
    } catch (const AuthenticationException &error) {
        // The error handling uses m_page, so it runs only while the controller is alive.
        if (here.alive())
            ManageAccountErrors::handleCommonErrors(error, m_page);
        co_return;
    }
    if (!here.alive())
        co_return;
    // The success message is awaited first, so the dialog closes only after the message has been
    // dismissed.
    co_await QelSimpleDialogs::showMessageDialog(successText(), m_page);
    if (here.alive())
        emit closeRequested(true);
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
    // An empty number shows the translated placeholder. hasCurrentNumber reads the same field
    // captured at construction, so neither value changes later.
    return m_currentNumber.isEmpty() ? notSpecifiedText() : m_currentNumber;
}

void ChangePhoneNumberDialogController::verify(const QString &number)
{
    // The number goes to the pool untrimmed; this side does no format check.
    detach(verifyTask(number), QStringLiteral("Changing the phone number"));
}

QCoro::Task<void> ChangePhoneNumberDialogController::verifyTask(QString number)
{
    const Presence here = presence();
    try {
        // The pool checks the format and sends a code to the new number.
        co_await operations()->changePhoneNumber(number);
    } catch (const AuthenticationException &error) {
        if (!here.alive())
            co_return;
        // Only InvalidPhoneNumber gets its own text. Every other code goes through the shared
        // account error handling.
        if (error.code() == AuthenticationException::InvalidPhoneNumber)
            showSnackbar(invalidFormatText());
        else
            ManageAccountErrors::handleCommonErrors(error, m_page);
        co_return;
    }
    if (!here.alive())
        co_return;
    // The change dialog stays open beneath the verification dialog, which opens above the same
    // page. An invalid result counts as not verified.
    const QVariant verified = co_await AccountSecurityDialogs::showVerifyPhoneNumberDialog(m_page);
    // Closed whether or not the number was verified; a cancelled one stays unverified.
    if (here.alive())
        emit closeRequested(verified.isValid() && verified.toBool());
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
    detach(okTask(code), QStringLiteral("Verifying the phone number"));
}

void VerifyPhoneNumberDialogController::submit(const QString &code)
{
    // Unlike ok, this path skips the empty check, so an empty code is sent to the pool unchanged.
    detach(verifyTask(code), QStringLiteral("Verifying the phone number"));
}

QCoro::Task<void> VerifyPhoneNumberDialogController::okTask(QString code)
{
    if (code.isEmpty()) {
        showSnackbar(missingCodeText());
        co_return;
    }
    // ok only adds the empty check and then reuses verifyTask, so both paths share the same error
    // mapping.
    co_await verifyTask(code);
}

QCoro::Task<void> VerifyPhoneNumberDialogController::verifyTask(QString code)
{
    const Presence here = presence();
    try {
        co_await operations()->sendPhoneNumberVerificationCode(code);
    } catch (const AuthenticationException &error) {
        if (!here.alive())
            co_return;
        // Only InvalidAttributeVerificationCode gets its own text. Other codes go through the
        // shared account error handling.
        if (error.code() == AuthenticationException::InvalidAttributeVerificationCode)
            showSnackbar(invalidCodeText());
        else
            ManageAccountErrors::handleCommonErrors(error, m_page);
        co_return;
    }
    if (here.alive())
        emit closeRequested(true);
}

// --- RegisterSoftwareAuthenticatorDialogController

QString RegisterSoftwareAuthenticatorDialogController::keyUri(const QString &secret)
{
    return QStringLiteral("otpauth://totp/") + QStringLiteral("Vantra") + QStringLiteral("?secret=") + secret;
}

QString RegisterSoftwareAuthenticatorDialogController::storeUrl()
{
    // The URL comes from the VANTRA_AUTHENTICATOR_STORE_URL macro, fixed at build time.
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
    // Setting an equal secret emits nothing. qrPayload shares secretChanged, so it is re-read only
    // when the secret really changes.
    if (m_secret == secret)
        return;
    m_secret = secret;
    emit secretChanged();
}

void RegisterSoftwareAuthenticatorDialogController::copySecret() const
{
    // When there is no clipboard, nothing is copied and nothing is reported.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_secret);
}

bool RegisterSoftwareAuthenticatorDialogController::openStorePage() const
{
    const QUrl url(storeUrl());
    platform::UrlLauncher *launcher = platform::PlatformPlugins::instance().urlLauncher();
    // Evaluation short-circuits: launch is tried only when a launcher exists and accepts the URL.
    // Any of the three failures logs the URL and returns false.
    if (!launcher || !launcher->canLaunch(url) || !launcher->launch(url)) {
        logger().e(QStringLiteral("Could not launch ") + url.toString());
        return false;
    }
    return true;
}

void RegisterSoftwareAuthenticatorDialogController::ok(const QString &code)
{
    detach(okTask(code), QStringLiteral("Registering the authenticator"));
}

QCoro::Task<void> RegisterSoftwareAuthenticatorDialogController::okTask(QString code)
{
    // An empty code is refused before a Presence is taken or the pool is asked.
    if (code.isEmpty()) {
        showSnackbar(missingCodeText());
        co_return;
    }
    const Presence here = presence();
    try {
        co_await operations()->sendSoftwareTokenAssociationResponse(code);
    } catch (const AuthenticationException &error) {
        if (!here.alive())
            co_return;
        // value_or(-1) sends an exception without a code to the default branch.
        switch (error.code().value_or(-1)) {
        case AuthenticationException::InvalidSoftwareTokenCode:
            showSnackbar(invalidCodeText());
            break;
        case AuthenticationException::TemporarySessionLoss:
            showSnackbar(connectionFailedText());
            break;
        default:
            showSnackbar(otherErrorText());
            break;
        }
        co_return;
    }
    if (!here.alive())
        co_return;
    // Completes in the background; the account page follows the provider's notification. The
    // dialog is gone by the time a failure is known: it is reported through the root messenger.
    detach(switchToAuthenticator(operations()->changeMfaType(MfaType::SOFTWARE_AUTHENTICATOR)),
        QStringLiteral("Switching to the authenticator"));
    // The dialog closes without waiting for the switch. Emitting needs no further alive check
    // because nothing has been awaited since the check above.
    emit closeRequested(true);
}

// --- AccountSecurityDialogs

AccountSecurityDialogs::AccountSecurityDialogs(QObject *parent)
    : QObject(parent)
{
}

AccountSecurityDialogs *AccountSecurityDialogs::instance()
{
    // Created with no parent on the first call and never deleted, so the QML singleton and C++
    // callers share one object.
    static AccountSecurityDialogs *dialogs = new AccountSecurityDialogs();
    return dialogs;
}

AccountSecurityDialogs *AccountSecurityDialogs::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership stops the QML engine from deleting the shared instance when its JavaScript
    // wrapper is collected.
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
    // The secret reaches the dialog as its "secret" property. Nothing else is passed.
    properties.insert(QStringLiteral("secret"), secret);
    co_return co_await QelSimpleDialogs::showDialogWithSnackbar(
        page, registerSoftwareAuthenticatorDialogUrl(), std::move(properties));
}

void AccountSecurityDialogs::openChangePasswordDialog(QObject *page)
{
    // The returned task is dropped, so the dialog's result is never observed here.
    showChangePasswordDialog(page);
}

void AccountSecurityDialogs::openChangePhoneNumberDialog(QObject *page)
{
    showChangePhoneNumberDialog(page);
}

} // namespace vantra
