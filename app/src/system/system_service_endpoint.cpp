// SystemService: which service instance, through which proxy, and whether it answers.

#include "authentication/authentication_service.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "platform/platform_plugins.h"
#include "src/requests/qel_api_requests.h"
#include "src/requests/simple_requests.h"
#include "src/system/system_service.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <stdexcept>

#ifndef VANTRA_API_GATEWAY_DOMAIN_SUFFIX
// Can be set at build time; correctApiBaseUrl appends the gateway stage to any URL ending with
// this host suffix.
#define VANTRA_API_GATEWAY_DOMAIN_SUFFIX "execute-api.eu-central-1.amazonaws.com"
#endif

namespace vantra {

namespace {
// Secure-store key under which setApiBaseUrl keeps the corrected base URL.
const QString kApiBaseUrlKey = QStringLiteral("APIBaseURL");
// Store key for the trimmed proxy address; clearing the proxy writes an empty value under it.
const QString kProxyAddressKey = QStringLiteral("ProxyAddress");
// Segment that correctApiBaseUrl strips from entered URLs and composeApiBaseUrl adds back, so the
// stored URL never carries it.
const QString kClientPath = QStringLiteral("clientv1");
// A stored URL ending in this stage is used as is by composeApiBaseUrl.
const QString kGatewayStage = QStringLiteral("Prod");

// Log entries show "<not set>" when the check runs without a proxy.
QString proxyForLog(const QString &address)
{
    return address.isEmpty() ? QStringLiteral("<not set>") : address;
}

// Called after the endpoint or proxy changes, because the provider's user pool belongs to the
// previous route; does nothing while the provider does not exist yet.
void resetAuthenticationProvider()
{
    if (auto *provider = AuthenticationService::instanceIfReady())
        provider->resetUserPool();
}
} // namespace

// The return after the switch covers values outside the enumeration, such as an integer cast to
// it.
QString platformCompatibilityText(PlatformCompatibility compatibility)
{
    switch (compatibility) {
    case PlatformCompatibility::Unknown:
        return QStringLiteral("PlatformCompatibility.Unknown");
    case PlatformCompatibility::Compatible:
        return QStringLiteral("PlatformCompatibility.Compatible");
    case PlatformCompatibility::ClientOutdated:
        return QStringLiteral("PlatformCompatibility.ClientOutdated");
    case PlatformCompatibility::PlatformOutdated:
        return QStringLiteral("PlatformCompatibility.PlatformOutdated");
    }
    return QStringLiteral("PlatformCompatibility.Unknown");
}

SemanticVersion SemanticVersion::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 3)
        throw std::runtime_error("Version '" + text.toStdString() + "' has fewer than three parts");
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        // Checking every character first rejects forms that toInt would accept, such as "-1" or
        // "+1"; toInt can still fail, for example on "99999999999", which does not fit an int.
        bool ok = !part.isEmpty();
        for (const QChar c : part)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (ok)
            numbers[i] = part.toInt(&ok);
        if (!ok)
            throw std::runtime_error("Version '" + text.toStdString() + "' has a part that is not a number");
    }
    return SemanticVersion { numbers[0], numbers[1], numbers[2] };
}

// The major version decides first; within the same major, the server needs at least the required
// minor and patch. A malformed version throws from fromString instead of giving Unknown.
PlatformCompatibility SystemService::evaluatePlatformCompatibility(
    const std::optional<QString> &version, const SemanticVersion &required)
{
    if (!version)
        return PlatformCompatibility::Unknown;
    const SemanticVersion server = SemanticVersion::fromString(*version);
    if (server.major > required.major)
        return PlatformCompatibility::ClientOutdated;
    if (server.major < required.major)
        return PlatformCompatibility::PlatformOutdated;
    // With required 1.1.0: server 2.0.0 gives ClientOutdated, 0.9.9 and 1.0.5 give
    // PlatformOutdated, 1.1.0 and 1.4.2 give Compatible.
    if (server.minor > required.minor || (server.minor == required.minor && server.patch >= required.patch))
        return PlatformCompatibility::Compatible;
    return PlatformCompatibility::PlatformOutdated;
}

QString SystemService::correctApiBaseUrl(const QString &url)
{
    QString corrected = url.trimmed();
    if (!corrected.startsWith(QLatin1String("http://")) && !corrected.startsWith(QLatin1String("https://")))
        corrected.prepend(QStringLiteral("https://"));
    // The client path segment with the slash before it.
    if (corrected.endsWith(kClientPath))
        corrected.chop(kClientPath.size() + 1);
    // An API gateway endpoint is addressed through its stage.
    if (corrected.endsWith(QLatin1String(VANTRA_API_GATEWAY_DOMAIN_SUFFIX)))
        corrected += QLatin1Char('/') + kGatewayStage;
    return corrected;
}

QString SystemService::composeApiBaseUrl(const QString &url)
{
    if (url.endsWith(kGatewayStage))
        return url;
    return url + QLatin1Char('/') + kClientPath;
}

// m_apiBaseUrl is kept without the client path; requests need the composed form returned here.
QString SystemService::getApiBaseUrl() const
{
    return composeApiBaseUrl(m_apiBaseUrl);
}

