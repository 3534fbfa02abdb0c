/*
 * Crypto helpers for the identity pool, built on OpenSSL: SHA-256, HMAC, random bytes,
 * constant-time comparison, base64url and base32 codecs, TOTP codes, and an RsaKey that owns an
 * EVP_PKEY for RS256 signing and its JWK form. signJwt and verifyJwt tie these together: the
 * header carries the key's kid and alg RS256, and the signed input is base64url(header) '.'
 * base64url(claims). Failures in HMAC, random generation, key generation and signing throw
 * std::runtime_error, while bad input to parsing and verification returns nullopt, nullptr or
 * false instead.
 */
#include "idp_crypto.h"

#include <QJsonDocument>
#include <QList>
#include <cstring>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace devstack::crypto {

namespace {

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

QByteArray hmac(const EVP_MD *md, const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC returns null on failure; the digest length differs by algorithm (20 bytes for SHA-1, 32
    // for SHA-256), so only `length` bytes of the stack buffer are copied out.
    if (!HMAC(md, key.constData(), static_cast<int>(key.size()), bytes(data),
            static_cast<size_t>(data.size()), out, &length))
        throw std::runtime_error("HMAC failed");
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(length));
}

QByteArray bnToBytes(const BIGNUM *bn)
{
    // BN_num_bytes gives the minimal big-endian length with no leading zero bytes; a zero value
    // gives an empty array.
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// m_pkey is held as void*; this cast recovers the EVP_PKEY it holds.
EVP_PKEY *pkeyOf(void *p)
{
    return static_cast<EVP_PKEY *>(p);
}

} // namespace

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(bytes(data), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    return hmac(EVP_sha256(), key, data);
}
QByteArray hmacSha1(const QByteArray &key, const QByteArray &data)
{
    return hmac(EVP_sha1(), key, data);
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return out;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Different lengths return false at once; only equal-length contents are compared in constant
    // time.
    return a.size() == b.size()
        && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QByteArray base64Url(const QByteArray &data)
{
    // URL-safe alphabet with no '=' padding, the form used by each JWS segment.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray &text)
{
    // Any character outside the url-safe alphabet aborts decoding, so text using '+' or '/' yields
    // nullopt.
    auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

static const char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QString base32Encode(const QByteArray &data)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    // Bits pile up in buffer and the top five pending bits become one character. Example: the
    // single byte 0xFF gives index 31 ('7') with three bits left over.
    for (char c : data) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
    }
    // Leftover bits are shifted left and zero-filled into one last character; for 0xFF that is
    // index 28 ('4'), giving "74". No '=' padding is written.
    if (bits > 0)
        out += QLatin1Char(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

std::optional<QByteArray> base32Decode(const QString &text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar qc : text) {
        // Lower case is accepted, and '=' and spaces are skipped wherever they appear.
        const char c = static_cast<char>(qc.toUpper().toLatin1());
        if (c == '=' || c == ' ')
            continue;
        const char *pos = std::strchr(kBase32Alphabet, c);
        // strchr matches the terminating NUL when c is 0, which toLatin1 returns for characters
        // outside Latin-1, so c == 0 is rejected separately.
        if (!pos || c == 0)
            return std::nullopt;
        buffer = (buffer << 5) | static_cast<quint32>(pos - kBase32Alphabet);
        bits += 5;
        // A byte is emitted as soon as eight bits are pending, and fewer than eight left at the
        // end are dropped, so "74" decodes back to the single byte 0xFF.
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

qint64 totpStep(qint64 unixSeconds)
{
    // Steps are 30 seconds long: unix time 59 is step 1 and 60 is step 2.
    return unixSeconds / 30;
}

QString totpCode(const QByteArray &secret, qint64 step)
{
    // The step is written as an 8-byte big-endian counter and used as the HMAC-SHA1 message.
    QByteArray counter(8, 0);
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<char>(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = hmacSha1(secret, counter);
    // The low nibble of the last MAC byte picks an offset from 0 to 15, so with a 20-byte SHA-1
    // MAC the reads up to offset+3 stay within the MAC.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    // The top bit is masked off to give a non-negative 31-bit value; it is then reduced modulo
    // 1000000 and zero-padded to six digits, e.g. 1234 becomes "001234".
    const quint32 binary = ((static_cast<quint32>(static_cast<unsigned char>(mac[offset])) & 0x7f) << 24)
        | (static_cast<quint32>(static_cast<unsigned char>(mac[offset + 1])) << 16)
        | (static_cast<quint32>(static_cast<unsigned char>(mac[offset + 2])) << 8)
        | static_cast<quint32>(static_cast<unsigned char>(mac[offset + 3]));
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

RsaKey::RsaKey(void *pkey)
    : m_pkey(pkey)
{
}

RsaKey::~RsaKey()
{
    // The key passed to the constructor is owned here and freed once, on destruction.
    EVP_PKEY_free(pkeyOf(m_pkey));
}

std::shared_ptr<RsaKey> RsaKey::generate(int bits)
{
    // bits sets the RSA modulus size; a null result throws rather than giving an empty key.
    EVP_PKEY *pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (!pkey)
        throw std::runtime_error("RSA key generation failed");
    return std::shared_ptr<RsaKey>(new RsaKey(pkey));
}

std::shared_ptr<RsaKey> RsaKey::fromPem(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY *pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // PEM that parses but holds a non-RSA key is freed and rejected with nullptr, the same as
    // unparsable input; EVP_PKEY_free accepts null.
    if (!pkey || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    return std::shared_ptr<RsaKey>(new RsaKey(pkey));
}

QByteArray RsaKey::privatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Writes an unencrypted PEM private key; the bytes are copied out before the BIO is freed
    // because data points into the BIO's memory.
    PEM_write_bio_PrivateKey(bio, pkeyOf(m_pkey), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray out(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    return out;
}

QByteArray RsaKey::sign(const QByteArray &data) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray out;
    // Two passes: the first call, with no buffer, reports the maximum signature size; the second
    // writes the signature and may lower length.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkeyOf(m_pkey)) == 1
        && EVP_DigestSign(ctx, nullptr, &length, bytes(data), static_cast<size_t>(data.size())) == 1) {
        out.resize(static_cast<qsizetype>(length));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(data),
                static_cast<size_t>(data.size()))
            != 1)
            out.clear();
        else
            out.resize(static_cast<qsizetype>(length));
    }
    EVP_MD_CTX_free(ctx);
    // Every failure path leaves out empty, so this one check covers both init and signing errors;
    // ctx is already freed by then.
    if (out.isEmpty())
        throw std::runtime_error("RS256 signing failed");
    return out;
}

bool RsaKey::verify(const QByteArray &data, const QByteArray &signature) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // The && means verification runs only after init succeeds; any OpenSSL error and any mismatch
    // both give false.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pkeyOf(m_pkey)) == 1
        && EVP_DigestVerify(ctx, bytes(signature), static_cast<size_t>(signature.size()), bytes(data),
               static_cast<size_t>(data.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

QJsonObject RsaKey::jwk() const
{
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    // A parameter that cannot be read leaves n or e null, which becomes an empty string in the JWK
    // rather than an error.
    EVP_PKEY_get_bn_param(pkeyOf(m_pkey), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pkeyOf(m_pkey), OSSL_PKEY_PARAM_RSA_E, &e);
    const QByteArray nBytes = n ? bnToBytes(n) : QByteArray();
    const QByteArray eBytes = e ? bnToBytes(e) : QByteArray();
    BN_free(n);
    BN_free(e);
    QJsonObject key;
    key.insert("alg", "RS256");
    key.insert("e", QString::fromLatin1(base64Url(eBytes)));
    key.insert("kid", keyId());
    key.insert("kty", "RSA");
    key.insert("n", QString::fromLatin1(base64Url(nBytes)));
    key.insert("use", "sig");
    return key;
}

QString RsaKey::keyId() const
{
    BIGNUM *n = nullptr;
    EVP_PKEY_get_bn_param(pkeyOf(m_pkey), OSSL_PKEY_PARAM_RSA_N, &n);
    const QByteArray nBytes = n ? bnToBytes(n) : QByteArray();
    BN_free(n);
    // The kid is standard base64, not base64url, of the SHA-256 of the modulus bytes, so it
    // changes only when the key changes; signJwt writes it and verifyJwt compares against it.
    return QString::fromLatin1(sha256(nBytes).toBase64());
}

QByteArray signJwt(const RsaKey &key, const QJsonObject &claims)
{
    QJsonObject header;
    header.insert("kid", key.keyId());
    header.insert("alg", "RS256");
    // Compact JSON is used; the signature covers exactly these encoded bytes.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return signingInput + '.' + base64Url(key.sign(signingInput));
}

std::optional<QJsonObject> verifyJwt(const RsaKey &key, const QByteArray &token, QString *why)
{
    auto fail = [why](const QString &reason) -> std::optional<QJsonObject> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Exactly three dot-separated parts are required; empty parts are caught by the later base64,
    // JSON or signature checks.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return fail(QStringLiteral("not a compact JWS"));
    const auto headerBytes = fromBase64Url(parts[0]);
    const auto claimBytes = fromBase64Url(parts[1]);
    const auto signature = fromBase64Url(parts[2]);
    if (!headerBytes || !claimBytes || !signature)
        return fail(QStringLiteral("bad base64url"));
    const QJsonDocument header = QJsonDocument::fromJson(*headerBytes);
    const QJsonDocument claims = QJsonDocument::fromJson(*claimBytes);
    if (!header.isObject() || !claims.isObject())
        return fail(QStringLiteral("bad JSON"));
    // alg must be RS256 whatever the token claims, so tokens with any other alg are refused before
    // the signature is checked.
    if (header.object().value("alg").toString() != QLatin1String("RS256"))
        return fail(QStringLiteral("unexpected alg"));
    if (header.object().value("kid").toString() != key.keyId())
        return fail(QStringLiteral("unknown kid"));
    // The signature is checked over the token's own base64url text of header and claims, not over
    // re-encoded JSON.
    if (!key.verify(parts[0] + '.' + parts[1], *signature))
        return fail(QStringLiteral("bad signature"));
    // Only format, alg, kid and signature are checked here; no claim such as exp, iss or aud is
    // examined.
    return claims.object();
}

} // namespace devstack::crypto
