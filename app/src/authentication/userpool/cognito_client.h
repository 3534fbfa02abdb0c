#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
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

    // How far the pool's clock is ahead of ours (ms), from the Date header of its last answer; none
    // before the first answer that carried one. A password proof is stamped with the pool's time.
    std::optional<qint64> serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    // An HTTP date ("Tue, 15 Dec 2026 19:29:49 GMT") as UTC; invalid when it is not one.
    static QDateTime parseHttpDate(const QByteArray &text);

    // Transfer time-out of every pool request (ms); tests shorten it.
    static int transferTimeout();
    static void setTransferTimeoutForTesting(int ms);

private:
    QString m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<qint64> m_serverClockOffsetMs;
};

} // namespace vantra::userpool
