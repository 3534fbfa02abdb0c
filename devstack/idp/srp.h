// SRP-6a arithmetic of the user pool's password sign-in, both sides, on OpenSSL big numbers.
//
// Group: the 3072-bit prime of RFC 5054 / RFC 3526, g = 2, H = SHA-256.
// Big numbers travel as unsigned big-endian byte arrays. "Padded" means the clients' encoding: leading
// zero bytes stripped, then one 0x00 byte prepended when the top bit is set (a positive two's-complement
// form), which is also what the hashes below are taken over.
//   k = H(pad(N) | pad(g))
//   u = H(pad(A) | pad(B))
//   x = H(pad(salt) | H(poolName | userId | ":" | password))
//   v = g^x,  B = k*v + g^b,  A = g^a  (all mod N)
//   server S = (A * v^u)^b,  client S = (B - k*g^x)^(a + u*x)
//   key = first 16 bytes of HKDF-SHA256(ikm = pad(S), salt = pad(u), info = "Caldera Derived Key")
//   signature = HMAC-SHA256(key, poolName | userId | secretBlock | timestamp)
// The same functions serve the dev stack's server side and tests with fixed vectors.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace devstack::srp {

QByteArray groupN();
QByteArray generator();
QByteArray padded(const QByteArray &number);
QByteArray multiplierK();

// Hex as the clients write big numbers: lower case, no leading zeros ("0" for zero).
QString toHex(const QByteArray &number);
std::optional<QByteArray> fromHex(const QString &hex);
bool isZeroModN(const QByteArray &number);

QByteArray computeX(
    const QByteArray &salt, const QString &poolName, const QString &userId, const QString &password);
QByteArray computeVerifier(const QByteArray &x);
QByteArray computeA(const QByteArray &a);
QByteArray computeB(const QByteArray &b, const QByteArray &verifier);
QByteArray computeU(const QByteArray &A, const QByteArray &B);
QByteArray serverS(const QByteArray &A, const QByteArray &verifier, const QByteArray &u, const QByteArray &b);
QByteArray clientS(const QByteArray &B, const QByteArray &x, const QByteArray &a, const QByteArray &u);
QByteArray authenticationKey(const QByteArray &S, const QByteArray &u);
QByteArray claimSignature(const QByteArray &key, const QString &poolName, const QString &userId,
    const QByteArray &secretBlock, const QString &timestamp);

// "EEE MMM d HH:mm:ss UTC yyyy" with English names, day without leading zero.
QString timestamp(const QDateTime &utc);
// checkWeekday false: any weekday name is read (a pool signs over its own form of the instant instead).
std::optional<QDateTime> parseTimestamp(const QString &text, bool checkWeekday = true);

// Random private exponent (256 bits) and salt (16 bytes) as the pool uses them.
QByteArray randomPrivateValue();
QByteArray randomSalt();

// Convenience for clients and tests: the whole client side of a password-verifier answer.
struct ClientProof {
    QByteArray key;
    QByteArray signature;
};
ClientProof clientProof(const QString &poolName, const QString &userId, const QString &password,
    const QByteArray &a, const QByteArray &B, const QByteArray &salt, const QByteArray &secretBlock,
    const QString &timestamp);

} // namespace devstack::srp
