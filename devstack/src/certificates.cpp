#include "certificates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <ctime>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace devstack {
namespace {

// One overload per OpenSSL type lets a single deleter serve all the unique_ptr aliases below.
struct Free {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(BIGNUM *p) const { BN_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

constexpr long kDay = 24 * 3600;

// A missing or unreadable file gives empty data, which then fails to parse and leads to
// regeneration.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data, bool secret)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write keeps the previous file; private keys are restricted to owner read and write.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (secret)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(data);
    return f.commit();
}

Key loadKey(const QByteArray &pem)
{
    // The PEM must be unencrypted; empty or unparsable input yields a null pointer.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

Cert loadCert(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The bytes are copied because the memory BIO is freed when the caller's Bio goes out of
    // scope.
    return QByteArray(data, qsizetype(n));
}

QByteArray keyPem(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

QByteArray certPem(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return bioText(bio.get());
}

Key newKey()
{
    // An elliptic-curve key on P-256; null on failure.
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer certificate supplies the key identifier that authorityKeyIdentifier copies.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setRandomSerial(X509 *cert)
{
    std::unique_ptr<BIGNUM, Free> bn(BN_new());
    // 127 random bits keep the serial positive and within the 20-byte limit for serial numbers.
    if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
        return false;
    return BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

// subjectKey signs itself when issuer is null.
Cert makeCertificate(
    EVP_PKEY *subjectKey, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long days, bool isCa)
{
    Cert cert(X509_new());
    // Version value 2 denotes an X.509 v3 certificate, which the extensions below require.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()))
        return {};
    // Validity starts an hour in the past and runs days × 86400 seconds ahead, e.g. 397 days is
    // 34,300,800 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Vantra devstack"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), subjectKey);
    // A self-signed certificate acts as its own issuer; its subject key identifier is added first
    // so the authority key identifier can refer to it.
    X509 *issuerCert = issuer ? issuer : cert.get();
    bool ok = addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash")
        && addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        // pathlen:0 lets the CA sign only end-entity certificates, not further CAs.
        ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
            && addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(
                cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment")
            && addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth")
            && addExtension(cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signed with SHA-256 by the issuer's key, or by the subject's own key when no issuer key is
    // given.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0)
        return {};
    return cert;
}

// Already valid and still valid a day from now.
bool validForADay(X509 *cert)
{
    // A result of 0 or more means the start time is now, in the future or unreadable, all treated
    // as not yet valid.
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0)
        return false;
    std::time_t inADay = std::time(nullptr) + kDay;
    return X509_cmp_time(X509_get0_notAfter(cert), &inADay) > 0;
}

} // namespace

bool ensureCertificates(const QString &dir, TlsFiles *files, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // The paths are filled in even when a later step fails.
    files->caCertificate = dir + QStringLiteral("/ca.pem");
    files->caKey = dir + QStringLiteral("/ca-key.pem");
    files->serverCertificate = dir + QStringLiteral("/server.pem");
    files->serverKey = dir + QStringLiteral("/server-key.pem");

    Key caKey = loadKey(readFile(files->caKey));
    Cert ca = loadCert(readFile(files->caCertificate));
    bool newCa = false;
    // The CA is rebuilt when either file is missing or unreadable, the key does not match, or the
    // certificate is not valid for another day; it is created for 3650 days.
    if (!caKey || !ca || X509_check_private_key(ca.get(), caKey.get()) != 1 || !validForADay(ca.get())) {
        caKey = newKey();
        ca = caKey ? makeCertificate(caKey.get(), "Vantra devstack CA", nullptr, nullptr, 3650, true)
                   : Cert();
        if (!ca || !writeFile(files->caKey, keyPem(caKey.get()), true)
            || !writeFile(files->caCertificate, certPem(ca.get()), false)) {
            *error = QStringLiteral("cannot create the CA in %1").arg(dir);
            return false;
        }
        newCa = true;
    }

    Key serverKey = loadKey(readFile(files->serverKey));
    Cert server = loadCert(readFile(files->serverCertificate));
    const bool serverUsable = !newCa && serverKey && server
        && X509_check_private_key(server.get(), serverKey.get()) == 1
        && X509_verify(server.get(), caKey.get()) == 1 && validForADay(server.get())
        && X509_check_ip_asc(server.get(), "127.0.0.1", 0) == 1;
    if (!serverUsable) {
        serverKey = newKey();
        server = serverKey ? makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 397, false)
                           : Cert();
        if (!server || !writeFile(files->serverKey, keyPem(serverKey.get()), true)
            || !writeFile(files->serverCertificate, certPem(server.get()), false)) {
            *error = QStringLiteral("cannot create the server certificate in %1").arg(dir);
            return false;
        }
    }
    return true;
}

} // namespace devstack
