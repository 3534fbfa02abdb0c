#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace vantra::userpool {

// The user pool's JSON 1.1 API: one POST per operation, named in X-Amz-Target.
// Every failure arrives as CognitoClientException:
//  - an error answer: the pool's error type (namespace prefix cut at "#"), its message, the status;
//  - the pool not reached (host lookup, refused or reset connection, time-out, TLS handshake,
//    proxy): "NetworkError";
//  - an answer that cannot be read: "Unknown error".
// Secrets sent in a request never show in an error's text.
class APP_EXPORT CognitoClient {
public:
    // endpoint: https://cognito-idp.<region>.amazonaws.com/ or the dev stack's.
    explicit CognitoClient(QString endpoint);
    ~CognitoClient();
    CognitoClient(const CognitoClient &) = delete;
    CognitoClient &operator=(const CognitoClient &) = delete;

    const QString &endpoint() const { return m_endpoint; }

    // The generic request: operation name ("GetUser") and body; the answer's JSON object.
    QCoro::Task<QJsonObject> request(QString operation, QJsonObject body);

    // Reads an answer that arrived: the JSON object of a 2xx answer (empty for an empty body), else
    // the CognitoClientException it stands for. The secrets are blanked out of error texts.
    static QJsonObject readAnswer(int statusCode, const QByteArray &body, const QByteArray &errorTypeHeader,
        const QByteArray &errorMessageHeader, const QStringList &secrets = {});

    // Transfer time-out of every pool request (ms); tests shorten it.
    static int transferTimeout();
    static void setTransferTimeoutForTesting(int ms);

private:
    QString m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace vantra::userpool
