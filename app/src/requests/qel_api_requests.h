#pragma once

#include "src/requests/simple_requests.h"

#include <QLocale>

namespace vantra {

class SystemService;

// The service's language tag: de-DE for German, en-US for everything else.
APP_EXPORT QString getQelLocale(const QLocale &locale);

// A name given by the service (area, factor, group, e-mail address) made safe
// for one path segment: every character outside the unreserved set is
// percent-encoded, so no name can add a segment or start a query.
APP_EXPORT QString encodePathSegment(const QString &name);

// Base of every call to the service's client API:
// URL = API base + path + "?locale=" + de-DE/en-US + strParams, fixed at construction.
class APP_EXPORT AbstractQelRequest : public AbstractSimpleRequest {
public:
    static QString composeUrl(
        SystemService *systemService, const QString &path, const QString &strParams = {});

protected:
    AbstractQelRequest(const QString &path, SystemService *systemService,
        HttpMethod httpMethod = HttpMethod::Get, const QString &strParams = {});

    // Authorization (when a token is available), client_version, client_buildnumber.
    QCoro::Task<QMap<QString, QString>> createHeaders() override;
    QCoro::Task<void> handleError(std::exception_ptr error) override;
};

// GET <base>/info: the identity pool and the server's API version. Sends no headers.
class APP_EXPORT GetConnectionInfosRequest : public AbstractSimpleRequest {
public:
    explicit GetConnectionInfosRequest(
        const QString &apiBaseUrl, QNetworkAccessManager *customClient = nullptr);

    const std::optional<QString> &cognitoUserPoolId() const { return m_cognitoUserPoolId; }
    const std::optional<QString> &cognitoUserPoolClientId() const { return m_cognitoUserPoolClientId; }
    const std::optional<QString> &apiVersion() const { return m_apiVersion; }
    bool proxyAuthenticationRequired() const { return m_proxyAuthenticationRequired; }

protected:
    // Status 200 only: a JSON object with optional text members. Not JSON or
    // not an object: an ordinary error. A member of another type: a
    // programming-level error (ResponseTypeError) for the caller of run().
    void handleResponse(const HttpResponse &response) override;
    QCoro::Task<void> handleError(std::exception_ptr error) override;
    // The caller sets the connection status from connectionFailed itself.
    QCoro::Task<void> handleSuccessfulConnection() override;

private:
    std::optional<QString> m_cognitoUserPoolId;
    std::optional<QString> m_cognitoUserPoolClientId;
    std::optional<QString> m_apiVersion;
    bool m_proxyAuthenticationRequired = false;
};

// A service answer whose member has a type the client cannot use: a
// programming-level error, passed to the caller of run().
class APP_EXPORT ResponseTypeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace vantra
