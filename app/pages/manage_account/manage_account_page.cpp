/*
 * Controls the manage-account page: it reads phone number, home area and MFA kind from
 * ManageAccountServices and starts each account action as a detached coroutine. Sensitive actions
 * first pass identityConfirmed. Every coroutine takes the page's presence before awaiting and
 * afterwards acts only while the page is shown, or at least still alive. current() builds a
 * snapshot of the displayed values; m_frozen holds one from the start of a global logout and keeps
 * it after a successful logout, and busy is set for the logout's duration.
 */
#include "manage_account_page.h"

#include "authentication/authentication_exceptions.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/mfa_check.h"
#include "common/snackbar.h"
#include "manage_account_errors.h"
#include "manage_account_services.h"
#include "pages/account_security/account_security_dialogs.h"
#include "pages/all_areas/all_areas_page.h"
#include "src/account/account_service.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace vantra {

namespace {
// One context with the page's view and the shared error presentation.
QString text(const char *source)
{
    return QCoreApplication::translate("ManageAccountPage", source);
}
} // namespace

ManageAccountPageController::ManageAccountPageController(QObject *parent)
    : PageController(parent)
{
    // Shown from the start: the view reports only when it is covered.
    m_shown = true;
    // The services' changes are relayed as the controller's own changed signal, which setBusy also
    // emits.
    connect(services(), &ManageAccountServices::changed, this, &ManageAccountPageController::changed);
}

ManageAccountServices *ManageAccountPageController::services()
{
    return ManageAccountServices::current();
}

