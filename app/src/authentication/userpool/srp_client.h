// The client side of the user pool's password sign-in (SRP-6a): 3072-bit group, g = 2, SHA-256.
//
// Numbers are hashed in the pool's padded form (leading zero bytes dropped, one zero byte put in
// front when the top bit is set) and written as lower-case hex without leading zeros.
//   k = H(pad(N) | pad(g)),  A = g^a,  u = H(pad(A) | pad(B))
//   x = H(pad(salt) | H(poolName | userId | ":" | password))
//   S = (B - k * g^x) ^ (a + u * x)
//   key = the first 16 bytes of HKDF-SHA256(ikm = pad(S), salt = pad(u), info = "Caldera Derived Key")
//   signature = HMAC-SHA256(key, poolName | userId | secretBlock | timestamp)
// The private value a and everything derived from the password are wiped when no longer needed.
#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

struct bignum_st;

namespace vantra::userpool {

// Bytes that are wiped when they go away; never shared implicitly.
class APP_EXPORT SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const unsigned char *data, std::size_t size);
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.empty(); }
    void wipe();
    // Lower-case hex (tests and fixed vectors only).
    QString toHex() const;

private:
    std::vector<unsigned char> m_bytes;
};

// The server's numbers make the exchange unsafe (B or u is zero modulo N).
class APP_EXPORT SrpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device of a pool that tracks devices proves itself by SRP too: its "user" is the device key, its
// pool name the device group key, its password a random secret that never leaves the machine.
struct DeviceSecret {
    QString password; // base64 of 40 random bytes; kept in the secure store
    QString saltBase64; // DeviceSecretVerifierConfig.Salt
    QString verifierBase64; // DeviceSecretVerifierConfig.PasswordVerifier
};

class APP_EXPORT SrpClient {
public:
    // poolName: the part of the pool id after "_". Picks a fresh random private value.
    explicit SrpClient(QString poolName);
    // A fixed private value (big-endian bytes), for checks against known vectors.
    SrpClient(QString poolName, const QByteArray &privateValue);
    ~SrpClient();
    SrpClient(const SrpClient &) = delete;
    SrpClient &operator=(const SrpClient &) = delete;

    // A = g^a as hex, sent as SRP_A.
    QString largeAHex() const { return m_largeAHex; }

    // The 16-byte key shared with the pool, from its SRP_B and SALT (hex). Throws SrpError.
    SecretBytes passwordAuthenticationKey(const QString &userId, const QString &password,
        const QString &serverBHex, const QString &saltHex) const;

    // HMAC-SHA256(key, poolName | userId | secretBlock | timestamp), base64.
    QString claimSignature(const SecretBytes &key, const QString &userId, const QByteArray &secretBlock,
        const QString &timestamp) const;

    // A fresh secret for a device the pool just issued, and its verifier: g^x with
    // x = H(pad(salt) | H(deviceGroupKey | deviceKey | ":" | password)).
    static DeviceSecret makeDeviceSecret(const QString &deviceGroupKey, const QString &deviceKey);
    // The verifier for a given secret and salt (big-endian), for checks against known values.
    static QByteArray deviceVerifier(const QString &deviceGroupKey, const QString &deviceKey,
        const QString &password, const QByteArray &salt);

    // "EEE MMM d HH:mm:ss UTC yyyy" in English, day without leading zero.
    static QString timestamp(const QDateTime &utc);

    // Parts of the computation, exposed for the fixed vectors.
    static QString multiplierKHex();
    static QString hexOf(const QByteArray &bigEndian);
    QString scramblingUHex(const QString &serverBHex) const;
    static SecretBytes privateKeyX(
        const QByteArray &salt, const QString &poolName, const QString &userId, const QString &password);

private:
    void computeA();

    QString m_poolName;
    bignum_st *m_a = nullptr; // wiped in the destructor
    QByteArray m_largeA; // public
    QString m_largeAHex;
};

} // namespace vantra::userpool
