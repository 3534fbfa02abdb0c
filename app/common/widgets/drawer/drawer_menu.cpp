/*
 * Backs the navigation drawer. DrawerMenuController exposes its lines and actions to QML and
 * reaches the platform, user management and system services only through
 * DrawerServices::current(), which returns either an installed replacement or the lazily created
 * ProcessServices. Navigation actions emit closeRequested before pushing a route. Opening user
 * management and logging out run as detached coroutines that capture the controller's presence
 * first and check it after each await. When the browser cannot be launched, a snackbar offers to
 * copy the address.
 */
#include "drawer_menu.h"

#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/mfa_check.h"
#include "common/snackbar.h"
#include "common/widgets/connection_status.h"
#include "pages/manage_account/manage_account_page.h"
#include "platform/platform_plugins.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_service.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>

namespace vantra {

namespace {

// Set by install(); while non-null it replaces the process-wide services for every caller of
// current().
DrawerServices *g_installed = nullptr;

class ProcessServices : public DrawerServices {
public:
    void follow()
    {
        // Connects once per service object. The QPointer becomes null if the service is destroyed,
        // and a later follow() then connects to its successor.
        if (!m_userManagement && (m_userManagement = UserManagementService::getInstance()))
            connect(m_userManagement, &UserManagementService::changed, this, &DrawerServices::changed);
    }

    bool launchUrl(const QUrl &url) override
    {
        platform::UrlLauncher *launcher = platform::PlatformPlugins::instance().urlLauncher();
        // Returns false when there is no launcher or it refuses the address, so the caller can
        // offer the address instead.
        if (!launcher || !launcher->canLaunch(url))
            return false;
        return launcher->launch(url);
    }
    void copyToClipboard(const QString &text) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

    void requestManageableGroups() override
    {
        UserManagementService::getInstance()->requestManageableGroupsThrottled();
    }
    bool hasManageableGroups() const override
    {
        return !UserManagementService::getInstance()->getManageableGroups().isEmpty();
    }
    bool userManagementLoading() const override { return UserManagementService::getInstance()->isLoading(); }

    QString appVersion() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        // Until the system service is ready, the version built into the program is reported.
        return system ? system->appVersion() : QStringLiteral(VANTRA_VERSION);
    }
    QString buildNumber() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        return system ? system->buildNumber() : QStringLiteral(VANTRA_BUILD_NUMBER);
    }
    int currentYear() const override { return QDate::currentDate().year(); }

    QCoro::Task<bool> logout() override
    {
        SystemService *system = co_await SystemService::getInstance();
        co_return co_await system->logout();
    }
    bool connectionLost() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        return system && system->connectionLost();
    }
    void showConnectionLostSnackbar() override { vantra::showConnectionLostSnackbar(); }

private:
    QPointer<UserManagementService> m_userManagement;
};

} // namespace

DrawerServices *DrawerServices::current()
{
    if (g_installed)
        return g_installed;
    // Never deleted. follow() runs on every call, so the change connection is made as soon as the
    // user management service exists.
    static ProcessServices *services = new ProcessServices();
    services->follow();
    return services;
}

void DrawerServices::install(DrawerServices *services)
{
    g_installed = services;
}

DrawerMenuController::DrawerMenuController(QObject *parent)
    : PageController(parent)
{
    // Shown from the start: the view reports only when it is covered.
    m_shown = true;
    // Connects to whichever services are current at construction; installing others later does not
    // move this connection.
    connect(services(), &DrawerServices::changed, this, &DrawerMenuController::changed);
    // The drawer exists whenever a user is signed in: from now on "set it now"
    // of the home-area message can open the account page.
    ManageAccount::instance();
}

DrawerServices *DrawerMenuController::services()
{
    return DrawerServices::current();
}

void DrawerMenuController::setLoggingOut(bool value)
{
    if (m_loggingOut == value)
        return;
    m_loggingOut = value;
    emit changed();
}

bool DrawerMenuController::userManagementEnabled() const
{
    return services()->hasManageableGroups();
}

bool DrawerMenuController::userManagementLoading() const
{
    return services()->userManagementLoading();
}

QString DrawerMenuController::makerNotice()
{
    return QStringLiteral(VANTRA_MAKER_NOTICE);
}

QString DrawerMenuController::noticeLine() const
{
    // The year comes from the services, so an installed replacement decides it.
    return makerNotice().arg(services()->currentYear());
}

QString DrawerMenuController::versionLine() const
{
    return QStringLiteral("Vantra ") + services()->appVersion() + QStringLiteral(" (Build ")
        + services()->buildNumber() + QLatin1Char(')');
}

QString DrawerMenuController::helpSiteUrl()
{
    return QStringLiteral(VANTRA_HELP_SITE_URL);
}

