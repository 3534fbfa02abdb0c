// The dev stack's own certificate authority and loopback server certificate, made with OpenSSL at
// first start and kept in the state folder. The CA file is what clients add to their trust store.
#pragma once

#include <QString>

namespace devstack {

struct TlsFiles {
    QString caCertificate; // PEM, the file clients trust
    QString caKey;
    QString serverCertificate; // PEM
    QString serverKey;
};

// Creates missing or unusable files in dir (the CA once; the server certificate whenever it is
// missing, expiring, or not signed by the CA). Private keys are written readable by the owner only.
bool ensureCertificates(const QString &dir, TlsFiles *files, QString *error);

} // namespace devstack
