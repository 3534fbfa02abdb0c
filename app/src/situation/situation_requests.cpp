/*
 * Turns the answers of three GET requests into results: any status other than 200 leaves the
 * result empty. The areas request either parses the body itself or, when asked, keeps it unread so
 * that the caller can parse it elsewhere. The factor request builds a tree from the JSON root. The
 * signals request accepts only a JSON array and parses it for the factor's class. decodeJson and
 * rootOf are shared by the last two, and a decoding failure leaves handleResponse as a thrown
 * FormatError.
 */
#include "situation_requests.h"

#include "common/json_error_text.h"
#include "factor_signal_data_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace vantra {

namespace {

// Strict UTF-8, then JSON; FormatError otherwise (the frame logs it as a failed request).
QJsonDocument decodeJson(const QByteArray &body)
{
    // The stateless decoder checks the whole body in one call, carrying nothing over to a later
    // call; the decoded text is thrown away, since only hasError matters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(body);
    if (decoder.hasError())
        throw FormatError("Response body is not valid UTF-8");
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError("Response body is not valid JSON: " + jsonParseErrorText(error).toStdString());
    return document;
}

// A document that is neither object nor array, such as an empty one, reaches the parser as a Null
// value.
QJsonValue rootOf(const QJsonDocument &document)
{
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Null);
}

} // namespace

GetAreasRequest::GetAreasRequest(SystemService *systemService)
    : AbstractQelRequest(QStringLiteral("/areas"), systemService)
{
    // Every area of the country with its outline data: far above the other documents.
    m_limits.maxBodyBytes = 64 * ExchangeLimits::kMiB;
}

void GetAreasRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return;
    // While the body is kept, m_bodyRead stays false; the caller reads takeUnreadBody instead.
    if (m_keepBodyUnread) {
        m_unreadBody = response.body;
        return;
    }
    m_result = AreasParser::parse(response.body);
    m_bodyRead = true;
}

GetFactorRequest::GetFactorRequest(const QString &canonicalName, SystemService *systemService)
    : AbstractQelRequest(QStringLiteral("/factors/") + encodePathSegment(canonicalName), systemService)
{
}

void GetFactorRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return;
    // Only a 200 answer fills the result; for any other status takeResult gives a null pointer.
    m_result = FactorParser::parse(rootOf(decodeJson(response.body)));
}

GetFactorSignalDataRequest::GetFactorSignalDataRequest(
    const QString &canonicalName, FactorClass factorClass, SystemService *systemService)
    : AbstractQelRequest(
        QStringLiteral("/factors/") + encodePathSegment(canonicalName) + QStringLiteral("/signals"),
        systemService)
    , m_factorClass(factorClass)
{
}

void GetFactorSignalDataRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return;
    // Decoding comes before the type check, so a body that is not UTF-8 JSON is a FormatError
    // rather than a ResponseTypeError.
    const QJsonDocument document = decodeJson(response.body);
    if (!document.isArray())
        throw ResponseTypeError("Signals of a factor are not a JSON array");
    // A document beyond the limits is unreadable: the signals shown stay.
    std::optional<FactorSignalDataList> list
        = FactorSignalDataParser::parseList(m_factorClass, document.array());
    // m_bodyRead stays false here, so the caller can tell an unread 200 answer from an empty list.
    if (!list)
        return;
    m_result = std::move(*list);
    m_bodyRead = true;
}

} // namespace vantra
