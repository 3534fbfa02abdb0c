#include "monitors.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlProperty>

#include "authentication/authentication_service.h"
#include "common/dialog.h"
#include "src/system/system_service.h"

namespace vantra {

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

Navigator *Navigator::instance()
{
    static Navigator *navigator = new Navigator();
    return navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void Navigator::attach(QQuickItem *stackView)
{
    m_stackView = stackView;
}

void Navigator::detach(QQuickItem *stackView)
{
    if (m_stackView == stackView)
        m_stackView = nullptr;
}

QQuickItem *Navigator::currentPage() const
{
    if (!m_stackView)
        return nullptr;
    return qobject_cast<QQuickItem *>(QQmlProperty::read(m_stackView, QStringLiteral("currentItem")).value<QObject *>());
}

void Navigator::popToFirst()
{
    emit popToFirstRequested();
}

QString SessionLossMonitor::sessionExpiredText()
{
    return QCoreApplication::translate(
        "SessionLossMonitor", "Your session has expired or could not be restored. Please log in again.");
}

namespace {
QCoro::Task<void> onSessionLost(SystemService *systemService)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator->currentNavigator())
        co_return;
    navigator->popToFirst();
    systemService->logout(true);
    co_await QelSimpleDialogs::showMessageDialog(SessionLossMonitor::sessionExpiredText(), navigator->currentPage());
}
} // namespace

void SessionLossMonitor::start(AuthenticationService *provider, SystemService *systemService)
{
    QObject::connect(provider, &AuthenticationService::changed, systemService,
                     [systemService](const QString &property) {
                         if (property == AuthenticationService::SessionLost)
                             onSessionLost(systemService);
                     });
}

} // namespace vantra
