// Small OpenSSL wrappers the identity pool needs: hashes, HMAC, random bytes, base32/base64url,
// RFC 6238 codes and RS256 keys.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace devstack::crypto {

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray hmacSha1(const QByteArray &key, const QByteArray &data);
QByteArray randomBytes(int count);
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

QByteArray base64Url(const QByteArray &data);
std::optional<QByteArray> fromBase64Url(const QByteArray &text);

// RFC 4648 base32 without padding (upper case), as authenticator apps expect.
QString base32Encode(const QByteArray &data);
std::optional<QByteArray> base32Decode(const QString &text);

// RFC 6238 with HMAC-SHA1, 30-second steps and 6 digits.
qint64 totpStep(qint64 unixSeconds);
QString totpCode(const QByteArray &secret, qint64 step);

// An RSA key pair for RS256. Not copyable; shared between pools of one process when no state folder is used.
class RsaKey {
public:
    ~RsaKey();
    RsaKey(const RsaKey &) = delete;
    RsaKey &operator=(const RsaKey &) = delete;

    static std::shared_ptr<RsaKey> generate(int bits = 2048);
    static std::shared_ptr<RsaKey> fromPem(const QByteArray &pem);
    QByteArray privatePem() const;

    QByteArray sign(const QByteArray &data) const; // RSASSA-PKCS1-v1_5 with SHA-256
    bool verify(const QByteArray &data, const QByteArray &signature) const;
    QString keyId() const;
    QJsonObject jwk() const;

private:
    explicit RsaKey(void *pkey);
    void *m_pkey = nullptr; // EVP_PKEY
};

// Compact JWS with RS256.
QByteArray signJwt(const RsaKey &key, const QJsonObject &claims);
// Checks the header and the signature; returns the claims. Claim checks are the caller's.
std::optional<QJsonObject> verifyJwt(const RsaKey &key, const QByteArray &token, QString *why = nullptr);

} // namespace devstack::crypto
