#include "common/exception.h"
#include "loopback_servers.h"
#include "pages/system_settings/system_settings_controller.h"
#include "request_test_support.h"
#include "src/authentication/userpool/cognito_client.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/requests/qel_api_requests.h"
#include "src/requests/simple_requests.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// A complete info body, both pool identifiers and an API version, which the start-up and info
// tests expect to read as Compatible.
const QByteArray kGoodInfo = R"({"cognitoUserPoolId":"eu-central-1_AbC","cognitoUserPoolClientId":"client42",
                                 "apiVersion":"1.1.0"})";

// A plain request that records what the frame hands to it.
class ProbeRequest : public AbstractSimpleRequest {
public:
    // The body is optional; createBody hands back whatever was given here.
    explicit ProbeRequest(const QString &url, HttpMethod method = HttpMethod::Get,
        std::optional<RequestBody> body = std::nullopt, QNetworkAccessManager *client = nullptr)
        : AbstractSimpleRequest(url, method, client)
        , m_body(std::move(body))
    {
    }
    // Status of each handled response; refused answers add nothing here and show up in errors.
    QList<int> responses;
    QByteArray answered;
    QStringList errors;
    // Hook names in call order, compared with the expected sequences.
    QStringList order;
    // Lowers the body cap in the base class's limits, so tests can trip it with bodies of a few
    // hundred KiB.
    void setMaxBodyBytes(qint64 bytes) { m_limits.maxBodyBytes = bytes; }

protected:
    QCoro::Task<QMap<QString, QString>> createHeaders() override
    {
        order << QStringLiteral("headers");
        // The X-Probe header lets the server side confirm that headers from this hook were sent.
        co_return QMap<QString, QString> { { QStringLiteral("X-Probe"), QStringLiteral("1") } };
    }
    QCoro::Task<std::optional<RequestBody>> createBody() override
    {
        order << QStringLiteral("body");
        co_return m_body;
    }
    // Reached only for answers the framework accepts; refused answers go to handleError instead.
    void handleResponse(const HttpResponse &response) override
    {
        order << QStringLiteral("response");
        responses << response.statusCode;
        answered = response.body;
    }
    QCoro::Task<void> handleError(std::exception_ptr error) override
    {
        order << QStringLiteral("error");
        errors << describeException(error);
        co_return;
    }
    QCoro::Task<void> handleSuccessfulConnection() override
    {
        order << QStringLiteral("connected");
        // The base handling still runs; methods_headers_bodies expects a reachable host to clear
        // the connection-lost status.
        return AbstractSimpleRequest::handleSuccessfulConnection();
    }

private:
    std::optional<RequestBody> m_body;
};

// A service request carrying the user's token.
class BearerRequest : public ProbeRequest {
public:
    using ProbeRequest::ProbeRequest;

protected:
    QCoro::Task<QMap<QString, QString>> createHeaders() override
    {
        // Replaces the probe headers with a bearer token, so redirect tests can show the token
        // never reaches another origin.
        co_return QMap<QString, QString> { { QStringLiteral("Authorization"),
            QStringLiteral("Bearer id-token-42") } };
    }
};

