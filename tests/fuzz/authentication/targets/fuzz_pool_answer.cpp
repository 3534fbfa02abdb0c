// An answer of the identity pool as the client reads it: the first byte picks
// the status and whether the error type header is set, the rest is the body.
// A readable answer then goes where the sign-in takes it: the password
// verifier challenge (SRP_B, SALT, SECRET_BLOCK) into the password proof, the
// tokens of an authentication result into a session.
#include "src/authentication/userpool/cognito_client.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/authentication/userpool/cognito_user_session.h"
#include "src/authentication/userpool/srp_client.h"

#include <QJsonArray>
#include <cstdlib>

using namespace vantra::userpool;

namespace {
QString text(const QJsonObject &object, const char *member)
{
    return object.value(QLatin1String(member)).toString();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const int statuses[] = { 200, 200, 400, 500 };
    const int status = statuses[data[0] % 4];
    const QByteArray typeHeader
        = (data[0] & 4) ? QByteArrayLiteral("NotAuthorizedException:http://x/") : QByteArray();
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QJsonObject answer;
    try {
        answer = CognitoClient::readAnswer(status, body, typeHeader, QByteArrayLiteral("header message"),
            { QStringLiteral("s3cret-password") });
    } catch (const CognitoClientException &error) {
        // An error answer never carries a secret of the request.
        if (error.message().contains(QStringLiteral("s3cret-password")))
            abort();
        return 0;
    }
    if (status != 200)
        abort();

    const QJsonObject parameters = answer.value(QLatin1String("ChallengeParameters")).toObject();
    if (!parameters.isEmpty()) {
        static const SrpClient srp(QStringLiteral("fuzzpool"), QByteArray(32, '\x5a'));
        const QString userId = text(parameters, "USER_ID_FOR_SRP");
        try {
            const SecretBytes key = srp.passwordAuthenticationKey(
                userId, QStringLiteral("pw"), text(parameters, "SRP_B"), text(parameters, "SALT"));
            if (key.size() != 16)
                abort();
            (void)srp.claimSignature(key, userId,
                QByteArray::fromBase64(text(parameters, "SECRET_BLOCK").toLatin1()),
                QStringLiteral("Mon Jan 4 10:00:00 UTC 2027"));
        } catch (const SrpError &) {
        }
    }
    const QJsonObject tokens = answer.value(QLatin1String("AuthenticationResult")).toObject();
    if (!tokens.isEmpty()) {
        const CognitoUserSession session(CognitoJwtToken(text(tokens, "IdToken")),
            CognitoJwtToken(text(tokens, "AccessToken")), text(tokens, "RefreshToken"), std::nullopt,
            1'800'000'000);
        (void)session.isValid(1'800'000'000);
    }
    for (const QJsonValue &value : answer.value(QLatin1String("UserAttributes")).toArray())
        (void)value.toObject().value(QLatin1String("Name")).isString();
    return 0;
}
