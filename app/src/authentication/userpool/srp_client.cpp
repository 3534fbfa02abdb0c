/*
 * Computes the client half of the pool's SRP-6a password exchange, plus device verifiers, with
 * OpenSSL big numbers. A client draws or takes a private value a and derives A once in computeA.
 * passwordAuthenticationKey then combines A, the pool's B and salt, and the password into a
 * 16-byte key, which claimSignature uses to sign the challenge. Helpers in the anonymous namespace
 * do the pool's padding, hashing and hex parsing. SecretBytes carries every password-derived value
 * so that it is wiped when destroyed.
 */
#include "srp_client.h"

#include <array>
#include <new>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace vantra::userpool {

namespace {

// Lets Bn free numbers through BN_clear_free, which zeroes their memory before releasing it.
struct BnDeleter {
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
struct CtxDeleter {
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

// Allocation failures become std::bad_alloc, so every helper here either returns a usable number
// or throws.
Bn newBn()
{
    BIGNUM *bn = BN_new();
    if (!bn)
        throw std::bad_alloc();
    return Bn(bn);
}

// Reads big-endian bytes; leading zero bytes do not change the value.
Bn bnFrom(const unsigned char *data, std::size_t size)
{
    BIGNUM *bn = BN_bin2bn(data, int(size), nullptr);
    if (!bn)
        throw std::bad_alloc();
    return Bn(bn);
}

Bn bnFrom(const QByteArray &bytes)
{
    return bnFrom(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
}

// Uses OpenSSL's secure-heap variant for the temporaries of secret computations.
Ctx newCtx()
{
    BN_CTX *ctx = BN_CTX_secure_new();
    if (!ctx)
        throw std::bad_alloc();
    return Ctx(ctx);
}

// OpenSSL big-number calls return 1 on success; anything else aborts the exchange with SrpError.
void check(int ok)
{
    if (ok != 1)
        throw SrpError("SRP computation failed");
}

// The 3072-bit prime from RFC 3526, built on first use and kept for the life of the process.
const BIGNUM *groupN()
{
    static const Bn prime(BN_get_rfc3526_prime_3072(nullptr));
    return prime.get();
}

// Padded big-endian bytes of a number (see the header); secret numbers go into SecretBytes.
SecretBytes paddedSecret(const BIGNUM *bn)
{
    // Writes the number after one zero byte, then drops that byte unless the top bit is set. Bytes
    // 7F 01 come back as 7F 01, byte 80 comes back as 00 80, and zero comes back as the single
    // byte 00.
    const int size = BN_num_bytes(bn);
    SecretBytes out(std::size_t(size) + 1);
    out.data()[0] = 0;
    BN_bn2bin(bn, out.data() + 1);
    const bool topBit = size > 0 && (out.data()[1] & 0x80);
    if (topBit || size == 0)
        return out;
    SecretBytes trimmed(out.data() + 1, std::size_t(size));
    return trimmed;
}

QByteArray padded(const BIGNUM *bn)
{
    const SecretBytes bytes = paddedSecret(bn);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray stripLeadingZeros(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && bytes.at(i) == 0)
        ++i;
    return bytes.mid(i);
}

// The same padding rule for raw bytes: 00 00 9A becomes 00 9A, and an empty array becomes one zero
// byte. Applying it twice gives the same result.
QByteArray paddedBytes(const QByteArray &number)
{
    QByteArray out = stripLeadingZeros(number);
    if (out.isEmpty() || (static_cast<unsigned char>(out.at(0)) & 0x80))
        out.prepend('\0');
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()),
        reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

SecretBytes hmacSha256(
    const unsigned char *key, std::size_t keySize, const unsigned char *data, std::size_t size)
{
    SecretBytes out(SHA256_DIGEST_LENGTH);
    unsigned int length = 0;
    // Any HMAC failure, or a digest that is not 32 bytes long, throws instead of returning a
    // partial key.
    if (!HMAC(EVP_sha256(), key, int(keySize), data, size, out.data(), &length)
        || length != SHA256_DIGEST_LENGTH)
        throw SrpError("HMAC failed");
    return out;
}

Bn parseHex(const QString &hex)
{
    // Input is capped at 2048 hex digits (1024 bytes) and must consist only of hex digits.
    if (hex.isEmpty() || hex.size() > 2048)
        throw SrpError("Invalid number from the pool");
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            throw SrpError("Invalid number from the pool");
    }
    QByteArray latin = hex.toLatin1();
    // fromHex reads digit pairs, so an odd-length string gets a leading "0": "abc" becomes "0abc",
    // which is bytes 0A BC.
    if (latin.size() % 2)
        latin.prepend('0');
    return bnFrom(QByteArray::fromHex(latin));
}

const QByteArray &multiplierK()
{
    // k depends only on N and g, so it is hashed once and reused by every client.
    static const QByteArray k = [] {
        Bn g = newBn();
        check(BN_set_word(g.get(), 2));
        return sha256(padded(groupN()) + padded(g.get()));
    }();
    return k;
}

// Indexed by dayOfWeek() % 7, because Qt counts Monday as 1 and Sunday as 7.
const char *const kWeekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char *const kMonths[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

} // namespace

// ---------------------------------------------------------------- SecretBytes

SecretBytes::SecretBytes(std::size_t size)
    : m_bytes(size, 0)
{
}

SecretBytes::SecretBytes(const unsigned char *data, std::size_t size)
    : m_bytes(data, data + size)
{
}

// Wiping on destruction means secrets returned by value never linger in freed memory.
SecretBytes::~SecretBytes()
{
    wipe();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
{
    // The source is left empty, so its own destructor has nothing to wipe.
    other.m_bytes.clear();
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        // The bytes being replaced are wiped before the new ones move in.
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

void SecretBytes::wipe()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

QString SecretBytes::toHex() const
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(m_bytes.data()), qsizetype(m_bytes.size())).toHex());
}

// ---------------------------------------------------------------- SrpClient

SrpClient::SrpClient(QString poolName)
    : m_poolName(std::move(poolName))
{
    // 256 random bits: ample for a 3072-bit group and quick to exponentiate.
    std::array<unsigned char, 32> random {};
    Bn a;
    // A zero private value would make A equal to 1, so the draw is repeated until it is non-zero.
    do {
        if (RAND_priv_bytes(random.data(), int(random.size())) != 1)
            throw SrpError("No random numbers available");
        a = bnFrom(random.data(), random.size());
    } while (BN_is_zero(a.get()));
    // The random buffer is cleansed once its value has been copied into the number.
    OPENSSL_cleanse(random.data(), random.size());
    // Ownership passes to m_a, which the destructor clears and frees.
    m_a = a.release();
    computeA();
}

SrpClient::SrpClient(QString poolName, const QByteArray &privateValue)
    : m_poolName(std::move(poolName))
{
    m_a = bnFrom(privateValue).release();
    computeA();
}

SrpClient::~SrpClient()
{
    BN_clear_free(m_a);
}

void SrpClient::computeA()
{
    // Marks a for constant-time exponentiation here and wherever m_a is used later.
    BN_set_flags(m_a, BN_FLG_CONSTTIME);
    Ctx ctx = newCtx();
    Bn g = newBn(), A = newBn();
    check(BN_set_word(g.get(), 2));
    check(BN_mod_exp(A.get(), g.get(), m_a, groupN(), ctx.get()));
    // A is kept unpadded; callers apply the pool's padding when hashing it.
    QByteArray bytes(BN_num_bytes(A.get()), Qt::Uninitialized);
    BN_bn2bin(A.get(), reinterpret_cast<unsigned char *>(bytes.data()));
    m_largeA = bytes;
    m_largeAHex = hexOf(bytes);
}

QString SrpClient::hexOf(const QByteArray &bigEndian)
{
    // Bytes 00 0A BC are stripped to 0A BC, giving "0abc", and then "abc". After stripping zero
    // bytes, at most one leading zero digit can remain, so removing one character is enough.
    // All-zero or empty input gives "0".
    const QByteArray stripped = stripLeadingZeros(bigEndian);
    if (stripped.isEmpty())
        return QStringLiteral("0");
    QString hex = QString::fromLatin1(stripped.toHex());
    if (hex.startsWith(QLatin1Char('0')))
        hex.remove(0, 1);
    return hex;
}

QString SrpClient::multiplierKHex()
{
    return hexOf(multiplierK());
}

// Repeats the u computation of passwordAuthenticationKey, so tests can check it against fixed
// vectors.
QString SrpClient::scramblingUHex(const QString &serverBHex) const
{
    Bn B = parseHex(serverBHex);
    return hexOf(sha256(paddedBytes(m_largeA) + padded(B.get())));
}

SecretBytes SrpClient::privateKeyX(
    const QByteArray &salt, const QString &poolName, const QString &userId, const QString &password)
{
    // The identity bytes and the inner hash are cleansed as soon as the next stage has consumed
    // them.
    QByteArray identity = (poolName + userId + QLatin1Char(':') + password).toUtf8();
    QByteArray inner = sha256(identity);
    OPENSSL_cleanse(identity.data(), std::size_t(identity.size()));
    QByteArray outerInput = paddedBytes(salt) + inner;
    OPENSSL_cleanse(inner.data(), std::size_t(inner.size()));
    SecretBytes x(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char *>(outerInput.constData()), std::size_t(outerInput.size()),
        x.data());
    OPENSSL_cleanse(outerInput.data(), std::size_t(outerInput.size()));
    return x;
}

SecretBytes SrpClient::passwordAuthenticationKey(
    const QString &userId, const QString &password, const QString &serverBHex, const QString &saltHex) const
{
    Ctx ctx = newCtx();
    Bn B = parseHex(serverBHex);
    Bn Bmod = newBn();
    // B is reduced modulo N before the zero check, so a B equal to a multiple of N is rejected
    // too.
    check(BN_nnmod(Bmod.get(), B.get(), groupN(), ctx.get()));
    if (BN_is_zero(Bmod.get()))
        throw SrpError("The pool's SRP_B is not usable");

    const QByteArray uBytes = sha256(paddedBytes(m_largeA) + padded(B.get()));
    Bn u = bnFrom(uBytes);
    // If u were zero, the password would drop out of S, so the exchange is refused.
    if (BN_is_zero(u.get()))
        throw SrpError("The pool's SRP_B gives a zero scrambling value");

    Bn saltBn = parseHex(saltHex);
    // Turning the hex salt into a number and back drops its leading zero bytes; privateKeyX then
    // re-applies the padding.
    QByteArray salt(BN_num_bytes(saltBn.get()), Qt::Uninitialized);
    BN_bn2bin(saltBn.get(), reinterpret_cast<unsigned char *>(salt.data()));

    const SecretBytes xBytes = privateKeyX(salt, m_poolName, userId, password);
    Bn x = bnFrom(xBytes.data(), xBytes.size());
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);