// Asks the given URL, not necessarily the current one, for its connection infos. Any answer other
// than 200 clears the pool ids and the version, and sets compatibility to Unknown. changed() is
// not emitted here; callers announce the result themselves.
QCoro::Task<void> SystemService::loadApiInfos(QString url)
{
    GetConnectionInfosRequest request(composeApiBaseUrl(url));
    request.setSystemService(this);
    co_await request.run();
    // Set before the status is examined, so the connection indicator follows even a fetch that
    // gave no infos.
    setConnectionLost(request.connectionFailed());
    const bool received = request.statusCode() == 200;
    std::optional<QString> poolId = received ? request.cognitoUserPoolId() : std::nullopt;
    std::optional<QString> clientId = received ? request.cognitoUserPoolClientId() : std::nullopt;
    std::optional<QString> version = received ? request.apiVersion() : std::nullopt;
    // Judged before anything is taken, so a malformed version leaves the previous information intact.
    const PlatformCompatibility compatibility
        = evaluatePlatformCompatibility(version, COMPATIBLE_PLATFORM_VERSION);
    m_cognitoUserPoolId = std::move(poolId);
    m_cognitoUserPoolClientId = std::move(clientId);
    m_apiVersion = std::move(version);
    m_platformCompatibility = compatibility;
}

// Re-reads the infos of the current endpoint and announces them.
QCoro::Task<void> SystemService::refreshApiInfos()
{
    co_await loadApiInfos(m_apiBaseUrl);
    emit changed();
}

// Returns true without any request when the corrected URL equals the current one. Otherwise the
// new URL is taken and stored even when its infos could not be loaded; the result tells only
// whether both pool ids arrived.
QCoro::Task<bool> SystemService::setApiBaseUrl(QString url)
{
    const QString corrected = correctApiBaseUrl(url);
    if (corrected == m_apiBaseUrl)
        co_return true;
    co_await loadApiInfos(corrected);
    const bool result = m_cognitoUserPoolId.has_value() && m_cognitoUserPoolClientId.has_value();
    if (!result)
        logger().e(QStringLiteral("Failed to set API base url to ") + corrected + QStringLiteral("."));
    m_apiBaseUrl = corrected;
    // Without a secure store, the URL lasts only for this run. A failed write is logged and does
    // not change the result.
    if (auto *store = platform::PlatformPlugins::instance().secureStore()) {
        try {
            co_await store->write(kApiBaseUrlKey, corrected);
        } catch (const std::exception &error) {
            logger().w(QStringLiteral("Failed to store the API base url"), QString::fromUtf8(error.what()));
        }
    }
    // Comes after the new URL and its infos are in place, since the provider's user pool came from
    // the previous endpoint.
    resetAuthenticationProvider();
    emit changed();
    co_return result;
}

// The new proxy is tried first; after a failed check nothing changes and false is returned. An
// empty address means no proxy. When the proxy asks for authentication, the exception from
// checkNetworkConnection reaches the caller.
QCoro::Task<bool> SystemService::setProxyAddress(QString address)
{
    const QString trimmed = address.trimmed();
    if (trimmed == m_proxyAddress)
        co_return true;
    if (!co_await checkNetworkConnection(trimmed))
        co_return false;
    ProxyOverrides::install(
        ProxyOverrides(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)));
    m_proxyAddress = trimmed;
    startWrite(kProxyAddressKey, trimmed);
    resetAuthenticationProvider();
    emit changed();
    co_return true;
}

// Sends a connection-info request to the current endpoint through its own client, which uses the
// given proxy or none. Any status from 0 to 399 counts as reachable.
QCoro::Task<bool> SystemService::checkNetworkConnection(QString address)
{
    std::unique_ptr<QNetworkAccessManager> client;
    try {
        client = ProxyOverrides(address.isEmpty() ? std::nullopt : std::optional<QString>(address))
                     .createHttpClient();
    } catch (const std::exception &error) {
        // Nothing is sent through an address that is not host:port.
        logger().w(QStringLiteral("Connection check failed. Proxy: ") + proxyForLog(address),
            QString::fromUtf8(error.what()));
        co_return false;
    }
    // The request uses the client by raw pointer; client is declared earlier in this coroutine, so
    // it is destroyed after the request.
    GetConnectionInfosRequest request(getApiBaseUrl(), client.get());
    request.setSystemService(this);
    // The route in use may work; a failed trial of another leaves the indicator alone.
    request.setReportsConnectionLoss(false);
    std::exception_ptr raised;
    try {
        co_await request.run();
    } catch (...) {
        raised = std::current_exception();
    }
    // A failure of any type, including errors from the request itself, becomes false with the
    // description and a stack trace logged.
    if (raised) {
        logger().w(QStringLiteral("Connection check failed. Proxy: ") + proxyForLog(address),
            describeException(raised), currentStackTrace());
        co_return false;
    }
    const int status = request.statusCode();
    if (status >= 0 && status <= 399)
        co_return true;
    // Reaches the caller as an exception rather than false, unlike the other failures.
    if (request.proxyAuthenticationRequired())
        throw std::runtime_error("Proxy authentication required");
    logger().w(QStringLiteral("Connection check failed. Proxy: ") + proxyForLog(address)
        + QStringLiteral(". Status Code ") + QString::number(status));
    co_return false;
}

// Adds the file's PEM certificates to the process-wide default SSL configuration, which new
// connections take up. An unreadable file, or one without a PEM certificate, is logged and changes
// nothing.
void SystemService::trustExtraCaFromDeveloperSetting()
{
    const auto path = SafePlatform::developerSetting(QStringLiteral("VANTRA_EXTRA_CA_FILE"));
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger().w(QStringLiteral("Cannot read VANTRA_EXTRA_CA_FILE ") + *path);
        return;
    }
    const auto certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty()) {
        logger().w(QStringLiteral("No PEM certificate in VANTRA_EXTRA_CA_FILE ") + *path);
        return;
    }
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(ssl);
    logger().i(QStringLiteral("Trusting the extra CA from ") + *path);
}

} // namespace vantra