HttpMethod methodFrom(const QString &name)
{
    // Only the four methods the data rows name are mapped; any other name falls back to GET.
    for (HttpMethod method : { HttpMethod::Get, HttpMethod::Put, HttpMethod::Post, HttpMethod::Delete })
        if (methodName(method) == name)
            return method;
    return HttpMethod::Get;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC signals AddressSanitizer by this macro, Clang by __has_feature; the nested #if keeps
// __has_feature from being evaluated where it is not defined.
#define VANTRA_REQUESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTRA_REQUESTS_ASAN 1
#endif
#endif

// The bound of the hostile probes: AddressSanitizer adds its shadow and keeps
// up to 256 MiB of freed memory in quarantine.
#if defined(VANTRA_REQUESTS_ASAN)
constexpr qint64 kPeakMemoryBoundKiB = 1024 * 1024;
#else
// Peak-memory bounds in KiB: 1 GiB under AddressSanitizer, 400 MiB otherwise.
constexpr qint64 kPeakMemoryBoundKiB = 400 * 1024;
#endif

// The process's peak resident memory (VmHWM), in KiB.
qint64 peakMemoryKiB()
{
    // Linux-specific; when the file cannot be read, -1 fails the peak > 0 check in
    // hostile_situation_answers.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Finds no place: the probes stay on loopback.
struct NoGeocoder : GeocodingApi {
    // An empty result for every name, without any network traffic.
    QCoro::Task<GeocodingResult> lookup(QString) override { co_return GeocodingResult {}; }
};

void trustTestCa(const QByteArray &caPem)
{
    auto ssl = QSslConfiguration::defaultConfiguration();
    // Changes the process-wide default, so connections made afterwards accept certificates chained
    // to the test CA.
    ssl.addCaCertificates(QSslCertificate::fromData(caPem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(ssl);
}

} // namespace

class TestRequestsNetwork : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    FakeUiPort m_ui;
    // Kept to set the token and read the reset count in tests.
    FakeProvider *m_provider = nullptr;
    MemoryStore m_store;
    FakeUrlLauncher m_launcher;
    TestPki m_pki;
    QQuickItem m_navigatorItem;

    // A fresh SystemService per test, with only the API base URL preference set, so tests do not
    // share connection status or proxy through the process-wide instance.
    std::unique_ptr<SystemService> serviceAt(const QString &url)
    {
        auto service = std::make_unique<SystemService>();
        service->applyStoredPreferences({ { QStringLiteral("APIBaseURL"), url } });
        return service;
    }
    static std::unique_ptr<LoopbackHttpServer> infoServer(
        const QByteArray &body, std::optional<TestCertificate> tls = std::nullopt)
    {
        auto server = std::make_unique<LoopbackHttpServer>(tls);
        // Every request gets the same 200 JSON answer, whatever its path.
        server->handler = [body](const RecordedRequest &) { return CannedReply::json(body); };
        return server;
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        UiPort::install(&m_ui);
        m_provider = new FakeProvider();
        AuthenticationService::installInstance(m_provider);
        platform::PlatformPlugins::instance().registerSecureStore(&m_store);
        platform::PlatformPlugins::instance().registerUrlLauncher(&m_launcher);
        // Created once; generating the keys and certificates is shared by all TLS tests.
        m_pki = TestPki::create();
    }

    void init()
    {
        m_ui.snackbars.clear();
        m_store.values.clear();
        m_provider->resets = 0;
        m_launcher.launched.clear();
        ProxyOverrides::install(ProxyOverrides());
        // Restores the 30 s transfer timeout and 60 s deadline, since several tests lower them to
        // a few hundred milliseconds.
        AbstractSimpleRequest::setTransferTimeoutForTesting(30000);
        ExchangeLimits::setDefaultDeadlineForTesting(60000);
        Navigator::instance()->attach(&m_navigatorItem);
        m_log->mark();
    }

    // First: the start-up reads the service through the developer settings (instance and extra CA).
    void startup_with_developer_settings()
    {
        // getInstance builds the process-wide instance only once, so in a full run the later
        // start-up case finds it ready and skips.
        if (SystemService::instanceIfReady())
            QSKIP("the instance of this process already exists; run this case alone");
        // The server uses the CA-signed certificate, but the CA is handed over only as a file
        // named in the environment, so start-up itself must load the extra CA.
        auto server = infoServer(kGoodInfo, m_pki.server);
        QTemporaryFile ca;
        QVERIFY(ca.open());
        ca.write(m_pki.caPem);
        // Flushed so the certificate bytes are on disk when start-up opens the file by name.
        ca.flush();
        QHash<QString, QString> env = SafePlatform::environment();
        env.insert(QStringLiteral("VANTRA_INSTANCE_URL"), server->baseUrl());
        env.insert(QStringLiteral("VANTRA_EXTRA_CA_FILE"), ca.fileName());
        SafePlatform::overrideEnvironmentForTesting(env);
        // Store reads are held back for the whole start-up and released right after it.
        m_store.suspendReads = true;

        SystemService *service = runToEnd(SystemService::getInstance());
        m_store.suspendReads = false;
        QCOMPARE(service->apiBaseUrl(), server->baseUrl());
        // The client version is the one compiled in through VANTRA_VERSION.
        QCOMPARE(service->appVersion(), QStringLiteral(VANTRA_VERSION));
        QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Compatible);
        QCOMPARE(service->cognitoUserPoolId(), std::optional<QString>(QStringLiteral("eu-central-1_AbC")));
        QCOMPARE(service->cognitoUserPoolClientId(), std::optional<QString>(QStringLiteral("client42")));
        QCOMPARE(service->apiVersion(), std::optional<QString>(QStringLiteral("1.1.0")));
        QVERIFY(!service->connectionLost());
        // Start-up makes exactly one request, to the info endpoint.
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(server->requests.first().target, QByteArray("/clientv1/info"));
        // The one unauthenticated call sends none of the service API headers.
        QVERIFY(server->requests.first().header("Authorization").isEmpty());
        QVERIFY(server->requests.first().header("client_version").isEmpty());
    }

    // A version text the client cannot read does not stop the start.
    void startup_with_malformed_version()
    {
        if (SystemService::instanceIfReady())
            QSKIP("the instance of this process already exists; run this case alone");
        auto server
            = infoServer(R"({"cognitoUserPoolId":"p","cognitoUserPoolClientId":"c","apiVersion":"1.x"})");
        QHash<QString, QString> env = SafePlatform::environment();
        env.insert(QStringLiteral("VANTRA_INSTANCE_URL"), server->baseUrl());
        SafePlatform::overrideEnvironmentForTesting(env);

        SystemService *service = runToEnd(SystemService::getInstance());
        QVERIFY(service);
        QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Unknown);
        // The whole information is dropped, not just the version: the pool identifiers stay unset
        // too.
        QVERIFY(!service->cognitoUserPoolId());
        QVERIFY(!service->apiVersion());
        QVERIFY(m_log->text().contains(QStringLiteral("ERROR")));
        QVERIFY(m_log->text().contains(
            QStringLiteral("Failed to load the service information from ") + server->baseUrl()));
        // Elsewhere the malformed version stays an error of the operation.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runToEnd(service->refreshApiInfos()));
    }

    void methods_headers_bodies()
    {
        LoopbackHttpServer server;
        server.handler = [](const RecordedRequest &) { return CannedReply::json("{\"ok\":true}"); };
        auto service = serviceAt(server.baseUrl());
        // Starting as lost lets the end of the test show that successful answers clear the status;
        // snackbars raised by setting it are cleared so only the requests' effects count.
        service->setConnectionLost(true);
        m_ui.snackbars.clear();

        struct Case {
            HttpMethod method;
            std::optional<RequestBody> body;
            QByteArray sent;
        };
        // Each method with its body and the bytes expected on the wire: raw bytes go unchanged,
        // text goes as UTF-8, and HEAD, GET and DELETE send none.
        const QList<Case> cases {
            { HttpMethod::Get, std::nullopt, {} },
            { HttpMethod::Delete, std::nullopt, {} },
            { HttpMethod::Head, std::nullopt, {} },
            { HttpMethod::Put, RequestBody(QByteArray("\x01\x02raw", 5)), QByteArray("\x01\x02raw", 5) },
            { HttpMethod::Post, RequestBody(QStringLiteral("Gr\u00fc\u00dfe")),
                QStringLiteral("Gr\u00fc\u00dfe").toUtf8() },
            { HttpMethod::Patch, RequestBody(QStringLiteral("{}")), QByteArray("{}") },
        };
        for (const Case &c : cases) {
            const QString url = server.baseUrl() + QStringLiteral("/thing?x=1");
            ProbeRequest request(url, c.method, c.body);
            request.setSystemService(service.get());
            runToEnd(request.run());
            QCOMPARE(request.statusCode(), 200);
            QCOMPARE(request.responses, QList<int> { 200 });
            if (c.method != HttpMethod::Head) {
                QCOMPARE(request.answered, QByteArray("{\"ok\":true}"));
                // Room behind it for a parser that reads ahead, so that it need not copy the body.
                QVERIFY(request.answered.capacity()
                    >= request.answered.size() + AbstractSimpleRequest::bodyReadAhead);
            }
            // The body hook runs only for methods that carry a body, always after headers and
            // before the connection.
            const bool hasBody = c.method == HttpMethod::Put || c.method == HttpMethod::Post
                || c.method == HttpMethod::Patch;
            const QStringList expectedOrder = hasBody
                ? QStringList { "headers", "body", "connected", "response" }
                : QStringList { "headers", "connected", "response" };
            QCOMPARE(request.order, expectedOrder);
            const RecordedRequest &seen = server.requests.last();
            QCOMPARE(seen.method, methodName(c.method).toLatin1());
            QCOMPARE(seen.target, QByteArray("/thing?x=1"));
            QCOMPARE(seen.header("X-Probe"), QByteArray("1"));
            QCOMPARE(seen.body, c.sent);
            // Text bodies are labelled as UTF-8 plain text, byte bodies as octet-stream.
            if (c.body)
                QCOMPARE(seen.header("Content-Type"),
                    std::holds_alternative<QString>(*c.body) ? QByteArray("text/plain; charset=utf-8")
                                                             : QByteArray("application/octet-stream"));
            QVERIFY(m_log->text().contains(QStringLiteral("INFO")));
            // Every answer is logged at INFO as "METHOD url : status".
            QVERIFY(m_log->text().contains(
                methodName(c.method) + QLatin1Char(' ') + url + QStringLiteral(" : 200")));
        }
        // A reachable host clears the connection-lost status.
        QVERIFY(!service->connectionLost());
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void error_body_charset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodable");
        QTest::addColumn<QString>("text");
        // Rows: declared UTF-8, declared Latin-1, text without a charset read as Latin-1, and a
        // declared UTF-8 body with invalid bytes.
        QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8")
                               << QStringLiteral("Interner Fehler: \u00e4\u20ac").toUtf8() << true
                               << QStringLiteral("Interner Fehler: \u00e4\u20ac");
        QTest::newRow("latin-1 named") << QByteArray("text/plain; charset=iso-8859-1")
                                       << QByteArray("Gr\xfc\xdf"
                                                     "e")
                                       << true << QStringLiteral("Gr\u00fc\u00dfe");
        QTest::newRow("latin-1 default") << QByteArray("text/plain")
                                         << QByteArray("Gr\xfc\xdf"
                                                       "e")
                                         << true << QStringLiteral("Gr\u00fc\u00dfe");
        QTest::newRow("invalid utf-8") << QByteArray("application/json; charset=utf-8")
                                       << QByteArray("{\"m\":\"Gr\xfc\xdf"
                                                     "e\"}")
                                       << false << QString();
    }
    void error_body_charset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, decodable);
        QFETCH(QString, text);
        LoopbackHttpServer server;
        // Captures by reference; the handler runs inside runToEnd while the fetched values are
        // still alive.
        server.handler = [&](const RecordedRequest &) {
            CannedReply reply;
            reply.status = 500;
            reply.headers = { { "Content-Type", contentType } };
            reply.body = body;
            return reply;
        };
        auto service = serviceAt(server.baseUrl());
        service->setConnectionLost(true);
        // The request goes to the service's own base URL, so its outcome counts toward the
        // connection status.
        const QString url = service->getApiBaseUrl() + QStringLiteral("/areas");
        ProbeRequest request(url);
        request.setSystemService(service.get());
        runToEnd(request.run());
        QCOMPARE(request.statusCode(), 500);
        QVERIFY(!request.connectionFailed());
        if (decodable) {
            QCOMPARE(request.errorText(), std::optional<QString>(text));
            QCOMPARE(request.order, (QStringList { "headers", "connected", "response" }));
            // A 500 from a reachable service still clears the connection-lost status.
            QVERIFY(!service->connectionLost());
            QVERIFY(
                m_log->text().contains(QStringLiteral("GET ") + url + QStringLiteral(" : 500 : ") + text));
        } else {
            QVERIFY(!request.errorText());
            // An undecodable error body takes the error path, with no connected or response hook,
            // and is not logged as a connection failure.
            QCOMPARE(request.order, (QStringList { "headers", "error" }));
            QVERIFY(m_log->text().contains(QStringLiteral("Request '") + url + QStringLiteral("' failed")));
            QVERIFY(!m_log->text().contains(QStringLiteral("Failed to connect to host.")));
        }
    }

    void unreachable_service_host()
    {
        // A port where nothing listens, so each attempt is refused at once.
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        auto service = serviceAt(base);
        const QString url = service->getApiBaseUrl() + QStringLiteral("/areas?locale=en-US");
        // Two attempts, to check that the second failure adds no second notice.
        for (int i = 0; i < 2; ++i) {
            ProbeRequest request(url);
            request.setSystemService(service.get());
            runToEnd(request.run());
            QVERIFY(request.connectionFailed());
            // -1 stands for no HTTP status received.
            QCOMPARE(request.statusCode(), -1);
            QVERIFY(!request.errorText());
            QCOMPARE(request.order, (QStringList { "headers", "error" }));
            QVERIFY(service->connectionLost());
        }
        // Two failures, one notice.
        QCOMPARE(
            m_ui.snackbarTexts(), QStringList { QStringLiteral("Failed to connect to the Vantra server.") });
        // One warning line each, in English whatever the language; no stack trace for an expected failure.
        const QString log = m_log->text();
        // One warning per attempt, naming the URL and the socket error with its number.
        QCOMPARE(log.count(QStringLiteral("Failed to connect to host. ") + url
                     + QStringLiteral(" (ConnectionRefusedError (1))")),
            2);
        QCOMPARE(log.count(QStringLiteral("Request '") + url + QStringLiteral("' failed")), 0);
        QVERIFY(!log.contains(QStringLiteral("#0 ")));
        // With the log marked in init, two newlines mean the two warnings and nothing else, no
        // stack trace included.
        QCOMPARE(log.count(QLatin1Char('\n')), 2);

        // Any answered request clears it again.
        LoopbackHttpServer server;
        // A different loopback server answers; the request still carries the service, and its
        // success clears the status.
        ProbeRequest ok(server.baseUrl() + QStringLiteral("/x"));
        ok.setSystemService(service.get());
        runToEnd(ok.run());
        QCOMPARE(ok.statusCode(), 200);
        QVERIFY(!service->connectionLost());
    }

    void unreachable_other_host()
    {
        LoopbackHttpServer serviceHost;
        auto service = serviceAt(serviceHost.baseUrl());
        // The failing host is not the service's, so neither the connection-lost status nor a
        // notice follows.
        ProbeRequest request(QStringLiteral("http://127.0.0.1:%1/search.php?q=x").arg(closedPort()));
        request.setSystemService(service.get());
        runToEnd(request.run());
        QVERIFY(request.connectionFailed());
        QVERIFY(!service->connectionLost());
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void timeout_is_unreachable()
    {
        LoopbackHttpServer server;
        server.handler = [](const RecordedRequest &) {
            CannedReply reply;
            reply.hang = true;
            return reply;
        };
        auto service = serviceAt(server.baseUrl());
        // The server never answers, and after 300 ms of inactivity the request counts as
        // unreachable.
        AbstractSimpleRequest::setTransferTimeoutForTesting(300);
        ProbeRequest request(service->getApiBaseUrl() + QStringLiteral("/areas"));
        request.setSystemService(service.get());
        runToEnd(request.run());
        // The server did receive the request; the failure is the missing answer.
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(request.connectionFailed());
        QCOMPARE(request.statusCode(), -1);
        QVERIFY(service->connectionLost());
    }

    // A token, a body or a refresh token never reaches another origin through a redirect.
    void redirect_to_other_origin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("tls");
        // Each redirect status with a method it would normally keep or change, plus one row over
        // TLS.
        QTest::newRow("302 GET") << 302 << "GET" << false;
        QTest::newRow("301 DELETE") << 301 << "DELETE" << false;
        QTest::newRow("307 POST") << 307 << "POST" << false;
        QTest::newRow("308 PUT") << 308 << "PUT" << false;
        QTest::newRow("302 GET over TLS") << 302 << "GET" << true;
    }
    void redirect_to_other_origin()
    {
        QFETCH(int, status);
        QFETCH(QString, method);
        QFETCH(bool, tls);
        // Only the TLS row needs the test CA; both servers use the same certificate then.
        if (tls)
            trustTestCa(m_pki.caPem);
        const std::optional<TestCertificate> certificate
            = tls ? std::optional<TestCertificate>(m_pki.server) : std::nullopt;
        // A second server on another port is another origin even on the same host.
        LoopbackHttpServer other(certificate);
        LoopbackHttpServer server(certificate);
        const QByteArray target = (other.baseUrl() + QStringLiteral("/collect")).toUtf8();
        server.handler = [status, target](const RecordedRequest &) {
            CannedReply reply;
            reply.status = status;
            reply.headers = { { "Location", target } };
            return reply;
        };
        auto service = serviceAt(server.baseUrl());
        const QString url = service->getApiBaseUrl() + QStringLiteral("/areas?locale=en-US");
        // Carries a bearer token and a body holding a refresh token, the data that must not cross
        // origins.
        BearerRequest request(
            url, methodFrom(method), RequestBody(QByteArray("{\"REFRESH_TOKEN\":\"r-1\"}")));
        request.setSystemService(service.get());
        runToEnd(request.run());

        QCOMPARE(server.requests.size(), 1);
        // Not even a connection is opened to the other origin.
        QCOMPARE(other.connections, 0);
        QVERIFY(request.responses.isEmpty());
        QCOMPARE(request.statusCode(), -1);
        QVERIFY(request.connectionFailed());
        // A refused redirect counts as a failed connection and sets the connection-lost status.
        QVERIFY(service->connectionLost());
        const QString log = m_log->text();
        QVERIFY2(
            log.contains(QStringLiteral("Redirect to another origin refused: ") + QString::fromUtf8(target)),
            qPrintable(log));
        // No status line is logged for the redirect itself.
        QVERIFY(!log.contains(url + QStringLiteral(" : ")));
    }

    void redirect_on_same_origin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("followedWith");
        // Same-origin redirects are followed: 302 and 307 keep the method, 303 turns POST into
        // GET.
        QTest::newRow("302 GET") << 302 << "GET"
                                 << "GET";
        QTest::newRow("307 POST keeps the method") << 307 << "POST"
                                                   << "POST";
        QTest::newRow("303 POST becomes GET") << 303 << "POST"
                                              << "GET";
    }
    void redirect_on_same_origin()
    {
        QFETCH(int, status);
        QFETCH(QString, method);
        QFETCH(QString, followedWith);
        LoopbackHttpServer server;
        // The relative Location /new stays on the same server; the second request is answered with
        // 200.
        server.handler = [status](const RecordedRequest &recorded) {
            if (recorded.target == "/new")
                return CannedReply::json("{}");
            CannedReply reply;
            reply.status = status;
            reply.headers = { { "Location", "/new" } };
            return reply;
        };
        ProbeRequest request(server.baseUrl() + QStringLiteral("/old"), methodFrom(method),
            RequestBody(QByteArray("payload")));
        runToEnd(request.run());
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.at(1).method, followedWith.toUtf8());
        // The body is resent only when the method stays POST.
        QCOMPARE(server.requests.at(1).body,
            followedWith == QLatin1String("POST") ? QByteArray("payload") : QByteArray());
        QCOMPARE(request.responses, QList<int> { 200 });
    }

    // Answers beyond their cap are aborted, announced or not, and count as a failed connection.
    void oversized_answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("refused");
        const int kib = 1024;
        // Rows, all against a 64 KiB cap: a 200 MiB Content-Length with 100 bytes sent, 256 KiB
        // chunked with no length, 2 MiB error bodies with and without a length, and 60 KiB as the
        // one accepted row.
        QTest::newRow("announced beyond the cap") << 200 << 100 << qint64(200) * 1024 * 1024 << false << true;
        QTest::newRow("unannounced, beyond while downloading")
            << 200 << 256 * kib << qint64(-1) << true << true;
        QTest::newRow("error body announced beyond its cap")
            << 500 << 2048 * kib << qint64(-1) << false << true;
        QTest::newRow("error body unannounced beyond its cap")
            << 500 << 2048 * kib << qint64(-1) << true << true;
        QTest::newRow("within the cap (control)") << 200 << 60 * kib << qint64(-1) << true << false;
    }
    void oversized_answers()
    {
        QFETCH(int, status);
        QFETCH(int, bodyBytes);
        QFETCH(qint64, announced);
        QFETCH(bool, chunked);
        QFETCH(bool, refused);
        LoopbackHttpServer server;
        server.handler = [=](const RecordedRequest &) {
            CannedReply reply = CannedReply::json(QByteArray(bodyBytes, 'x'), status);
            reply.announcedLength = announced;
            reply.chunked = chunked;
            if (announced >= 0)
                reply.sendBytes = bodyBytes; // and then nothing: the cap must act on the header
            return reply;
        };
        auto service = serviceAt(server.baseUrl());
        ProbeRequest request(service->getApiBaseUrl() + QStringLiteral("/areas"));
        request.setSystemService(service.get());
        // The cap that the rows exceed, or in the control row stay under.
        request.setMaxBodyBytes(64 * 1024);
        runToEnd(request.run());
        if (!refused) {
            QCOMPARE(request.responses, QList<int> { 200 });
            return;
        }
        QVERIFY(request.responses.isEmpty());
        QCOMPARE(request.statusCode(), -1);
        QVERIFY(request.connectionFailed());
        QVERIFY(service->connectionLost());
        QCOMPARE(request.errors.size(), 1);
        QVERIFY2(request.errors.first().contains(QLatin1String("exceeds the limit")),
            qPrintable(request.errors.first()));
        // The refused body is not copied into the log.
        QVERIFY(m_log->text().size() < 16 * 1024);
    }

    // An answer that never completes after its headers is a failed connection, not its status: a
    // body that drips forever (it never trips the inactivity timeout; the deadline ends it) and a
    // body that stops (the inactivity timeout ends it).
    void unfinished_answer_fails_data()
    {
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<int>("sendBytes"); // -1: all
        QTest::addColumn<QString>("error"); // expected in the error text; empty: any
        // Dripping 10000 bytes at one per 20 ms would take 200 s; the 400 ms deadline ends it. The
        // silent row sends 10 of 100 bytes and the 300 ms inactivity timeout ends it.
        QTest::newRow("dripping, deadline") << 20 << -1 << QStringLiteral("No complete answer within 400 ms");
        QTest::newRow("silence after the headers, timeout") << 0 << 10 << QString();
    }
    void unfinished_answer_fails()
    {
        QFETCH(int, dripMs);
        QFETCH(int, sendBytes);
        QFETCH(QString, error);
        LoopbackHttpServer server;
        server.handler = [dripMs, sendBytes](const RecordedRequest &) {
            // Only the dripping row needs a long body, long enough to outlast the deadline.
            CannedReply reply = CannedReply::json(QByteArray(dripMs ? 10000 : 100, 'x'));
            reply.dripMs = dripMs;
            if (sendBytes >= 0)
                reply.sendBytes = sendBytes;
            return reply;
        };
        // Only the limit under test is lowered; the other stays at its default from init.
        if (dripMs)
            ExchangeLimits::setDefaultDeadlineForTesting(400);
        else
            AbstractSimpleRequest::setTransferTimeoutForTesting(300);
        auto service = serviceAt(server.baseUrl());
        const QString url = service->getApiBaseUrl() + QStringLiteral("/areas");
        ProbeRequest request(url);
        request.setSystemService(service.get());
        runToEnd(request.run());
        QVERIFY(request.responses.isEmpty());
        QCOMPARE(request.statusCode(), -1);
        QVERIFY(request.connectionFailed());
        QVERIFY(service->connectionLost());
        QCOMPARE(request.errors.size(), 1);
        QVERIFY2(request.errors.first().contains(error), qPrintable(request.errors.first()));
        // The 200 in the headers is never logged as an answer.
        QVERIFY(!m_log->text().contains(url + QStringLiteral(" : 200")));
    }

    // The situation answered with hostile bodies, one refresh each: every one is refused, what is
    // shown stays, memory and log stay bounded, the UI thread keeps its pulse (a bound that catches
    // a freeze, not a timing); then a healthy answer brings everything back.
    void hostile_situation_answers()
    {
        // No geocoder and a map-document loader that returns nothing, so refreshes make no
        // requests besides the situation's own.
        MapInfoProvider places(
            std::make_unique<NoGeocoder>(), [](const QString &) { return std::optional<QByteArray>(); });
        // Wraps area elements in the situation document with K:1 as home.
        auto areasOf
            = [](const QByteArray &elements) { return "{\"home\":\"K:1\",\"areas\":[" + elements + "]}"; };
        const QByteArray three
            = "{\"canonicalName\":\"K:1\"},{\"canonicalName\":\"K:2\"},{\"canonicalName\":\"K:3\"}";
        // Captured by reference in the handler, so assigning next changes the answer of the
        // following refresh.
        CannedReply next = CannedReply::json(areasOf(three));
        LoopbackHttpServer server;
        server.handler = [&next](const RecordedRequest &request) {
            // Only situation paths get the prepared answer; anything else gets 404.
            return request.target.contains("/areas") ? next : CannedReply::json("{}", 404);
        };
        auto system = serviceAt(server.baseUrl());
        m_provider->token = QStringLiteral("id-token-42");
        // A 1.5 s deadline ends the dripping reply: its 96 bytes at 50 ms each would take 4.8 s.
        ExchangeLimits::setDefaultDeadlineForTesting(1500);
        SituationService situation(std::make_unique<QelSituationApi>(system.get()));
        situation.setSystemService(system.get());
        situation.setMapInfoProvider(&places);
        runToEnd(situation.refresh());
        const QStringList shown { "K:1", "K:2", "K:3" };
        QCOMPARE(situation.areas().keys(), shown);
        // A QPointer turns null if the area is destroyed, so the checks below catch a replaced or
        // deleted object.
        QPointer<Area> first = situation.getAreaByCN(QStringLiteral("K:1"));

        QList<std::pair<QByteArray, CannedReply>> hostile;
        CannedReply announced = CannedReply::json("{}");
        // 200 shifted by 20 is 200 MiB announced, with only 2 bytes sent.
        announced.announcedLength = qint64(200) << 20;
        announced.sendBytes = 2;
        hostile.append({ "announced 200 MiB", announced });
        CannedReply dripping = CannedReply::json(areasOf(three));
        dripping.dripMs = 50;
        hostile.append({ "dripping", dripping });
        // 200000 opening and 200000 closing brackets nest arrays 200000 deep.
        hostile.append(
            { "nested", CannedReply::json(areasOf(QByteArray(200'000, '[') + QByteArray(200'000, ']'))) });
        hostile.append({ "a million areas",
            CannedReply::json(
                areasOf(QByteArray("{\"canonicalName\":\"X\"},").repeated(1'000'000).chopped(1))) });
        hostile.append({ "a 10 MB name",
            CannedReply::json(areasOf("{\"canonicalName\":\"K:1\",\"location\":{\"displayName\":\""
                + QByteArray(10 << 20, 'n') + "\"}}")) });
        // 20 MiB of text as the body of a 500.
        hostile.append({ "500 with 20 MB", CannedReply::json(QByteArray(20 << 20, 'e'), 500) });

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        // Ticks every 10 ms on this thread; the longest gap between ticks is how long the event
        // loop was blocked by the refreshes.
        QTimer pulse;
        pulse.setInterval(10);
        connect(&pulse, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        pulse.start();
        for (const auto &[what, reply] : std::as_const(hostile)) {
            next = reply;
            runToEnd(situation.refresh());
            // Each refused answer leaves the three areas shown and K:1 the same object, and sets
            // the connection-lost status.
            QVERIFY2(situation.areas().keys() == shown, what.constData());
            QVERIFY2(situation.getAreaByCN(QStringLiteral("K:1")) == first.data(), what.constData());
            QVERIFY2(system->connectionLost(), what.constData());
        }
        pulse.stop();
        // Two seconds separates a frozen event loop from ordinary scheduling delay.
        QVERIFY2(longestGap < 2000,
            qPrintable(QStringLiteral("the UI thread stood still for %1 ms").arg(longestGap)));
        // VmHWM is the peak over the whole process, earlier tests included, read after all hostile
        // bodies.
        const qint64 peak = peakMemoryKiB();
        QVERIFY2(peak > 0 && peak < kPeakMemoryBoundKiB, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
        const QString log = m_log->text();
        qInfo("peak memory %lld KiB, longest UI-thread gap %lld ms, %lld characters logged", peak, longestGap,
            qint64(log.size()));
        QVERIFY2(log.size() < 256 * 1024, qPrintable(QStringLiteral("%1 characters logged").arg(log.size())));

        // A healthy answer adds K:4, while K:1 stays the same object, updated in place, and the
        // connection-lost status clears.
        next = CannedReply::json(areasOf(three + ",{\"canonicalName\":\"K:4\"}"));
        runToEnd(situation.refresh());
        QCOMPARE(situation.areas().keys(), shown + QStringList { "K:4" });
        QCOMPARE(situation.getAreaByCN(QStringLiteral("K:1")), first.data());
        QVERIFY(!system->connectionLost());
    }

    // A 500 with a large body leaves a short trace in the log.
    void error_body_logged_short()
    {
        LoopbackHttpServer server;
        server.handler
            = [](const RecordedRequest &) { return CannedReply::json(QByteArray(900 * 1024, 'e'), 500); };
        const QString url = server.baseUrl() + QStringLiteral("/areas");
        // No system service: the request works on its own.
        ProbeRequest request(url);
        runToEnd(request.run());
        QCOMPARE(request.responses, QList<int> { 500 });
        // The error text keeps the whole body; only the log line is shortened.
        QCOMPARE(request.errorText()->size(), 900 * 1024);
        const QString log = m_log->text();
        QVERIFY2(log.size() < 8 * 1024, qPrintable(QString::number(log.size())));
        QVERIFY(log.contains(url + QStringLiteral(" : 500 : eeee")));
        // The shortened log line ends with an ellipsis and the full body size.
        QVERIFY(log.contains(QStringLiteral(" \u2026 (921600 bytes)")));
    }

    // The identity pool's requests carry passwords and refresh tokens: no redirect elsewhere.
    void pool_redirect_sends_nothing()
    {
        trustTestCa(m_pki.caPem);
        LoopbackHttpServer other(m_pki.server);
        LoopbackHttpServer pool(m_pki.server);
        const QByteArray target = (other.baseUrl() + QStringLiteral("/")).toUtf8();
        // The pool answers every request with a 307 to another TLS server.
        pool.handler = [target](const RecordedRequest &) {
            CannedReply reply;
            reply.status = 307;
            reply.headers = { { "Location", target } };
            return reply;
        };
        userpool::CognitoClient client(pool.baseUrl() + QStringLiteral("/"));
        const QJsonObject body { { QStringLiteral("AuthFlow"), QStringLiteral("REFRESH_TOKEN_AUTH") },
            { QStringLiteral("AuthParameters"),
                QJsonObject { { QStringLiteral("REFRESH_TOKEN"), QStringLiteral("refresh-secret-77") } } } };
        QString code;
        try {
            // The failure surfaces as a client exception whose code is checked below.
            runToEnd(client.request(QStringLiteral("InitiateAuth"), body));
        } catch (const userpool::CognitoClientException &e) {
            code = e.code();
        }
        QCOMPARE(code, userpool::CognitoClientException::NetworkError);
        QCOMPARE(pool.requests.size(), 1);
        // The other origin receives no connection, so the refresh token in the body never leaves.
        QCOMPARE(other.connections, 0);
        const QString log = m_log->text();
        QVERIFY2(log.contains(QStringLiteral("WARNING"))
                && log.contains(
                    QStringLiteral("Cognito InitiateAuth failed: Redirect to another origin refused")),
            qPrintable(log));
        // The secret value appears nowhere in the log.
        QVERIFY(!log.contains(QStringLiteral("refresh-secret-77")));
    }

    void pool_tls_failure_logged()
    {
        // A certificate not chained to any CA the process accepts, so the TLS handshake fails
        // before any HTTP request.
        LoopbackHttpServer pool(m_pki.selfSigned);
        userpool::CognitoClient client(pool.baseUrl() + QStringLiteral("/"));
        QString code;
        try {
            runToEnd(client.request(QStringLiteral("GetUser"), QJsonObject()));
        } catch (const userpool::CognitoClientException &e) {
            code = e.code();
        }
        QCOMPARE(code, userpool::CognitoClientException::NetworkError);
        QVERIFY(pool.requests.isEmpty());
        const QString log = m_log->text();
        // The warning is matched at the start of a log line, with the multiline option.
        QVERIFY2(log.contains(QRegularExpression(QStringLiteral("^WARNING .* - Cognito GetUser failed: "),
                     QRegularExpression::MultilineOption)),
            qPrintable(log));
    }

    void tls_certificate_rejected_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("viaProxy");
        // Self-signed and wrong-host certificates, direct and through the CONNECT proxy; the
        // CA-signed rows are controls.
        QTest::newRow("self-signed, direct") << "self-signed" << false;
        QTest::newRow("other host, direct") << "wrong-host" << false;
        QTest::newRow("self-signed, proxy") << "self-signed" << true;
        QTest::newRow("other host, proxy") << "wrong-host" << true;
        QTest::newRow("trusted, direct (control)") << "trusted" << false;
        QTest::newRow("trusted, proxy (control)") << "trusted" << true;
    }
    void tls_certificate_rejected()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, viaProxy);
        trustTestCa(m_pki.caPem);
        // The wrong-host certificate chains to the CA but names other.example, so only the host
        // name check fails.
        const TestCertificate &cert = certificate == QLatin1String("self-signed") ? m_pki.selfSigned
            : certificate == QLatin1String("wrong-host")                          ? m_pki.wrongHost
                                                                                  : m_pki.server;
        auto server = infoServer(kGoodInfo, cert);
        LoopbackConnectProxy proxy;
        // Through the proxy the TLS session still runs end to end with the server, so the same
        // checks apply.
        if (viaProxy)
            ProxyOverrides::install(ProxyOverrides(proxy.address()));
        auto service = serviceAt(server->baseUrl());
        ProbeRequest request(service->getApiBaseUrl() + QStringLiteral("/info"));
        request.setSystemService(service.get());
        runToEnd(request.run());
        // The proxy sees exactly one CONNECT when used, none otherwise.
        QCOMPARE(proxy.connectTargets.size(), viaProxy ? 1 : 0);
        if (certificate == QLatin1String("trusted")) {
            QCOMPARE(request.statusCode(), 200);
            QCOMPARE(server->requests.size(), 1);
            return;
        }
        QCOMPARE(request.statusCode(), -1);
        // No request is recorded: the handshake failed before HTTP began.
        QCOMPARE(server->requests.size(), 0);
        QCOMPARE(request.errors.size(), 1);
        QVERIFY2(request.errors.first().contains(QLatin1String("SSL"), Qt::CaseInsensitive),
            qPrintable(request.errors.first()));
        // A rejected certificate is an error, not a lost connection.
        QVERIFY(!request.connectionFailed());
        // A rejected certificate leaves the service's connection status as it was.
        QVERIFY(!service->connectionLost());
    }

    void requests_follow_installed_proxy()
    {
        trustTestCa(m_pki.caPem);
        auto server = infoServer(kGoodInfo, m_pki.server);
        LoopbackConnectProxy proxy;
        const QString url = server->baseUrl() + QStringLiteral("/clientv1/info");

        // No proxy installed yet: a direct request that the proxy never sees.
        ProbeRequest direct(url);
        runToEnd(direct.run());
        QCOMPARE(direct.statusCode(), 200);
        QCOMPARE(proxy.connections, 0);

        // Installed globally, so requests created afterwards go through the proxy.
        ProxyOverrides::install(ProxyOverrides(proxy.address()));
        for (int i = 0; i < 2; ++i) {
            ProbeRequest proxied(url);
            runToEnd(proxied.run());
            QCOMPARE(proxied.statusCode(), 200);
        }
        QCOMPARE(proxy.connectTargets.size(), 2);
        // The CONNECT target is the server's host and port.
        QCOMPARE(proxy.connectTargets.first(), QStringLiteral("127.0.0.1:%1").arg(server->serverPort()));

        // No direct fallback: a proxy that is gone means no connection.
        LoopbackHttpServer plain;
        const QString plainUrl = plain.baseUrl() + QStringLiteral("/x");
        // A proxy on a closed port: the request fails without falling back to a direct connection.
        ProxyOverrides::install(ProxyOverrides(QStringLiteral("127.0.0.1:%1").arg(closedPort())));
        ProbeRequest noFallback(plainUrl);
        runToEnd(noFallback.run());
        QCOMPARE(noFallback.statusCode(), -1);
        QVERIFY(noFallback.connectionFailed());
        QCOMPARE(plain.connections, 0);

        // With the override removed, requests go direct again and the CONNECT count stays at 2.
        ProxyOverrides::install(ProxyOverrides());
        ProbeRequest again(url);
        runToEnd(again.run());
        QCOMPARE(again.statusCode(), 200);
        QCOMPARE(proxy.connectTargets.size(), 2);
    }

    void proxy_demands_authentication()
    {
        trustTestCa(m_pki.caPem);
        auto server = infoServer(kGoodInfo, m_pki.server);
        LoopbackConnectProxy proxy(true);
        auto service = serviceAt(server->baseUrl());

        // The client is built from the override without installing it, so only this request uses
        // the proxy.
        auto client = ProxyOverrides(proxy.address()).createHttpClient();
        GetConnectionInfosRequest request(service->getApiBaseUrl(), client.get());
        request.setSystemService(service.get());
        runToEnd(request.run());
        QCOMPARE(proxy.connectTargets.size(), 1);
        // A 407 is its own outcome: not a connection failure, and no HTTP status.
        QVERIFY(request.proxyAuthenticationRequired());
        QVERIFY(!request.connectionFailed());
        QCOMPARE(request.statusCode(), -1);
        QVERIFY(m_log->text().contains(QStringLiteral("407 Proxy authorization required")));

        // The connection check and setting the proxy both throw, and nothing is stored, installed
        // or sent to the server.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, runToEnd(service->checkNetworkConnection(proxy.address())));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runToEnd(service->setProxyAddress(proxy.address())));
        QCOMPARE(service->proxyAddress(), QString());
        QVERIFY(!ProxyOverrides::global().hasProxy());
        QVERIFY(!m_store.values.contains(QStringLiteral("ProxyAddress")));
        QCOMPARE(server->requests.size(), 0);
    }

    void set_proxy_address()
    {
        trustTestCa(m_pki.caPem);
        auto server = infoServer(kGoodInfo, m_pki.server);
        LoopbackConnectProxy proxy;
        auto service = serviceAt(server->baseUrl());
        QSignalSpy changed(service.get(), &SystemService::changed);

        // A proxy that does not answer: nothing changes.
        const QString dead = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        // A dead proxy returns false and changes nothing.
        QVERIFY(!runToEnd(service->setProxyAddress(dead)));
        QCOMPARE(service->proxyAddress(), QString());
        QVERIFY(!ProxyOverrides::global().hasProxy());
        QVERIFY(m_log->text().contains(
            QStringLiteral("Connection check failed. Proxy: ") + dead + QStringLiteral(". Status Code -1")));
        // Authentication is reset only when the proxy actually changes.
        QCOMPARE(m_provider->resets, 0);
        // The instance answers without that proxy: the trial says nothing about the connection in use.
        QVERIFY(!service->connectionLost());
        QVERIFY(m_ui.snackbarTexts().isEmpty());

        // Surrounding blanks are trimmed before the address is checked and stored.
        QVERIFY(runToEnd(service->setProxyAddress(QStringLiteral("  ") + proxy.address())));
        QCOMPARE(service->proxyAddress(), proxy.address());
        QCOMPARE(ProxyOverrides::global().proxyAddress(), std::optional<QString>(proxy.address()));
        QCOMPARE(m_store.values.value(QStringLiteral("ProxyAddress")), proxy.address());
        QCOMPARE(m_provider->resets, 1);
        QVERIFY(changed.size() >= 1);
        // The connection check made the first CONNECT through the new proxy.
        QCOMPARE(proxy.connectTargets.size(), 1);

        // Requests made afterwards go through it.
        ProbeRequest after(service->getApiBaseUrl() + QStringLiteral("/info"));
        runToEnd(after.run());
        QCOMPARE(after.statusCode(), 200);
        // The request made after setting it adds the second CONNECT.
        QCOMPARE(proxy.connectTargets.size(), 2);

        // Back to no proxy, checked directly.
        QVERIFY(runToEnd(service->setProxyAddress(QString())));
        QCOMPARE(service->proxyAddress(), QString());
        QVERIFY(!ProxyOverrides::global().hasProxy());
        QCOMPARE(m_store.values.value(QStringLiteral("ProxyAddress")), QString());
        QCOMPARE(proxy.connectTargets.size(), 2);
        QVERIFY(m_log->text().contains(QStringLiteral("Connection check failed. Proxy: <not set>")) == false);
    }

    void info_bodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // ok, none, typeError, versionError
        QTest::addColumn<int>("compatibility");
        // outcome: ok reads the information, none reads nothing, typeError throws for a field of
        // the wrong type, versionError keeps the text but fails the load.
        QTest::newRow("complete") << 200 << kGoodInfo << "ok" << int(PlatformCompatibility::Compatible);
        QTest::newRow("newer major")
            << 200
            << QByteArray(R"({"cognitoUserPoolId":"p","cognitoUserPoolClientId":"c","apiVersion":"2.0.0"})")
            << "ok" << int(PlatformCompatibility::ClientOutdated);
        QTest::newRow("null members") << 200 << QByteArray(R"({"cognitoUserPoolId":null,"apiVersion":null})")
                                      << "none" << int(PlatformCompatibility::Unknown);
        QTest::newRow("not json") << 200 << QByteArray("<html>gateway</html>") << "none"
                                  << int(PlatformCompatibility::Unknown);
        QTest::newRow("not an object")
            << 200 << QByteArray(R"(["1.1.0"])") << "none" << int(PlatformCompatibility::Unknown);
        QTest::newRow("invalid utf-8") << 200 << QByteArray("{\"apiVersion\":\"1.1.0\xff\"}") << "none"
                                       << int(PlatformCompatibility::Unknown);
        // A 500 with a good body still reads nothing.
        QTest::newRow("status 500") << 500 << kGoodInfo << "none" << int(PlatformCompatibility::Unknown);
        QTest::newRow("version is a number")
            << 200 << QByteArray(R"({"cognitoUserPoolId":"p","apiVersion":1.1})") << "typeError" << -1;
        QTest::newRow("id is an object")
            << 200 << QByteArray(R"({"cognitoUserPoolId":{"a":1}})") << "typeError" << -1;
        QTest::newRow("version 1.x")
            << 200
            << QByteArray(R"({"cognitoUserPoolId":"p","cognitoUserPoolClientId":"c","apiVersion":"1.x"})")
            << "versionError" << -1;
    }
    void info_bodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QFETCH(int, compatibility);
        LoopbackHttpServer server;
        // Captures by reference; the fetched row values outlive the request.
        server.handler = [&](const RecordedRequest &) { return CannedReply::json(body, status); };
        auto service = serviceAt(server.baseUrl());

        GetConnectionInfosRequest request(service->getApiBaseUrl());
        request.setSystemService(service.get());
        if (outcome == QLatin1String("typeError")) {
            // A field of the wrong JSON type throws from both the request and the service's load,
            // leaving compatibility Unknown.
            QVERIFY_THROWS_EXCEPTION(ResponseTypeError, runToEnd(request.run()));
            QVERIFY(!request.cognitoUserPoolId());
            QVERIFY_THROWS_EXCEPTION(
                ResponseTypeError, runToEnd(service->loadApiInfos(service->apiBaseUrl())));
            QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Unknown);
            return;
        }
        runToEnd(request.run());
        // Without a type error, the received status is kept and the request is no connection
        // failure, whatever the body.
        QCOMPARE(request.statusCode(), status);
        QVERIFY(!request.connectionFailed());
        if (outcome == QLatin1String("none")) {
            QVERIFY(!request.cognitoUserPoolId());
            QVERIFY(!request.cognitoUserPoolClientId());
            QVERIFY(!request.apiVersion());
        }
        if (outcome == QLatin1String("versionError")) {
            QCOMPARE(request.apiVersion(), std::optional<QString>(QStringLiteral("1.x")));
            QVERIFY_THROWS_EXCEPTION(
                std::runtime_error, runToEnd(service->loadApiInfos(service->apiBaseUrl())));
            // The previous information stays as it was.
            QVERIFY(!service->cognitoUserPoolId());
            QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Unknown);
            return;
        }
        runToEnd(service->loadApiInfos(service->apiBaseUrl()));
        QCOMPARE(int(service->platformCompatibility()), compatibility);
        // The pool identifier is set only in the ok rows.
        QCOMPARE(service->cognitoUserPoolId().has_value(), outcome == QLatin1String("ok"));
        // Each load went to the typed host only.
        for (const auto &seen : server.requests)
            QCOMPARE(seen.target, QByteArray("/clientv1/info"));
    }

    void set_api_base_url()
    {
        trustTestCa(m_pki.caPem);
        auto server = infoServer(kGoodInfo, m_pki.server);
        // Starts at a dead HTTPS address, marked lost, so the change must clear the status.
        auto service = serviceAt(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
        service->setConnectionLost(true);
        QSignalSpy changed(service.get(), &SystemService::changed);

        const QString typed = QStringLiteral("  127.0.0.1:%1/clientv1 ").arg(server->serverPort());
        QVERIFY(runToEnd(service->setApiBaseUrl(typed)));
        QCOMPARE(service->apiBaseUrl(), server->baseUrl());
        QCOMPARE(m_store.values.value(QStringLiteral("APIBaseURL")), server->baseUrl());
        QCOMPARE(server->requests.last().target, QByteArray("/clientv1/info"));
        QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Compatible);
        QVERIFY(!service->connectionLost());
        // Changing the base URL resets authentication once.
        QCOMPARE(m_provider->resets, 1);
        QVERIFY(changed.size() >= 1);

        // An instance that does not answer is stored all the same.
        const QString dead = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
        // A dead instance returns false yet is stored, with the /clientv1 suffix removed, and
        // resets authentication a second time.
        QVERIFY(!runToEnd(service->setApiBaseUrl(dead + QStringLiteral("/clientv1"))));
        QCOMPARE(service->apiBaseUrl(), dead);
        QCOMPARE(m_store.values.value(QStringLiteral("APIBaseURL")), dead);
        QVERIFY(!service->cognitoUserPoolId());
        QCOMPARE(service->platformCompatibility(), PlatformCompatibility::Unknown);
        QVERIFY(service->connectionLost());
        QCOMPARE(m_provider->resets, 2);
        QVERIFY(m_log->text().contains(
            QStringLiteral("Failed to set API base url to ") + dead + QLatin1Char('.')));
    }

    void mistyped_instance_sends_nothing_data()
    {
        QTest::addColumn<QString>("typed"); // %1: the port of a listening server
        // %1 is replaced by the listening server's port; every row is text that is never sent.
        QTest::newRow("other scheme") << "ftp://127.0.0.1:%1";
        QTest::newRow("scheme twice") << "https://https://127.0.0.1:%1";
        QTest::newRow("blank in host") << "127.0.0.1 :%1";
        QTest::newRow("blank in path") << "https://127.0.0.1:%1/a b";
        QTest::newRow("upper-case scheme") << "HTTPS://127.0.0.1:%1";
    }
    void mistyped_instance_sends_nothing()
    {
        QFETCH(QString, typed);
        LoopbackHttpServer server;
        auto service = serviceAt(server.baseUrl());
        const QString text = typed.arg(server.serverPort());
        QVERIFY(!runToEnd(service->setApiBaseUrl(text)));
        // Gives a stray connection time to reach the server before the count is checked.
        QTest::qWait(50);
        QCOMPARE(server.connections, 0);
        // The stored value is whatever correctApiBaseUrl makes of the text.
        QCOMPARE(service->apiBaseUrl(), SystemService::correctApiBaseUrl(text));
        // Nothing was sent, so the connection status stays untouched.
        QVERIFY(!service->connectionLost());
    }

    void settings_dialog_unreachable_instance()
    {
        LoopbackHttpServer current;
        auto service = serviceAt(current.baseUrl());
        SystemSettingsController controller;
        controller.setSystemService(service.get());
        controller.setShown(true);
        // The dialog is loaded before OK, as a shown dialog would be.
        runToEnd(controller.loadTask());
        QSignalSpy closed(&controller, &SystemSettingsController::closeRequested);

        const QString typed = QStringLiteral("127.0.0.1:%1/clientv1").arg(closedPort());
        controller.setInstanceText(QStringLiteral(" ") + typed + QStringLiteral(" "));
        runToEnd(controller.okTask());
        QCOMPARE(current.connections, 0);
        const QString corrected = QStringLiteral("https://") + typed.chopped(9);
        QCOMPARE(service->apiBaseUrl(), corrected);
        QCOMPARE(m_store.values.value(QStringLiteral("APIBaseURL")), corrected);
        QVERIFY(m_ui.snackbarTexts().contains(SystemSettingsController::connectionFailedText(typed)));
        // The failure notice is the last snackbar shown.
        QCOMPARE(m_ui.snackbars.last().text, SystemSettingsController::connectionFailedText(typed));
        // The dialog asks to close once even though the check failed.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!controller.busy());
    }

    void settings_dialog_proxy_fails()
    {
        LoopbackHttpServer current;
        auto service = serviceAt(current.baseUrl());
        SystemSettingsController controller;
        controller.setSystemService(service.get());
        controller.setShown(true);
        runToEnd(controller.loadTask());
        QSignalSpy closed(&controller, &SystemSettingsController::closeRequested);

        const QString dead = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        // A trailing blank, trimmed before the check.
        controller.setProxyText(dead + QStringLiteral(" "));
        runToEnd(controller.okTask());
        QCOMPARE(service->proxyAddress(), QString());
        // Only the dialog's notice: a failed trial of another route says nothing about the connection in use.
        QCOMPARE(m_ui.snackbarTexts(), QStringList { SystemSettingsController::proxyResetText(dead) });
        QVERIFY(!service->connectionLost());
        QCOMPARE(closed.size(), 1);
        // The instance was unchanged: only the check went out (through the dead proxy).
        QCOMPARE(current.connections, 0);
    }

    void settings_dialog_proxy_authentication()
    {
        trustTestCa(m_pki.caPem);
        auto server = infoServer(kGoodInfo, m_pki.server);
        LoopbackConnectProxy proxy(true);
        auto service = serviceAt(server->baseUrl());
        SystemSettingsController controller;
        controller.setSystemService(service.get());
        controller.setShown(true);
        runToEnd(controller.loadTask());
        QSignalSpy closed(&controller, &SystemSettingsController::closeRequested);

        controller.setProxyText(proxy.address());
        runToEnd(controller.okTask());
        // The 407 leaves no proxy set and shows one notice with an action lasting 8 s.
        QCOMPARE(service->proxyAddress(), QString());
        QCOMPARE(m_ui.snackbars.size(), 1);
        const SnackbarSpec notice = m_ui.snackbars.first();
        QCOMPARE(notice.text, SystemSettingsController::proxyAuthenticationText());
        QCOMPARE(notice.actionLabel, SystemSettingsController::openWebClientText());
        QCOMPARE(notice.durationMs, 8000);
        QVERIFY(notice.action);
        // The action opens the web client's address through the URL launcher.
        notice.action();
        QCOMPARE(m_launcher.launched, QList<QUrl> { QUrl(SystemSettingsController::webClientUrl()) });
        QCOMPARE(closed.size(), 1);
    }

    void settings_dialog_closed_while_checking()
    {
        LoopbackHttpServer slow;
        slow.handler = [](const RecordedRequest &) {
            CannedReply reply;
            reply.hang = true;
            return reply;
        };
        // The current instance never answers, and the 300 ms inactivity timeout bounds any request
        // to it.
        AbstractSimpleRequest::setTransferTimeoutForTesting(300);
        auto service = serviceAt(slow.baseUrl());
        auto controller = std::make_unique<SystemSettingsController>();
        controller->setSystemService(service.get());
        controller->setShown(true);
        runToEnd(controller->loadTask());
        QSignalSpy closed(controller.get(), &SystemSettingsController::closeRequested);
        controller->setInstanceText(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        controller->setProxyText(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        auto task = controller->okTask();
        // The dialog is hidden after OK starts and before its task runs to the end.
        controller->setShown(false);
        runToEnd(std::move(task));
        // Nothing from the closed dialog, and the failed proxy trial leaves the connection status alone.
        QVERIFY(m_ui.snackbarTexts().isEmpty());
        QVERIFY(!service->connectionLost());
        QCOMPARE(closed.size(), 0);
        // Closing the dialog mid-check keeps the previous base URL.
        QCOMPARE(service->apiBaseUrl(), slow.baseUrl());
    }
};

// QTEST_MAIN rather than the GUI-less variant, since the test owns a QQuickItem.
QTEST_MAIN(TestRequestsNetwork)
#include "tst_requests_network.moc"
