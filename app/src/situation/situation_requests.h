#pragma once

#include "app_export.h"
#include "factor_signal_data.h"
#include "situation_data.h"
#include "situation_data_parser.h"
#include "src/requests/qel_api_requests.h"

#include <memory>

namespace vantra {

// GET /areas: the areas the user may see (empty unless the status is 200).
class APP_EXPORT GetAreasRequest : public AbstractQelRequest {
public:
    explicit GetAreasRequest(SystemService *systemService);

    const ParsedAreas &result() const { return m_result; }
    ParsedAreas takeResult() { return std::move(m_result); }
    // A 200 answer whose body was read (a body that is not UTF-8 JSON is not).
    bool bodyRead() const { return m_bodyRead; }

    // The body of a 200 answer is kept unread, for the caller to read it
    // elsewhere (AreasParser is safe on any thread).
    void setKeepBodyUnread(bool keep) { m_keepBodyUnread = keep; }
    QByteArray takeUnreadBody() { return std::move(m_unreadBody); }

protected:
    void handleResponse(const HttpResponse &response) override;

private:
    ParsedAreas m_result;
    bool m_bodyRead = false;
    bool m_keepBodyUnread = false;
    QByteArray m_unreadBody;
};

// GET /factors/<name>: one factor with its subtree, or none.
class APP_EXPORT GetFactorRequest : public AbstractQelRequest {
public:
    GetFactorRequest(const QString &canonicalName, SystemService *systemService);

    Factor *result() const { return m_result.get(); }
    std::unique_ptr<Factor> takeResult() { return std::move(m_result); }

protected:
    void handleResponse(const HttpResponse &response) override;

private:
    std::unique_ptr<Factor> m_result;
};

// GET /factors/<name>/signals: the signals of a leaf factor, in document order.
// A body that is JSON but not an array is a ResponseTypeError for the caller.
class APP_EXPORT GetFactorSignalDataRequest : public AbstractQelRequest {
public:
    GetFactorSignalDataRequest(
        const QString &canonicalName, FactorClass factorClass, SystemService *systemService);

    const FactorSignalDataList &result() const { return m_result; }
    // A 200 answer whose body was read.
    bool bodyRead() const { return m_bodyRead; }

protected:
    void handleResponse(const HttpResponse &response) override;

private:
    FactorClass m_factorClass;
    FactorSignalDataList m_result;
    bool m_bodyRead = false;
};

} // namespace vantra