void ManageAccountPageController::setBusy(bool busy)
{
    // Emits only on a real change, so repeated calls with the same value do not refresh the view.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

// --- Texts

QString ManageAccountPageController::notProvidedText()
{
    return text("Not provided");
}
QString ManageAccountPageController::setHomeAreaText()
{
    return text("Set your home area!");
}
QString ManageAccountPageController::homeAreaSelectionTitle()
{
    return text("Home area selection");
}
QString ManageAccountPageController::settingsNotLoadedText()
{
    return text("Home Area cannot be changed because account settings could not be fully loaded. "
                "Please logout and login again.");
}
QString ManageAccountPageController::homeAreaSetText()
{
    return text("Your home area was set. It may take up to a few minutes for the changes to take effect.");
}
QString ManageAccountPageController::homeAreaFailedText()
{
    return text("Failed to set home area. Please try again later!");
}
QString ManageAccountPageController::verifyPhoneFirstText()
{
    return text("To use this feature, you must verify your phone number.");
}
QString ManageAccountPageController::smsActivationFailedText()
{
    return text("An error occurred. SMS authentication could not be activated.");
}
QString ManageAccountPageController::featureNotAvailableText()
{
    return text("This feature is currently not available.");
}
QString ManageAccountPageController::disableMfaTitle()
{
    return text("No multi-factor authentification");
}
QString ManageAccountPageController::disableMfaQuestion()
{
    return text("Do you really want to deactivate multi-factor authentification?");
}
QString ManageAccountPageController::globalLogoutTitle()
{
    return text("Log out all devices");
}
QString ManageAccountPageController::globalLogoutQuestion()
{
    return text("Would you like to log out on all devices from Vantra?");
}
QString ManageAccountPageController::globalLogoutSuccessText()
{
    return text("Logout from all devices was successful. You will be logged out now.");
}
QString ManageAccountPageController::globalLogoutFailedText()
{
    return text("Logging out on all devices failed. Please try again later.");
}

// --- State shown

ManageAccountPageController::Shown ManageAccountPageController::current() const
{
    Shown shown;
    shown.phoneNumber = services()->phoneNumber();
    const std::optional<QString> home = services()->userHomeCn();
    // The home area has a name only if a home canonical name exists and the services can give it a
    // display name; either missing leaves nullopt, so homeAreaText shows "Set your home area!".
    shown.homeAreaName = home ? services()->areaDisplayName(*home) : std::nullopt;
    shown.mfaType = services()->mfaType();
    return shown;
}

QString ManageAccountPageController::phoneNumberText() const
{
    const QString number = shownNow().phoneNumber;
    // An empty number is shown as "Not provided", and phoneNumberProvided is then false.
    return number.isEmpty() ? notProvidedText() : number;
}

bool ManageAccountPageController::phoneNumberProvided() const
{
    return !shownNow().phoneNumber.isEmpty();
}

QString ManageAccountPageController::homeAreaText() const
{
    const std::optional<QString> name = shownNow().homeAreaName;
    return name ? *name : setHomeAreaText();
}

bool ManageAccountPageController::homeAreaSet() const
{
    return shownNow().homeAreaName.has_value();
}

MfaType ManageAccountPageController::mfaType() const
{
    return shownNow().mfaType;
}

QString ManageAccountPageController::mfaSummary() const
{
    // NONE breaks out to "deactivated"; any value outside the three handled kinds ends there too.
    switch (mfaType()) {
    case MfaType::SMS:
        return text("via SMS");
    case MfaType::SOFTWARE_AUTHENTICATOR:
        return text("via authenticator");
    case MfaType::NONE:
        break;
    }
    return text("deactivated");
}

// --- Actions

void ManageAccountPageController::changePhoneNumber()
{
    detach(_changePhoneNumber(), QStringLiteral("Changing the phone number"));
}

void ManageAccountPageController::changeHomeArea()
{
    detach(_changeHomeArea(), QStringLiteral("Changing the home area"));
}

void ManageAccountPageController::changePassword()
{
    detach(_createChangePasswordDialog(), QStringLiteral("Changing the password"));
}

void ManageAccountPageController::chooseMfa(int value)
{
    // A value from the view outside the range from NONE to SOFTWARE_AUTHENTICATOR, taken as
    // integers, is ignored before the cast.
    if (value < int(MfaType::NONE) || value > int(MfaType::SOFTWARE_AUTHENTICATOR))
        return;
    detach(_chooseMfa(MfaType(value)), QStringLiteral("Changing the multi-factor authentication"));
}

void ManageAccountPageController::globalLogout()
{
    detach(_globalLogout(), QStringLiteral("Signing out on all devices"));
}

QCoro::Task<bool> ManageAccountPageController::identityConfirmed()
{
    const Presence here = presence();
    const bool confirmed = co_await mfa_check::confirmIdentity(m_page);
    // True only if the user confirmed and the page is still shown after the confirmation dialog.
    co_return confirmed &&here.shown();
}

QCoro::Task<void> ManageAccountPageController::_changePhoneNumber()
{
    const Presence here = presence();
    // After confirmation only aliveness is required; the phone number dialog is then opened on
    // m_page.
    if (!co_await identityConfirmed() || !here.alive())
        co_return;
    co_await AccountSecurityDialogs::showChangePhoneNumberDialog(m_page);
}

QCoro::Task<void> ManageAccountPageController::_changeHomeArea()
{
    // With settings missing the user gets a message dialog and no choice is requested.
    if (!services()->areSettingAvailable()) {
        co_await QelSimpleDialogs::showMessageDialog(settingsNotLoadedText(), m_page);
        co_return;
    }
    emit homeAreaChoiceRequested();
}

AllAreasPageController *ManageAccountPageController::createHomeAreaChoice(QObject *owner)
{
    // Parented to owner, so the choice is destroyed together with it.
    auto *choice = new AllAreasPageController(owner);
    // Lives as long as its page, whatever QML's collector thinks of it.
    QJSEngine::setObjectOwnership(choice, QJSEngine::CppOwnership);
    choice->setService(services()->situationService());
    choice->setTitle(homeAreaSelectionTitle());
    // The QPointer lets the selection callback see whether this controller still exists when an
    // area is picked.
    QPointer<ManageAccountPageController> self(this);
    // Not a coroutine itself: the action object may go with its page while the write runs.
    choice->setOnSelect([self](Area *area) -> QCoro::Task<void> {
        // A null area or an empty canonical name yields a task that finishes at once, with no
        // write.
        const QString canonicalName = area ? area->canonicalName() : QString();
        if (!self || canonicalName.isEmpty())
            return []() -> QCoro::Task<void> { co_return; }();
        return self->_homeAreaChosen(canonicalName);
    });
    choice->load();
    return choice;
}

QCoro::Task<void> ManageAccountPageController::_homeAreaChosen(QString canonicalName)
{
    const Presence here = presence();
    // The snackbar reports the services' boolean result, and only while the page is still shown.
    const bool set = co_await services()->setUserHome(canonicalName);
    if (!here.shown())
        co_return;
    showSnackbar(set ? homeAreaSetText() : homeAreaFailedText());
}

QCoro::Task<void> ManageAccountPageController::_createChangePasswordDialog()
{
    // No identity confirmation: the dialog asks for the current password itself.
    co_await AccountSecurityDialogs::showChangePasswordDialog(m_page);
}

QCoro::Task<void> ManageAccountPageController::_chooseMfa(MfaType target)
{
    // Choosing the kind already in use does nothing, not even the identity check.
    if (target == mfaType())
        co_return;
    switch (target) {
    case MfaType::SMS:
        co_await _enableSmsMfa();
        break;
    case MfaType::SOFTWARE_AUTHENTICATOR:
        co_await _enableAuthenticatorMFA();
        break;
    case MfaType::NONE:
        co_await _disableMfa();
        break;
    }
}

QCoro::Task<void> ManageAccountPageController::_enableSmsMfa()
{
    const Presence here = presence();
    if (!co_await identityConfirmed() || !here.alive())
        co_return;
    // Phone verification is checked only after identity confirmation succeeded.
    if (!services()->phoneNumberVerified()) {
        showSnackbar(verifyPhoneFirstText());
        co_return;
    }
    // Both exception kinds give the same snackbar; any other exception leaves the task and reaches
    // detach.
    bool failed = false;
    try {
        co_await services()->changeMfaType(MfaType::SMS);
    } catch (const AuthenticationException &) {
        failed = true;
    } catch (const StateError &) {
        // The pool refused SMS for the number: as much a failure to report as any other.
        failed = true;
    }
    if (failed && here.shown())
        showSnackbar(smsActivationFailedText());
}

QCoro::Task<void> ManageAccountPageController::_enableAuthenticatorMFA()
{
    const Presence here = presence();
    if (!co_await identityConfirmed() || !here.alive())
        co_return;
    std::optional<QString> secret;
    try {
        // Only authentication errors are caught and presented; the common presentation may also
        // log the user out.
        secret = co_await services()->getSoftwareTokenSecret();
    } catch (const AuthenticationException &error) {
        if (here.shown())
            ManageAccountErrors::handleCommonErrors(error, m_page);
        co_return;
    }
    if (!here.shown())
        co_return;
    // A missing or empty secret means the authenticator cannot be registered, reported as not
    // available.
    if (!secret || secret->isEmpty()) {
        showSnackbar(featureNotAvailableText());
        co_return;
    }
    // The dialog switches the kind on once the user's code is accepted.
    co_await AccountSecurityDialogs::showRegisterSoftwareAuthenticatorDialog(m_page, *secret);
}

QCoro::Task<void> ManageAccountPageController::_disableMfa()
{
    const Presence here = presence();
    if (!co_await identityConfirmed() || !here.alive())
        co_return;
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::YesNo;
    spec.title = disableMfaTitle();
    spec.message = disableMfaQuestion();
    const QVariant answer = co_await QelSimpleDialogs::show(std::move(spec), m_page);
    // An invalid answer, as from a dismissed dialog, counts as no.
    if (!answer.isValid() || !answer.toBool())
        co_return;
    // Not awaited: the page shows the new kind when the provider notifies. A failure shows the
    // kind the pool really has (the services read it back) and is reported here.
    detach(reportMfaChangeTask(services()->changeMfaType(MfaType::NONE)),
        QStringLiteral("Disabling multi-factor authentication"));
}

QCoro::Task<void> ManageAccountPageController::reportMfaChangeTask(QCoro::Task<void> change)
{
    // Any exception from the change is caught, logged as a warning and presented through the
    // exception_ptr overload, so authentication codes get their own handling and everything else
    // the general message.
    const Presence here = presence();
    std::exception_ptr error;
    try {
        co_await std::move(change);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    logger().w(QStringLiteral("Disabling multi-factor authentication failed"), describeException(error));
    if (here.shown())
        ManageAccountErrors::handleCommonErrors(error, m_page);
}

QCoro::Task<void> ManageAccountPageController::_globalLogout()
{
    const Presence here = presence();
    const std::optional<bool> answer = co_await QelSimpleDialogs::showBasicQuestionDialog(
        globalLogoutTitle(), globalLogoutQuestion(), m_page);
    if (!answer.value_or(false) || !here.shown())
        co_return;
    // The snapshot is taken before busy is set, while the values are still the current ones.
    m_frozen = current();
    setBusy(true);
    bool loggedOut = false;
    try {
        loggedOut = co_await services()->globalLogout();
    } catch (...) {
        // On an exception both the snapshot and busy are undone if the object still exists, and
        // the exception goes on to detach.
        if (here.alive()) {
            m_frozen.reset();
            setBusy(false);
        }
        throw;
    }
    if (!here.alive())
        co_return;
    // On success the snapshot is kept; only a failed logout drops it.
    if (!loggedOut)
        m_frozen.reset();
    setBusy(false);
    // Clearing busy happens even when covered, but no dialog is shown unless the page is shown
    // now.
    if (!m_shown)
        co_return;
    if (loggedOut) {
        co_await QelSimpleDialogs::showMessageDialog(globalLogoutSuccessText(), m_page);
        // The close request is emitted only if the page is still shown after the success message
        // is dismissed.
        if (here.shown())
            emit closeRequested();
        co_return;
    }
    // A lost connection gets the services' connection snackbar instead of the failure dialog.
    if (services()->connectionLost())
        services()->showConnectionLostSnackbar();
    else
        co_await QelSimpleDialogs::showMessageDialog(globalLogoutFailedText(), m_page);
}

// --- ManageAccount

ManageAccount::ManageAccount(QObject *parent)
    : QObject(parent)
{
    // "set it now" of the home-area message.
    connect(AccountService::getInstance(), &AccountService::openManageAccountPageRequested, this,
        [] { Navigator::instance()->push(Route::ManageAccount); });
}

ManageAccount *ManageAccount::instance()
{
    // Created on the first call without a parent and never deleted, so the connection made in the
    // constructor lasts for the whole process.
    static ManageAccount *opener = new ManageAccount();
    return opener;
}

} // namespace vantra