    // base = B - k * g^x (mod N)
    Bn g = newBn(), gx = newBn(), k = bnFrom(multiplierK()), kgx = newBn(), base = newBn();
    check(BN_set_word(g.get(), 2));
    check(BN_mod_exp(gx.get(), g.get(), x.get(), groupN(), ctx.get()));
    check(BN_mod_mul(kgx.get(), k.get(), gx.get(), groupN(), ctx.get()));
    check(BN_mod_sub(base.get(), Bmod.get(), kgx.get(), groupN(), ctx.get()));

    // exponent = a + u * x
    Bn exponent = newBn();
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    check(BN_mul(exponent.get(), u.get(), x.get(), ctx.get()));
    // The exponent is not reduced modulo anything before the final exponentiation.
    check(BN_add(exponent.get(), exponent.get(), m_a));

    Bn S = newBn();
    check(BN_mod_exp(S.get(), base.get(), exponent.get(), groupN(), ctx.get()));

    // HKDF-SHA256 with one output block, cut to 16 bytes.
    const QByteArray uPadded = paddedBytes(uBytes);
    const SecretBytes ikm = paddedSecret(S.get());
    // HKDF-Extract: the pseudorandom key is HMAC keyed with pad(u) over pad(S).
    SecretBytes prk = hmacSha256(reinterpret_cast<const unsigned char *>(uPadded.constData()),
        std::size_t(uPadded.size()), ikm.data(), ikm.size());
    // The trailing 0x01 is HKDF's block counter, so the second HMAC yields the first expand block.
    static const QByteArray info = QByteArrayLiteral("Caldera Derived Key") + '\x01';
    SecretBytes okm = hmacSha256(prk.data(), prk.size(),
        reinterpret_cast<const unsigned char *>(info.constData()), std::size_t(info.size()));
    // Only the first 16 of the 32 output bytes form the key; prk and okm wipe themselves on
    // return.
    return SecretBytes(okm.data(), 16);
}

QString SrpClient::claimSignature(const SecretBytes &key, const QString &userId,
    const QByteArray &secretBlock, const QString &timestamp) const
{
    // Parts are joined with no separators; secretBlock is taken as raw bytes, not re-encoded.
    const QByteArray message = m_poolName.toUtf8() + userId.toUtf8() + secretBlock + timestamp.toUtf8();
    const SecretBytes signature = hmacSha256(key.data(), key.size(),
        reinterpret_cast<const unsigned char *>(message.constData()), std::size_t(message.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(signature.data()), qsizetype(signature.size())).toBase64());
}

QByteArray SrpClient::deviceVerifier(
    const QString &deviceGroupKey, const QString &deviceKey, const QString &password, const QByteArray &salt)
{
    const SecretBytes xBytes = privateKeyX(salt, deviceGroupKey, deviceKey, password);
    Bn x = bnFrom(xBytes.data(), xBytes.size());
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    Ctx ctx = newCtx();
    Bn g = newBn(), v = newBn();
    check(BN_set_word(g.get(), 2));
    check(BN_mod_exp(v.get(), g.get(), x.get(), groupN(), ctx.get()));
    // v = g^x mod N in the pool's padded form.
    return padded(v.get());
}

DeviceSecret SrpClient::makeDeviceSecret(const QString &deviceGroupKey, const QString &deviceKey)
{
    std::array<unsigned char, 40> secret {};
    std::array<unsigned char, 16> salt {};
    // The password comes from the private random generator and the salt from the public one.
    if (RAND_priv_bytes(secret.data(), int(secret.size())) != 1
        || RAND_bytes(salt.data(), int(salt.size())) != 1)
        throw SrpError("No random numbers available");
    DeviceSecret out;
    // 40 bytes encode to a 56-character base64 password.
    out.password = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(secret.data()), qsizetype(secret.size())).toBase64());
    OPENSSL_cleanse(secret.data(), secret.size());
    // The salt travels in its padded form, as the pool hashes it.
    const QByteArray saltBytes
        = paddedBytes(QByteArray(reinterpret_cast<const char *>(salt.data()), qsizetype(salt.size())));
    out.saltBase64 = QString::fromLatin1(saltBytes.toBase64());
    out.verifierBase64
        = QString::fromLatin1(deviceVerifier(deviceGroupKey, deviceKey, out.password, saltBytes).toBase64());
    return out;
}

QString SrpClient::timestamp(const QDateTime &utc)
{
    // Non-UTC inputs are converted first, so the fields are always on the UTC clock.
    const QDateTime t = utc.toUTC();
    const QDate d = t.date();
    const QTime time = t.time();
    // Hours, minutes and seconds are zero-padded to two digits while the day is not: day 5 at
    // 7:03:09 prints "5 07:03:09".
    return QStringLiteral("%1 %2 %3 %4:%5:%6 UTC %7")
        .arg(QLatin1String(kWeekdays[d.dayOfWeek() % 7]), QLatin1String(kMonths[d.month() - 1]))
        .arg(d.day())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

} // namespace vantra::userpool
