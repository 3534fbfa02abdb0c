/*
 * Navigator is one process-wide object shared by pages and plain C++ code. It keeps a guarded
 * pointer to the root StackView that attached itself, turns push and pop calls into signals that
 * the StackView handles, and reads the StackView's currentItem afterwards to learn what is on top.
 * Session-loss handling is built on it: a connection on the authentication service's change signal
 * pops back to the first page, starts a sign-out and shows a dialog. A file-wide flag makes
 * requests that lose the session in parallel report it once, until a new sign-in clears it.
 */
#include "monitors.h"

#include "authentication/authentication_service.h"
#include "common/common_texts.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlProperty>

namespace vantra {

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

Navigator *Navigator::instance()
{
    // Created on first use and never deleted, so instance() and the QML singleton are the same
    // object.
    static Navigator *navigator = new Navigator();
    return navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the JS engine could delete the shared instance when it collects its
    // wrapper.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void Navigator::attach(QQuickItem *stackView)
{
    m_stackView = stackView;
}

void Navigator::detach(QQuickItem *stackView)
{
    // Only the view that attached can detach; a late detach from an older view leaves a newer one
    // registered.
    if (m_stackView == stackView)
        m_stackView = nullptr;
}

QQuickItem *Navigator::currentPage() const
{
    if (!m_stackView)
        return nullptr;
    // Reads the StackView's currentItem property generically; the result is null when nothing is
    // attached or the item is not a QQuickItem.
    return qobject_cast<QQuickItem *>(
        QQmlProperty::read(m_stackView, QStringLiteral("currentItem")).value<QObject *>());
}

QUrl Navigator::pageUrl(Route route) const
{
    switch (route) {
    case Route::Settings:
        return QUrl(QStringLiteral("qrc:/Vantra/pages/settings/SettingsPage.qml"));
    case Route::Alerts:
        return QUrl(
            QStringLiteral("qrc:/Vantra/pages/notification_configuration/NotificationConfigurationPage.qml"));
    case Route::ManageAccount:
        return QUrl(QStringLiteral("qrc:/Vantra/pages/manage_account/ManageAccountPage.qml"));
    case Route::UserManagement:
        return QUrl(QStringLiteral("qrc:/Vantra/pages/user_management/UserManagementPage.qml"));
    case Route::AllAreas:
        return QUrl(QStringLiteral("qrc:/Vantra/pages/all_areas/AllAreasPage.qml"));
    }
    // Reached only for a value outside the enum; the empty URL then stands for no page.
    return {};
}

bool Navigator::push(Route route, const QVariantMap &properties)
{
    // What the opener made for the page: without an owner it would outlive the page, or be
    // collected while the page still shows it.
    QList<QPointer<QObject>> handedOver;
    for (const QVariant &value : properties) {
        QObject *object = value.value<QObject *>();
        if (object && !object->parent())
            handedOver << object;
    }
    // The top page is read before and after the signal, and only a different top page afterwards
    // counts as opened, so the handler has to push while the signal is being delivered.
    QQuickItem *below = currentPage();
    // Taken before the emit, so the result and the log reflect whether a view was there when the
    // page was asked for.
    const bool attached = m_stackView;
    emit pushRequested(route, properties);
    QQuickItem *page = currentPage();
    if (page == below)
        page = nullptr;
    if (attached && !page)
        logger().e(QStringLiteral("Failed to open the page ") + pageUrl(route).toString());
    // An entry turns null if something deleted its object meanwhile, and an object that got a
    // parent in between is left to that parent.
    for (const QPointer<QObject> &object : std::as_const(handedOver)) {
        if (!object || object->parent())
            continue;
        if (page)
            object->setParent(page);
        else
            object->deleteLater();
    }
    return attached && page;
}

void Navigator::pop(QQuickItem *page)
{
    emit popRequested(page);
}

void Navigator::popToFirst()
{
    emit popToFirstRequested();
}

QString SessionLossMonitor::sessionExpiredText()
{
    return common_texts::sessionNotRestored();
}

namespace {
// Requests running side by side each find the same session gone and each report it; the user is sent
// back and told once, until a sign-in brings a new session.
bool g_lossHandled = false;

QCoro::Task<void> logOutAfterLoss(SystemService *systemService)
{
    bool loggedOut = false;
    try {
        loggedOut = co_await systemService->logout(true);
    } catch (...) {
        // A failing sign-out is only logged; loggedOut stays false, so the flag is reset below.
        logger().e(QStringLiteral("Signing out after the session was lost failed"),
            describeException(std::current_exception()), currentStackTrace());
    }
    // Still signed in: the next loss has to be handled again, or the user would stay.
    if (!loggedOut)
        g_lossHandled = false;
}

QCoro::Task<void> onSessionLost(SystemService *systemService)
{
    Navigator *navigator = Navigator::instance();
    // Without an attached StackView the loss is ignored and the flag stays clear, so a later
    // report is handled once a view exists.
    if (!navigator->currentNavigator() || g_lossHandled)
        co_return;
    g_lossHandled = true;
    navigator->popToFirst();
    // Not awaited, so the dialog opens while the sign-out runs.
    logOutAfterLoss(systemService);
    // Shown after popToFirst(), so the dialog takes the page left on top as its context.
    co_await QelSimpleDialogs::showMessageDialog(
        SessionLossMonitor::sessionExpiredText(), navigator->currentPage());
}
} // namespace

void SessionLossMonitor::start(AuthenticationService *provider, SystemService *systemService)
{
    // With systemService as the context object the connection ends when that service is destroyed;
    // signedIn starts as the state at start() and then follows each change.
    QObject::connect(provider, &AuthenticationService::changed, systemService,
        [provider, systemService, signedIn = provider->isAuthenticated()](const QString &property) mutable {
            // A SessionLost change returns before signedIn is updated.
            if (property == AuthenticationService::SessionLost) {
                onSessionLost(systemService);
                return;
            }
            // A new session may be lost again.
            if (provider->isAuthenticated() && !signedIn)
                g_lossHandled = false;
            // Updated on every other change, so only a change from signed out to signed in clears
            // the flag.
            signedIn = provider->isAuthenticated();
        });
}

} // namespace vantra
