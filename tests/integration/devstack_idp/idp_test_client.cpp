/*
 * Wraps an in-process identity pool so tests can speak its JSON 1.1 protocol without a network.
 * call() serialises a request, hands it to the pool's handler and turns the reply into an IdpCall;
 * signIn() chains the two SRP round trips over call(); admin() reaches the pool's admin routes in
 * the same reply shape. IdpFixture gives the pool a clock held through a shared pointer, so moving
 * the fixture's clock moves the pool's time. jwtClaims reads a token's payload and never checks
 * its signature.
 */
#include "idp_test_client.h"

#include "srp.h"

#include <QJsonArray>
#include <QJsonDocument>

// Names are matched without regard to case and the first match wins, so "content-type" finds a
// "Content-Type" header; an absent header gives an empty array.
QByteArray IdpCall::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// The clock starts at a fixed UTC instant, so token times and TOTP steps are the same on every
// run.
IdpFixture::IdpFixture(const QString &stateDir, const QString &clientId, const QStringList &settings)
    : clock(std::make_shared<QDateTime>(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0), Qt::UTC)))
{
    devstack::IdentityPool::Config config;
    config.stateDir = stateDir;
    config.settings = settings;
    config.issuer = QStringLiteral("https://127.0.0.1:4443/idp/eu-central-1_VantraDev");
    // An empty client id keeps the default that Config already carries, so only fixtures that ask
    // for another client change the audience.
    if (!clientId.isEmpty())
        config.clientId = clientId;
    // The lambda holds its own copy of the shared pointer and dereferences it on every call, so
    // advance() on the fixture is seen by the pool at once.
    auto c = clock;
    config.now = [c] { return *c; };
    pool = std::make_unique<devstack::IdentityPool>(config);
}

// The operation name is appended to the service prefix to form the target, and the body goes out
// as compact JSON. A reply body that is not a JSON object parses to an empty object, so type() and
// message() return empty strings.
IdpCall IdpTestClient::call(const QString &operation, QJsonObject body)
{
    const devstack::IdpReply reply
        = m_pool.handle("AWSCognitoIdentityProviderService." + operation.toLatin1(),
            "application/x-amz-json-1.1", QJsonDocument(body).toJson(QJsonDocument::Compact));
    return { reply.status, QJsonDocument::fromJson(reply.body).object(), reply.headers };
}

// A fresh private value a is drawn for each sign-in, so two sign-ins never share an SRP exchange.
// An error on the first call is returned as it came; otherwise the answer signs the pool's
// challenge with the user id the pool sent back.
IdpCall IdpTestClient::signIn(const QString &userName, const QString &password, const SignInOptions &options)
{
    namespace srp = devstack::srp;
    const QByteArray a = srp::randomPrivateValue();
    const QByteArray A = srp::computeA(a);
    QJsonObject parameters { { "USERNAME", userName }, { "SRP_A", srp::toHex(A) } };
    if (!options.deviceKey.isEmpty())
        parameters.insert("DEVICE_KEY", options.deviceKey);
    IdpCall first = call("InitiateAuth",
        { { "AuthFlow", "USER_SRP_AUTH" }, { "ClientId", m_pool.config().clientId },
            { "AuthParameters", parameters } });
    if (!first.ok())
        return first;
    const QJsonObject p = first.body.value("ChallengeParameters").toObject();
    const QString userId = p.value("USER_ID_FOR_SRP").toString();
    // The pool checks the claim against its own clock.
    const QString timestamp
        = options.timestamp.isEmpty() ? srp::timestamp(m_pool.config().now()) : options.timestamp;
    // The pool name in the proof is the part of the pool id after its first underscore, so an id
    // of the form region_Name signs with Name.
    const auto proof = srp::clientProof(m_pool.config().poolId.section('_', 1), userId, password, a,
        *srp::fromHex(p.value("SRP_B").toString()), *srp::fromHex(p.value("SALT").toString()),
        QByteArray::fromBase64(p.value("SECRET_BLOCK").toString().toLatin1()), timestamp);
    QJsonObject responses { { "USERNAME", userId },
        { "PASSWORD_CLAIM_SECRET_BLOCK", p.value("SECRET_BLOCK") }, { "TIMESTAMP", timestamp },
        { "PASSWORD_CLAIM_SIGNATURE", QString::fromLatin1(proof.signature.toBase64()) } };
    if (!options.deviceKey.isEmpty())
        responses.insert("DEVICE_KEY", options.deviceKey);
    return call("RespondToAuthChallenge",
        { { "ChallengeName", "PASSWORD_VERIFIER" }, { "ClientId", m_pool.config().clientId },
            { "ChallengeResponses", responses } });
}

IdpCall IdpTestClient::respond(const QString &challenge, const QString &session, const QJsonObject &responses)
{
    return call("RespondToAuthChallenge",
        { { "ChallengeName", challenge }, { "ClientId", m_pool.config().clientId }, { "Session", session },
            { "ChallengeResponses", responses } });
}

QString IdpTestClient::accessTokenFor(const QString &userName, const QString &password)
{
    return signIn(userName, password).accessToken();
}

IdpCall IdpTestClient::refresh(const QString &refreshToken, const QString &deviceKey)
{
    QJsonObject parameters { { "REFRESH_TOKEN", refreshToken } };
    if (!deviceKey.isEmpty())
        parameters.insert("DEVICE_KEY", deviceKey);
    return call("InitiateAuth",
        { { "AuthFlow", "REFRESH_TOKEN_AUTH" }, { "ClientId", m_pool.config().clientId },
            { "AuthParameters", parameters } });
}

// An empty body is sent as no payload at all. The admin routes can answer with a bare JSON array,
// which has no object form, so it is put under "items" and callers read lists and objects the same
// way.
IdpCall IdpTestClient::admin(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    const devstack::IdpReply reply
        = m_pool.handleAdmin(method, path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    IdpCall result { reply.status, doc.object(), reply.headers };
    if (doc.isArray())
        result.body.insert("items", doc.array());
    return result;
}

// The newest message is the last item of the outbox list for that address; an empty outbox gives
// an empty string.
QString IdpTestClient::lastCode(const QString &to)
{
    const QJsonArray items = admin("GET", "outbox/" + to).body.value("items").toArray();
    return items.isEmpty() ? QString() : items.last().toObject().value("code").toString();
}

// The payload is the second dot-separated segment, base64url-decoded; a token with no second
// segment gives an empty object.
QJsonObject jwtClaims(const QString &token)
{
    const QByteArray part = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}
