#include "test_pki.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey()
{
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    // Generation failure throws rather than returning an empty key.
    if (!key)
        throw std::runtime_error("key generation failed");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is passed so extensions that refer to it can resolve it; the subject key
    // identifier "hash" uses the certificate's public key, which is set before extensions are
    // added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("extension failed");
    // X509_add_ext copies the extension, so the local one is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer/issuerKey null: self-signed.
Cert makeCertificate(EVP_PKEY *key, const char *commonName, bool isCa, const char *subjectAltNames,
    X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    Cert cert(X509_new(), &X509_free);
    // The value is zero-based: 2 means an X.509 version 3 certificate, required for the extensions
    // below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour in the past, to tolerate clock differences, until a week ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Vantra Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // Without an issuer the certificate signs itself, and its issuer name equals its own subject.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames);
    }
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Signed with the issuer's key when there is one, otherwise with the certificate's own key.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("signing failed");
    return cert;
}

QByteArray certPem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The PEM bytes are copied out before the memory BIO that owns them is freed.
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

QByteArray keyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Written without encryption, so the server can load the key with no passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

} // namespace

TestPki TestPki::create()
{
    TestPki pki;
    Key caKey = newKey();
    // Serial numbers 1 to 4 keep the four certificates distinct.
    Cert ca = makeCertificate(caKey.get(), "Vantra Test CA", true, nullptr, nullptr, nullptr, 1);
    pki.caPem = certPem(ca.get());

    Key serverKey = newKey();
    Cert server = makeCertificate(
        serverKey.get(), "127.0.0.1", false, "DNS:localhost,IP:127.0.0.1", ca.get(), caKey.get(), 2);
    pki.server = { certPem(server.get()), keyPem(serverKey.get()) };

    Key otherKey = newKey();
    Cert other = makeCertificate(
        otherKey.get(), "other.example", false, "DNS:other.example", ca.get(), caKey.get(), 3);
    pki.wrongHost = { certPem(other.get()), keyPem(otherKey.get()) };

    Key selfKey = newKey();
    // Same names as the server certificate but not chained to the CA, so only the signature path
    // differs.
    Cert self = makeCertificate(
        selfKey.get(), "127.0.0.1", false, "DNS:localhost,IP:127.0.0.1", nullptr, nullptr, 4);
    pki.selfSigned = { certPem(self.get()), keyPem(selfKey.get()) };
    return pki;
}
