/*
 * Provides the base sign-in state object: a process-wide instance slot, setters that notify only
 * on a real change, and inert session operations that the identity-pool provider overrides.
 * getInstance returns the installed provider, or else waits for the identity-pool provider's own
 * getInstance. instanceIfReady and create only read the slot, so create depends on getInstance
 * having run first. In this base class authenticate and tryReauthenticate do nothing, no token is
 * ever returned, and logOut only clears the local state.
 */
#include "authentication_service.h"

#include "src/authentication/acid_authentication_provider.h"

#include <QJSEngine>

namespace vantra {

namespace {
// Written only by installInstance, and null until a provider installs itself.
AuthenticationService *g_provider = nullptr;
}

QString mfaTypeName(MfaType type)
{
    switch (type) {
    case MfaType::NONE:
        return QStringLiteral("NONE");
    case MfaType::SMS:
        return QStringLiteral("SMS");
    case MfaType::SOFTWARE_AUTHENTICATOR:
        return QStringLiteral("SOFTWARE_AUTHENTICATOR");
    }
    // Reached only for a value outside the three declared ones, such as a cast int. It keeps the
    // function returning a name in every case.
    return QStringLiteral("NONE");
}

AuthenticationService::AuthenticationService(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<AuthenticationService *> AuthenticationService::getInstance()
{
    if (g_provider)
        co_return g_provider;
    // The identity-pool provider installs itself; concurrent first callers get the same one.
    AuthenticationService *provider = co_await CognitoACIDAuthenticationProvider::getInstance();
    co_return provider;
}

AuthenticationService *AuthenticationService::instanceIfReady()
{
    return g_provider;
}

AuthenticationService *AuthenticationService::create(QQmlEngine *, QJSEngine *)
{
    // QML must not ask before a provider is installed. In release builds the assert is gone and a
    // null slot is returned as it is.
    Q_ASSERT(g_provider);
    // C++ ownership keeps the QML engine from deleting the shared provider when its JavaScript
    // wrappers are collected.
    QJSEngine::setObjectOwnership(g_provider, QJSEngine::CppOwnership);
    return g_provider;
}

void AuthenticationService::installInstance(AuthenticationService *provider)
{
    g_provider = provider;
}

void AuthenticationService::showMfaTypeReadBack(MfaType type)
{
    // Returning early on an equal value means an unchanged read-back emits no changed() signal.
    if (type == m_mfaType)
        return;
    m_mfaType = type;
    emit changed();
}

// Only clears the fields. logOut pairs it with its own changed() so the screens update.
void AuthenticationService::resetStates()
{
    m_isAuthenticated = false;
    m_loginInProgress = false;
    m_email.reset();
    m_emailVerified.reset();
    m_phoneNumber.reset();
    m_phoneNumberVerified.reset();
    m_mfaType = MfaType::NONE;
    m_pendingMfaType.reset();
    m_pendingMfaDestination.clear();
    m_userConfirmationPending = false;
    m_newPasswordRequired = false;
    m_passwordResetRequired = false;
}

QCoro::Task<void> AuthenticationService::authenticate(QString, QString, bool)
{
    co_return;
}

QCoro::Task<void> AuthenticationService::tryReauthenticate()
{
    co_return;
}

QCoro::Task<bool> AuthenticationService::logOut(bool)
{
    // The base logOut always returns true. It ignores its argument, clears the local state and
    // notifies with an empty property name.
    resetStates();
    emit changed();
    co_return true;
}

QCoro::Task<bool> AuthenticationService::globalLogOut()
{
    // A global sign-out is reported as failed when no provider overrides this.
    co_return false;
}

QCoro::Task<std::optional<QString>> AuthenticationService::getApiToken()
{
    co_return std::nullopt;
}

void AuthenticationService::resetUserPool() { }

void AuthenticationService::setAuthenticated(bool value, const QString &property)
{
    // Only a real change emits. The property name is passed on so listeners can tell which
    // property moved; an empty name leaves that open.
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
