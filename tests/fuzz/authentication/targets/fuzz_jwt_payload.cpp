// Tokens as the user-pool client reads them: the claims of an ID and an
// access token (split at the first line break), the session they make and its
// validity now and later, as a restored session is checked again.
#include "src/authentication/userpool/cognito_user_session.h"

using namespace vantra::userpool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const CognitoJwtToken idToken(split < 0 ? text : text.left(split));
    const CognitoJwtToken accessToken(split < 0 ? text : text.mid(split + 1));
    (void)idToken.expiration();
    (void)accessToken.issuedAt();
    constexpr qint64 now = 1'800'000'000;
    const CognitoUserSession session(idToken, accessToken, QStringLiteral("refresh"), std::nullopt, now);
    (void)session.isValid(now);
    (void)session.isValid(now + 3600);
    // A session restored from the stored drift, checked at a later start.
    const CognitoUserSession restored(idToken, accessToken, QString(), session.clockDrift(), now + 86400);
    (void)restored.isValid(now + 86400);
    return 0;
}
