/*
 * Builds the pool from its id: a pattern takes the region and the name, and the client talks to
 * the region's endpoint unless another endpoint is given. Users keep their entries in the pool's
 * storage by default. The current user is read back from the LastAuthUser entry, and an absent or
 * empty entry gives no user.
 */
#include "cognito_user_pool.h"

#include "cognito_user.h"
#include "src/authentication/session_clock.h"

#include <QRegularExpression>
#include <stdexcept>

namespace vantra::userpool {

CognitoUserPool::CognitoUserPool(QString userPoolId, QString clientId,
    std::shared_ptr<CognitoStorage> storage, std::optional<QString> endpoint)
    : m_userPoolId(std::move(userPoolId))
    , m_clientId(std::move(clientId))
    , m_storage(std::move(storage))
{
    // The pool id comes from the service's answer and becomes part of a host name: only a plain
    // region and name are taken.
    static const QRegularExpression shape(QStringLiteral("^([a-z]{2}(?:-[a-z]+)+-[0-9]+)_([0-9A-Za-z]+)$"));
    // For example, "eu-west-1_AbC12" gives region "eu-west-1" and name "AbC12". "eu_x" throws,
    // because the region needs hyphenated parts ending in digits.
    const auto match = shape.match(m_userPoolId);
    if (!match.hasMatch())
        throw std::runtime_error("Invalid UserPoolId format.");
    m_region = match.captured(1);
    m_poolName = match.captured(2);
    m_client = std::make_unique<CognitoClient>(endpoint.value_or(
        QStringLiteral("https://cognito-idp.") + m_region + QStringLiteral(".amazonaws.com/")));
}

QString CognitoUserPool::keyPrefix() const
{
    return QStringLiteral("CognitoIdentityServiceProvider.") + m_clientId;
}

QString CognitoUserPool::lastUserKey() const
{
    return keyPrefix() + QStringLiteral(".LastAuthUser");
}

std::shared_ptr<CognitoUser> CognitoUserPool::newUser(
    const QString &userName, std::shared_ptr<CognitoStorage> storage)
{
    // An empty storage pointer falls back to the pool's storage, so such users share its entries.
    return std::make_shared<CognitoUser>(
        userName, shared_from_this(), storage ? std::move(storage) : m_storage);
}

QCoro::Task<std::shared_ptr<CognitoUser>> CognitoUserPool::getCurrentUser()
{
    // Keeps the pool alive across the suspension, since the caller's reference may be gone before
    // the storage answers.
    auto self = shared_from_this();
    const std::optional<QString> last = co_await m_storage->getItem(lastUserKey());
    if (!last || last->isEmpty())
        co_return std::shared_ptr<CognitoUser>();
    co_return newUser(*last);
}

qint64 CognitoUserPool::nowSeconds() const
{
    return SessionClock::current().currentSeconds();
}

} // namespace vantra::userpool
