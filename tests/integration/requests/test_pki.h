#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Certificates made for one test run: a CA, a server certificate it signs for
// 127.0.0.1/localhost, one it signs for another host, and a self-signed one.
struct TestCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;
};

struct TestPki {
    QByteArray caPem;
    TestCertificate server;
    TestCertificate wrongHost;
    TestCertificate selfSigned;

    static TestPki create();
};