QUrl DrawerMenuController::helpUrl()
{
    return QUrl(helpSiteUrl());
}

QUrl DrawerMenuController::aboutUrl(const QString &version)
{
    QString base = helpSiteUrl();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The version is ours, but it still may only fill its one path segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(version));
    return QUrl(base + QStringLiteral("about/") + segment + QStringLiteral("/about.html"));
}

QString DrawerMenuController::logoutFailedText()
{
    return QCoreApplication::translate("DrawerMenu", "Log out failed. Please try again later.");
}

void DrawerMenuController::refresh()
{
    services()->requestManageableGroups();
    emit changed();
}

void DrawerMenuController::openSettings()
{
    emit closeRequested();
    Navigator::instance()->push(Route::Settings);
}

void DrawerMenuController::openAlerts()
{
    emit closeRequested();
    Navigator::instance()->push(Route::Alerts);
}

void DrawerMenuController::openAccount()
{
    emit closeRequested();
    Navigator::instance()->push(Route::ManageAccount);
}

void DrawerMenuController::openUserManagement()
{
    // Does nothing unless the user has manageable groups at the moment of the call.
    if (!userManagementEnabled())
        return;
    detach(openUserManagementTask(), QStringLiteral("Opening the user management page"));
}

QCoro::Task<void> DrawerMenuController::openUserManagementTask()
{
    // Captured before the identity check, so a drawer that was closed while the check was open
    // does not navigate afterwards.
    const Presence here = presence();
    const bool confirmed = co_await mfa_check::confirmIdentity(m_page);
    if (!confirmed || !here.shown())
        co_return;
    emit closeRequested();
    Navigator::instance()->push(Route::UserManagement);
}

namespace {
// Without a browser the user would see nothing at all: the address goes into a snackbar
// with a button that copies it.
void launchOrOfferAddress(const QUrl &url)
{
    if (DrawerServices::current()->launchUrl(url))
        return;
    logger().w(QStringLiteral("Could not launch ") + url.toString());
    // The lambda keeps its own copy of the address, because the button may be pressed after this
    // function has returned.
    const QString address = url.toString();
    showTextAndButtonSnackbar(
        DrawerMenuController::noBrowserText(address), DrawerMenuController::copyText(), [address] {
            // current() is looked up when the button is pressed, not when the snackbar was shown.
            DrawerServices::current()->copyToClipboard(address);
            showTextSnackbar(DrawerMenuController::addressCopiedText());
        });
}
} // namespace

QString DrawerMenuController::noBrowserText(const QString &address)
{
    return QCoreApplication::translate("DrawerMenu", "No browser could be opened. The address is %1")
        .arg(address);
}

QString DrawerMenuController::copyText()
{
    return QCoreApplication::translate("DrawerMenu", "Copy");
}

QString DrawerMenuController::addressCopiedText()
{
    return QCoreApplication::translate("DrawerMenu", "Address copied.");
}

void DrawerMenuController::openHelp()
{
    emit closeRequested();
    launchOrOfferAddress(helpUrl());
}

void DrawerMenuController::openAbout()
{
    emit closeRequested();
    launchOrOfferAddress(aboutUrl(services()->appVersion()));
}

void DrawerMenuController::logout()
{
    // A second tap while a logout is running starts nothing.
    if (m_loggingOut)
        return;
    detach(logoutTask(), QStringLiteral("Logging out"));
}

QCoro::Task<void> DrawerMenuController::logoutTask()
{
    const Presence here = presence();
    // The view shows its modal progress indicator from here until the outcome is known.
    setLoggingOut(true);
    bool loggedOut = false;
    try {
        loggedOut = co_await services()->logout();
    } catch (...) {
        // Not logged out: reported like any other failure below.
        logger().e(QStringLiteral("Logout failed"), describeException(std::current_exception()));
    }
    // When the page is gone, loggingOut is left as it is and nothing is shown.
    if (!here.shown()) {
        // A logout takes the page that started it away: only a failed one is worth an error.
        if (loggedOut)
            logger().i(QStringLiteral("Context was unmounted after logout."));
        else
            logger().e(QStringLiteral("Context was unmounted after logout."));
        co_return;
    }
    setLoggingOut(false);
    if (loggedOut) {
        // The application root shows the login page.
        emit closeRequested();
        co_return;
    }
    // A failure during a lost connection gets the connection snackbar instead of the generic
    // failure dialog.
    if (services()->connectionLost()) {
        emit closeRequested();
        services()->showConnectionLostSnackbar();
        co_return;
    }
    // Any other failure leaves the drawer open and shows the message dialog over it.
    co_await QelSimpleDialogs::showMessageDialog(logoutFailedText(), m_page);
}

} // namespace vantra
