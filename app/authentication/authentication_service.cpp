#include "authentication_service.h"

#include <QJSEngine>

namespace vantra {

namespace {
AuthenticationService *g_provider = nullptr;
}

AuthenticationService::AuthenticationService(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<AuthenticationService *> AuthenticationService::getInstance()
{
    if (!g_provider)
        g_provider = new AuthenticationService();
    co_return g_provider;
}

AuthenticationService *AuthenticationService::instanceIfReady()
{
    return g_provider;
}

AuthenticationService *AuthenticationService::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_provider);
    QJSEngine::setObjectOwnership(g_provider, QJSEngine::CppOwnership);
    return g_provider;
}

void AuthenticationService::installInstance(AuthenticationService *provider)
{
    g_provider = provider;
}

QCoro::Task<std::optional<QString>> AuthenticationService::getApiToken()
{
    co_return std::nullopt;
}

void AuthenticationService::resetUserPool()
{
}

void AuthenticationService::setAuthenticated(bool value, const QString &property)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    emit changed(property);
}

void AuthenticationService::setLoginInProgress(bool value, const QString &property)
{
    if (m_loginInProgress == value)
        return;
    m_loginInProgress = value;
    emit changed(property);
}

} // namespace vantra
