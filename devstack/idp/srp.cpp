/*
 * Implements SRP-6a over one fixed 3072-bit group with OpenSSL big numbers, taking and returning
 * unsigned big-endian byte arrays so callers never touch BIGNUM. fromBytes and toBytes convert at
 * each boundary, and every arithmetic function makes its own BN_CTX and frees all temporaries
 * through unique_ptr deleters. check turns any failed OpenSSL call into std::runtime_error, and
 * newBn, fromBytes and toBytes throw std::bad_alloc when allocation fails. The file also formats
 * and parses the signed timestamp and draws random private values and salts. clientProof runs the
 * client side in the needed order: A, u, x, client S, key, then signature.
 */
#include "srp.h"

#include "idp_crypto.h"

#include <QStringList>
#include <memory>
#include <openssl/bn.h>
#include <stdexcept>

namespace devstack::srp {

namespace {

// BN_clear_free wipes the digits before freeing, which matters because private exponents and
// shared secrets pass through these numbers.
struct BnDeleter {
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
struct CtxDeleter {
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

// Throws instead of returning null, so callers can use the result without checking it.
Bn newBn()
{
    BIGNUM *bn = BN_new();
    if (!bn)
        throw std::bad_alloc();
    return Bn(bn);
}

// BN_bin2bn reads the bytes as an unsigned big-endian integer, so an empty array becomes zero and
// leading zero bytes have no effect on the value.
Bn fromBytes(const QByteArray &bytes)
{
    BIGNUM *bn = BN_bin2bn(
        reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<int>(bytes.size()), nullptr);
    if (!bn)
        throw std::bad_alloc();
    return Bn(bn);
}

// BN_num_bytes gives the minimal length, so the output has no leading zero bytes and a zero value
// gives an empty array, which padded turns into one 0x00 byte and toHex turns into "0".
QByteArray toBytes(const BIGNUM *bn)
{
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// Built once on first use, because a function-local static is initialised only once, and then kept
// for the whole process; every modular operation in this file reduces by this prime.
const BIGNUM *N()
{
    static const Bn prime(BN_get_rfc3526_prime_3072(nullptr));
    return prime.get();
}

// Each operation gets its own scratch context, so no context is shared between calls.
Ctx newCtx()
{
    return Ctx(BN_CTX_new());
}

// OpenSSL big-number calls return 1 on success; any other value throws here, so a failure reaches
// the caller as an exception and never as a wrong number.
void check(int ok)
{
    if (ok != 1)
        throw std::runtime_error("big number operation failed");
}

// Computes base^exponent mod N; computeVerifier, computeA and computeB all use it with base g.
QByteArray modExp(const QByteArray &base, const QByteArray &exponent)
{
    Ctx ctx = newCtx();
    Bn b = fromBytes(base), e = fromBytes(exponent), r = newBn();
    check(BN_mod_exp(r.get(), b.get(), e.get(), N(), ctx.get()));
    return toBytes(r.get());
}

// Example: {00,00,05} gives {05}, and an array of only zero bytes gives an empty array.
QByteArray stripLeadingZeros(const QByteArray &number)
{
    qsizetype i = 0;
    while (i < number.size() && number.at(i) == 0)
        ++i;
    return number.mid(i);
}

// Index 0 is Sunday, so dayOfWeek() % 7 picks the right name: Qt's Sunday value 7 maps to 0 and
// Monday stays at 1.
const char *const kWeekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char *const kMonths[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

} // namespace

QByteArray groupN()
{
    // This is the 384-byte prime, and its top bit is set, so padded() gives it 385 bytes.
    return toBytes(N());
}
QByteArray generator()
{
    // g is the single byte 0x02; its top bit is clear, so padded() leaves it as {02}.
    return QByteArray(1, '\x02');
}

QByteArray padded(const QByteArray &number)
{
    // Example: {00,7f} gives {7f}, {80} gives {00,80}, and an empty array (zero) gives {00}.
    QByteArray out = stripLeadingZeros(number);
    if (out.isEmpty() || (static_cast<unsigned char>(out.at(0)) & 0x80))
        out.prepend('\0');
    return out;
}

QByteArray multiplierK()
{
    // k is computed again on every call; computeB and clientS each ask for it once.
    return crypto::sha256(padded(groupN()) + padded(generator()));
}

QString toHex(const QByteArray &number)
{
    const QByteArray stripped = stripLeadingZeros(number);
    if (stripped.isEmpty())
        return QStringLiteral("0");
    // QByteArray::toHex writes two digits per byte, so only the first nibble can be a zero to
    // drop: {0a,bc} gives "0abc", which becomes "abc".
    QString hex = QString::fromLatin1(stripped.toHex());
    if (hex.startsWith(QLatin1Char('0')))
        hex.remove(0, 1);
    return hex;
}

std::optional<QByteArray> fromHex(const QString &hex)
{
    // At most 2048 digits are read, which is 1024 bytes, enough for 3072-bit values with room to
    // spare.
    if (hex.isEmpty() || hex.size() > 2048)
        return std::nullopt;
    for (QChar c : hex) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    QByteArray latin = hex.toLatin1();
    // An odd digit count gets a leading '0' so fromHex pairs the digits correctly: "abc" becomes
    // "0abc", which gives {0a,bc}.
    if (latin.size() % 2)
        latin.prepend('0');
    // The result is minimal like toBytes output, so "00" gives an empty array, which is zero.
    return stripLeadingZeros(QByteArray::fromHex(latin));
}

bool isZeroModN(const QByteArray &number)
{
    Ctx ctx = newCtx();
    Bn value = fromBytes(number), r = newBn();
    // BN_nnmod gives the non-negative remainder, so N, 2N or an empty array (zero) all give true.
    check(BN_nnmod(r.get(), value.get(), N(), ctx.get()));
    return BN_is_zero(r.get());
}

QByteArray computeX(
    const QByteArray &salt, const QString &poolName, const QString &userId, const QString &password)
{
    // The pool name and user id are joined with no separator, and only a colon comes before the
    // password; the inner hash is 32 raw bytes and is not padded.
    const QByteArray inner = crypto::sha256((poolName + userId + QLatin1Char(':') + password).toUtf8());
    return crypto::sha256(padded(salt) + inner);
}

QByteArray computeVerifier(const QByteArray &x)
{
    return modExp(generator(), x);
}

QByteArray computeA(const QByteArray &a)
{
    return modExp(generator(), a);
}

QByteArray computeB(const QByteArray &b, const QByteArray &verifier)
{
    Ctx ctx = newCtx();
    // B = (k*v + g^b) mod N; computeA is reused for g^b because it only raises g to the given
    // exponent.
    Bn k = fromBytes(multiplierK()), v = fromBytes(verifier), kv = newBn();
    check(BN_mod_mul(kv.get(), k.get(), v.get(), N(), ctx.get()));
    Bn gb = fromBytes(computeA(b)), B = newBn();
    check(BN_mod_add(B.get(), kv.get(), gb.get(), N(), ctx.get()));
    return toBytes(B.get());
}

QByteArray computeU(const QByteArray &A, const QByteArray &B)
{
    // The result is the full 32-byte digest, leading zero bytes included; padded() strips any such
    // zeros again when u is hashed into the key.
    return crypto::sha256(padded(A) + padded(B));
}

QByteArray serverS(const QByteArray &A, const QByteArray &verifier, const QByteArray &u, const QByteArray &b)
{
    Ctx ctx = newCtx();
    Bn a = fromBytes(A), v = fromBytes(verifier), uu = fromBytes(u), bb = fromBytes(b);
    Bn vu = newBn(), base = newBn(), S = newBn();
    // The server side computes (A * v^u)^b mod N in three reduced steps.
    check(BN_mod_exp(vu.get(), v.get(), uu.get(), N(), ctx.get()));
    check(BN_mod_mul(base.get(), a.get(), vu.get(), N(), ctx.get()));
    check(BN_mod_exp(S.get(), base.get(), bb.get(), N(), ctx.get()));
    return toBytes(S.get());
}

QByteArray clientS(const QByteArray &B, const QByteArray &x, const QByteArray &a, const QByteArray &u)
{
    Ctx ctx = newCtx();
    Bn bb = fromBytes(B), xx = fromBytes(x), aa = fromBytes(a), uu = fromBytes(u),
       k = fromBytes(multiplierK());
    Bn gx = fromBytes(computeVerifier(x)), kgx = newBn(), base = newBn(), exp = newBn(), S = newBn();
    // BN_mod_sub returns a value in [0, N), so B - k*g^x stays non-negative even when B is smaller
    // than k*g^x mod N.
    check(BN_mod_mul(kgx.get(), k.get(), gx.get(), N(), ctx.get()));
    check(BN_mod_sub(base.get(), bb.get(), kgx.get(), N(), ctx.get()));
    // The exponent a + u*x is kept as an unreduced integer with plain BN_mul and BN_add; only the
    // final power is taken mod N.
    check(BN_mul(exp.get(), uu.get(), xx.get(), ctx.get()));
    check(BN_add(exp.get(), exp.get(), aa.get()));
    check(BN_mod_exp(S.get(), base.get(), exp.get(), N(), ctx.get()));
    return toBytes(S.get());
}

QByteArray authenticationKey(const QByteArray &S, const QByteArray &u)
{
    // HKDF extract with pad(u) as salt, then one expand block: HMAC over the info text plus
    // counter byte 0x01, cut to 16 bytes.
    const QByteArray prk = crypto::hmacSha256(padded(u), padded(S));
    return crypto::hmacSha256(prk, QByteArrayLiteral("Caldera Derived Key") + '\x01').left(16);
}

QByteArray claimSignature(const QByteArray &key, const QString &poolName, const QString &userId,
    const QByteArray &secretBlock, const QString &timestamp)
{
    // The HMAC input is plain concatenation with no separators, with secretBlock taken as raw
    // bytes.
    return crypto::hmacSha256(key, poolName.toUtf8() + userId.toUtf8() + secretBlock + timestamp.toUtf8());
}

QString timestamp(const QDateTime &utc)
{
    // The value is converted to UTC first, so a local-time input gives the same text as its UTC
    // equivalent.
    const QDateTime t = utc.toUTC();
    const QDate d = t.date();
    const QTime time = t.time();
    // Example: day 5 at 9:03:07 prints "5" for the day and "09:03:07" for the time; only the time
    // fields are zero-padded.
    return QStringLiteral("%1 %2 %3 %4:%5:%6 UTC %7")
        .arg(QLatin1String(kWeekdays[d.dayOfWeek() % 7]), QLatin1String(kMonths[d.month() - 1]))
        .arg(d.day())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

std::optional<QDateTime> parseTimestamp(const QString &text, bool checkWeekday)
{
    // Splitting on single spaces means a double space or a padded day such as " 5" gives more than
    // six parts and is rejected.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 6 || parts[4] != QLatin1String("UTC"))
        return std::nullopt;
    int weekday = -1, month = -1;
    for (int i = 0; i < 7; ++i)
        if (parts[0] == QLatin1String(kWeekdays[i]))
            weekday = i;
    for (int i = 0; i < 12; ++i)
        if (parts[1] == QLatin1String(kMonths[i]))
            month = i + 1;
    bool dayOk = false, yearOk = false;
    const int day = parts[2].toInt(&dayOk);
    const int year = parts[5].toInt(&yearOk);
    // The "HH:mm:ss" format needs two-digit fields, so "9:03:07" is rejected.
    const QTime time = QTime::fromString(parts[3], QStringLiteral("HH:mm:ss"));
    if (weekday < 0 || month < 0 || !dayOk || !yearOk || !time.isValid())
        return std::nullopt;
    // QDate rejects impossible dates such as day 31 in a 30-day month before the weekday is
    // compared.
    const QDate date(year, month, day);
    if (!date.isValid() || (checkWeekday && date.dayOfWeek() % 7 != weekday))
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QByteArray randomPrivateValue()
{
    // The result is at most 32 bytes and can be shorter when the random bytes start with zeros.
    return stripLeadingZeros(crypto::randomBytes(32));
}

QByteArray randomSalt()
{
    // Clients re-encode the salt from its hex form, so a salt with a leading zero byte would hash differently
    // on both sides only if we kept the zero; strip it here once.
    QByteArray salt;
    // The loop repeats only when all 16 random bytes are zero, so the salt is never empty.
    do
        salt = stripLeadingZeros(crypto::randomBytes(16));
    while (salt.isEmpty());
    return salt;
}

ClientProof clientProof(const QString &poolName, const QString &userId, const QString &password,
    const QByteArray &a, const QByteArray &B, const QByteArray &salt, const QByteArray &secretBlock,
    const QString &timestamp)
{
    // The order matters: u needs A and B, and the key needs S from x, a and u, so each value is
    // computed before the one that uses it.
    const QByteArray A = computeA(a);
    const QByteArray u = computeU(A, B);
    const QByteArray x = computeX(salt, poolName, userId, password);
    const QByteArray key = authenticationKey(clientS(B, x, a, u), u);
    return { key, claimSignature(key, poolName, userId, secretBlock, timestamp) };
}

} // namespace devstack::srp
