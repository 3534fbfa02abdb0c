/*
 * Tests for the request layer: how the program's exceptions render as text, which errors count as
 * connection failures or as programming errors, decoding of response bodies by charset, checking
 * of request URLs and proxy addresses, locale-dependent service API URLs, path segment encoding,
 * and request headers. initTestCase redirects the log into a private folder and installs a
 * FakeProvider as the authentication service. The headers test changes that shared provider's
 * token and reads the captured log through mark() and text(). ProbeRequest is a minimal service
 * API request that exposes its headers and ignores responses.
 */
#include "common/exception.h"
#include "request_test_support.h"
#include "src/requests/qel_api_requests.h"
#include "src/requests/simple_requests.h"
#include "src/system/system_service.h"

#include <QNetworkProxy>
#include <QTest>
#include <QUrl>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Its typeName replaces the class name in toString, and it reports connection loss only for code
// 29; code 21 is an ordinary error.
class SessionException : public AbstractQelException {
public:
    using AbstractQelException::AbstractQelException;
    QString typeName() const override { return QStringLiteral("AuthenticationException"); }
    bool meansConnectionLoss() const override { return code() == 29; }
};

// A service API request whose headers the test can read.
class ProbeRequest : public AbstractQelRequest {
public:
    // Always GET; strParams go on after the locale parameter (see locale_url).
    ProbeRequest(const QString &path, SystemService *service, const QString &strParams = {})
        : AbstractQelRequest(path, service, HttpMethod::Get, strParams)
    {
    }
    // Makes the protected header creation callable from the test.
    QCoro::Task<QMap<QString, QString>> headers() { return createHeaders(); }

protected:
    // Nothing is ever sent, so responses are ignored.
    void handleResponse(const HttpResponse &) override { }
};

// Wraps any value, including a non-exception such as 42, in the exception_ptr form the classifiers
// take.
template<typename E>
std::exception_ptr raised(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

class TestRequests : public QObject {
    Q_OBJECT

private:
    // Keeps the capture, its temporary folder and the environment override alive for the whole
    // run.
    std::unique_ptr<LogCapture> m_log;
    // Shared with the installed authentication service; headers() changes its token.
    FakeProvider *m_provider = nullptr;

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        m_provider = new FakeProvider();
        AuthenticationService::installInstance(m_provider);
    }

    void exception_text_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        // The base class prints its own name; the subclass prints its typeName.
        QTest::newRow("base") << "base"
                              << "AbstractQelException: Session not recoverable (Code: 21)";
        QTest::newRow("subclass") << "sub"
                                  << "AuthenticationException: Session not recoverable (Code: 21)";
    }
    void exception_text()
    {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        if (type == QLatin1String("base"))
            QCOMPARE(
                AbstractQelException(QStringLiteral("Session not recoverable"), 21).toString(), expected);
        else
            QCOMPARE(SessionException(QStringLiteral("Session not recoverable"), 21).toString(), expected);
    }

    void exception_text_full()
    {
        // Without a code, no "(Code: …)" suffix is added.
        QCOMPARE(AbstractQelException(QStringLiteral("plain")).toString(),
            QStringLiteral("AbstractQelException: plain"));
        // An empty details list adds nothing.
        QCOMPARE(AbstractQelException(QStringLiteral("m"), std::nullopt, QStringList()).toString(),
            QStringLiteral("AbstractQelException: m"));
        // Message, code, details, cause and stack: the code follows the message, details go in
        // brackets on a new CRLF line, the cause's text follows " caused by:", and the stack
        // follows a space, each on its own line.
        const AbstractQelException full(QStringLiteral("Outer"), 7,
            QStringList { QStringLiteral("a"), QStringLiteral("b") },
            raised(std::runtime_error("inner problem")), QStringLiteral("#0 frame"));
        QCOMPARE(full.toString(),
            QStringLiteral("AbstractQelException: Outer (Code: 7)\r\n[a, b]\r\n caused by:inner "
                           "problem\r\n #0 frame"));
        // what() carries the same text as toString, as UTF-8.
        QCOMPARE(QString::fromUtf8(full.what()), full.toString());
        // The cause is rendered with its own toString, so its subclass name and code appear.
        const AbstractQelException nested(QStringLiteral("Top"), std::nullopt, std::nullopt,
            raised(SessionException(QStringLiteral("Lost"), 29)));
        QCOMPARE(nested.toString(),
            QStringLiteral("AbstractQelException: Top\r\n caused by:AuthenticationException: "
                           "Lost (Code: 29)"));
    }

    void classify_errors()
    {
        // Refused connections, unknown hosts, cancelled operations and refused proxy connections
        // count as connection failures.
        QVERIFY(isConnectionFailure(
            raised(NetworkError(QNetworkReply::ConnectionRefusedError, QStringLiteral("x")))));
        QVERIFY(
            isConnectionFailure(raised(NetworkError(QNetworkReply::HostNotFoundError, QStringLiteral("x")))));
        QVERIFY(isConnectionFailure(
            raised(NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("x")))));
        QVERIFY(isConnectionFailure(
            raised(NetworkError(QNetworkReply::ProxyConnectionRefusedError, QStringLiteral("x")))));
        // TLS failures and a proxy demanding credentials are ordinary errors.
        QVERIFY(!isConnectionFailure(
            raised(NetworkError(QNetworkReply::SslHandshakeFailedError, QStringLiteral("x")))));
        QVERIFY(!isConnectionFailure(
            raised(NetworkError(QNetworkReply::ProxyAuthenticationRequiredError, QStringLiteral("x")))));
        // Code 29 counts only through the subclass's meansConnectionLoss; the same code on the
        // base class, at the next check, does not.
        QVERIFY(isConnectionFailure(raised(SessionException(QStringLiteral("Temporary session loss"), 29))));
        QVERIFY(
            !isConnectionFailure(raised(SessionException(QStringLiteral("Session not recoverable"), 21))));
        QVERIFY(!isConnectionFailure(raised(AbstractQelException(QStringLiteral("x"), 29))));
        // A plain runtime_error is not a connection failure, whatever its text.
        QVERIFY(!isConnectionFailure(raised(std::runtime_error("XMLHttpRequest error."))));

        // logic_error, ResponseTypeError and even a thrown int count as programming errors;
        // FormatError and the base exception do not.
        QVERIFY(isProgrammingError(raised(std::logic_error("bug"))));
        QVERIFY(isProgrammingError(raised(ResponseTypeError("bug"))));
        QVERIFY(isProgrammingError(raised(42)));
        QVERIFY(!isProgrammingError(raised(FormatError("bad body"))));
        QVERIFY(!isProgrammingError(raised(AbstractQelException(QStringLiteral("x")))));
    }

    void decode_body_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");
        // Umlauts plus the euro sign, which Latin-1 cannot hold.
        const QString umlauts = QStringLiteral("Fehler: \u00e4\u00f6\u00fc \u20ac");
        QTest::newRow("utf-8") << umlauts.toUtf8() << QByteArray("text/plain; charset=utf-8") << true
                               << umlauts;
        // The charset parameter is matched case-insensitively and may be quoted.
        QTest::newRow("utf-8 quoted, upper case")
            << umlauts.toUtf8() << QByteArray("application/json;Charset=\"UTF-8\"") << true << umlauts;
        // The literal is split so that the "e" is not read as part of the \xdf hex escape.
        QTest::newRow("latin-1 named")
            << QByteArray("Gr\xfc\xdf"
                          "e")
            << QByteArray("text/plain; charset=ISO-8859-1") << true << QStringLiteral("Gr\u00fc\u00dfe");
        // Without a charset parameter, the body is read as Latin-1.
        QTest::newRow("latin-1 by default")
            << QByteArray("Gr\xfc\xdf"
                          "e")
            << QByteArray("text/plain") << true << QStringLiteral("Gr\u00fc\u00dfe");
        // An empty content type still decodes.
        QTest::newRow("no content type")
            << QByteArray("plain") << QByteArray() << true << QStringLiteral("plain");
        QTest::newRow("ascii") << QByteArray("ok") << QByteArray("text/plain; charset=us-ascii") << true
                               << QStringLiteral("ok");
        // The same Latin-1 bytes are invalid as UTF-8 and must raise FormatError rather than be
        // replaced.
        QTest::newRow("invalid utf-8") << QByteArray("Gr\xfc\xdf"
                                                     "e")
                                       << QByteArray("text/plain; charset=utf-8") << false << QString();
        // A multibyte sequence cut off at the end also counts as invalid.
        QTest::newRow("truncated utf-8")
            << QByteArray("ab\xe2\x82") << QByteArray("text/plain; charset=utf-8") << false << QString();
        // A byte above 0x7f is not ASCII.
        QTest::newRow("invalid ascii")
            << QByteArray("\xe4") << QByteArray("text/plain; charset=ascii") << false << QString();
        // A charset the decoder does not handle is rejected.
        QTest::newRow("unsupported charset")
            << QByteArray("x") << QByteArray("text/plain; charset=koi8-r") << false << QString();
    }
    void decode_body()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        if (valid) {
            QCOMPARE(decodeBody(body, contentType), expected);
        } else {
            // Every invalid row must throw FormatError specifically.
            QVERIFY_THROWS_EXCEPTION(FormatError, decodeBody(body, contentType));
        }
    }

    void request_url_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        // Accepted: https and http, explicit ports, bracketed IPv6 hosts, queries.
        QTest::newRow("plain") << "https://api.example.org/clientv1/info" << true;
        QTest::newRow("port") << "https://127.0.0.1:8443/clientv1/info?locale=en-US" << true;
        QTest::newRow("http") << "http://localhost:80/info" << true;
        QTest::newRow("ipv6") << "https://[::1]:8443/info" << true;
        // A doubled scheme is rejected even though the rest would parse; the upper-case row shows
        // case does not help.
        QTest::newRow("scheme typed twice") << "https://ftp://host.example/clientv1/info" << false;
        QTest::newRow("https typed twice") << "https://https://host.example/clientv1/info" << false;
        QTest::newRow("empty port") << "https://host.example:/clientv1/info" << false;
        QTest::newRow("space in host") << "https://host example/clientv1/info" << false;
        QTest::newRow("space in path") << "https://host.example/a b/clientv1/info" << false;
        QTest::newRow("other scheme") << "ftp://host.example/clientv1/info" << false;
        QTest::newRow("no host") << "https:///clientv1/info" << false;
        QTest::newRow("upper-case scheme") << "HTTPS://HTTPS://x/clientv1/info" << false;
    }
    void request_url()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        // Valid rows only need a non-empty encoded result.
        if (valid)
            QCOMPARE(parseRequestUrl(url).toString(QUrl::FullyEncoded).isEmpty(), false);
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, parseRequestUrl(url));
    }

    void proxy_address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << "proxy.corp.example:3128"
                              << "proxy.corp.example" << 3128;
        QTest::newRow("ipv4") << "10.0.0.1:8080"
                              << "10.0.0.1" << 8080;
        // Brackets around an IPv6 host are not part of hostName().
        QTest::newRow("ipv6") << "[fe80::1]:8080"
                              << "fe80::1" << 8080;
        // No port, a port of 0 or above 65535, a scheme, a path, a blank or credentials: each
        // gives no proxy.
        QTest::newRow("no port") << "proxy.corp.example" << QString() << 0;
        QTest::newRow("port zero") << "proxy:0" << QString() << 0;
        QTest::newRow("port too big") << "proxy:65536" << QString() << 0;
        QTest::newRow("with scheme") << "http://proxy:3128" << QString() << 0;
        QTest::newRow("with path") << "proxy:3128/x" << QString() << 0;
        QTest::newRow("blank inside") << "pro xy:3128" << QString() << 0;
        QTest::newRow("credentials") << "user:pw@proxy:3128" << QString() << 0;
    }
    void proxy_address()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto proxy = ProxyOverrides::parseProxyAddress(address);
        QCOMPARE(proxy.has_value(), !host.isEmpty());
        if (proxy) {
            QCOMPARE(proxy->type(), QNetworkProxy::HttpProxy);
            QCOMPARE(proxy->hostName(), host);
            QCOMPARE(int(proxy->port()), port);
        } else {
            // The same rejected address makes client creation throw FormatError.
            QVERIFY_THROWS_EXCEPTION(FormatError, ProxyOverrides(address).createHttpClient());
        }
    }

    void locale_url_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("expected");
        // APIBaseURL from the preferences with "/clientv1" appended.
        const QString base = QStringLiteral("https://api.example.org/clientv1");
        QTest::newRow("english") << "en_US"
                                 << "/areas"
                                 << "" << base + QLatin1String("/areas?locale=en-US");
        QTest::newRow("german") << "de_DE"
                                << "/areas"
                                << "" << base + QLatin1String("/areas?locale=de-DE");
        // Any German locale maps to de-DE; other languages fall back to en-US, as the French row
        // shows.
        QTest::newRow("german, austria") << "de_AT"
                                         << "/areas"
                                         << "" << base + QLatin1String("/areas?locale=de-DE");
        QTest::newRow("french") << "fr_FR"
                                << "/areas"
                                << "" << base + QLatin1String("/areas?locale=en-US");
        // Extra parameters start with '&' and are appended after the locale parameter.
        QTest::newRow("groups in german")
            << "de_DE"
            << "/groups"
            << "&filter=permission:organization.groups.manage"
            << base + QLatin1String("/groups?locale=de-DE&filter=permission:organization.groups.manage");
        QTest::newRow("groups in english")
            << "en_US"
            << "/groups"
            << "&filter=permission:organization.groups.manage"
            << base + QLatin1String("/groups?locale=en-US&filter=permission:organization.groups.manage");
    }
    void locale_url()
    {
        QFETCH(QString, locale);
        QFETCH(QString, path);
        QFETCH(QString, params);
        QFETCH(QString, expected);
        SystemService service;
        service.applyStoredPreferences(
            { { QStringLiteral("APIBaseURL"), QStringLiteral("https://api.example.org") },
                { QStringLiteral("Locale"), locale } });
        ProbeRequest request(path, &service, params);
        QCOMPARE(request.url(), expected);
        QCOMPARE(request.httpMethod(), HttpMethod::Get);
        QCOMPARE(request.statusCode(), -1);
        QCOMPARE(request.connectionFailed(), false);
        QVERIFY(!request.errorText());
        // Fixed at construction.
        service.setLocaleCode(
            locale.startsWith(QLatin1String("de")) ? QStringLiteral("en_US") : QStringLiteral("de_DE"));
        QCOMPARE(request.url(), expected);
        // getQelLocale maps a QLocale the same way the URL does.
        QCOMPARE(getQelLocale(QLocale(locale)),
            expected.contains(QLatin1String("de-DE")) ? QStringLiteral("de-DE") : QStringLiteral("en-US"));
    }

    void path_segment_encoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "DE-BY_09162"
                               << "DE-BY_09162";
        // '+' and '@' are percent-encoded, while '.', '-' and '_' stay.
        QTest::newRow("e-mail") << "anna.m+test@example.org"
                                << "anna.m%2Btest%40example.org";
        // The dots stay but the slashes become %2F, so the whole name remains one segment.
        QTest::newRow("slash and dots") << "../users/admin"
                                        << "..%2Fusers%2Fadmin";
        QTest::newRow("query") << "x?locale=fr&y=1#z"
                               << "x%3Flocale%3Dfr%26y%3D1%23z";
        // Characters are encoded as UTF-8 bytes: "ß" gives %C3%9F.
        QTest::newRow("blank and umlaut") << "Gro\u00dfe Gruppe"
                                          << "Gro%C3%9Fe%20Gruppe";
        // '%' itself is encoded, so an already encoded name is not decoded later.
        QTest::newRow("percent") << "100%"
                                 << "100%25";
    }
    void path_segment_encoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QCOMPARE(encodePathSegment(name), encoded);
        // Whatever the name, it stays one path segment and adds no query.
        SystemService service;
        service.applyStoredPreferences(
            { { QStringLiteral("APIBaseURL"), QStringLiteral("https://api.example.org") },
                { QStringLiteral("Locale"), QStringLiteral("en_US") } });
        ProbeRequest request(
            QStringLiteral("/groups/") + encodePathSegment(name) + QStringLiteral("/users"), &service);
        const QUrl url = parseRequestUrl(request.url());
        QCOMPARE(url.host(), QStringLiteral("api.example.org"));
        // Encoded '?', '&' and '#' add nothing to the query beyond the locale.
        QCOMPARE(url.query(), QStringLiteral("locale=en-US"));
        QCOMPARE(url.path(QUrl::FullyEncoded),
            QStringLiteral("/clientv1/groups/") + encoded + QStringLiteral("/users"));
        // Four slashes: /clientv1/groups/<name>/users.
        QCOMPARE(url.path(QUrl::FullyEncoded).count(QLatin1Char('/')), 4);
    }

    void headers()
    {
        SystemService service;
        // Empty preferences, so the defaults apply.
        service.applyStoredPreferences({});
        ProbeRequest request(QStringLiteral("/areas"), &service);

        m_provider->token.reset();
        // Marking before each call restricts text() to what that call logged.
        m_log->mark();
        auto without = runToEnd(request.headers());
        QVERIFY(!without.contains(QStringLiteral("Authorization")));
        // The version headers come from the package info and are sent even without a token.
        QCOMPARE(without.value(QStringLiteral("client_version")), service.packageInfo().version);
        QCOMPARE(without.value(QStringLiteral("client_buildnumber")), service.packageInfo().buildNumber);
        // A missing token is logged as a warning, not thrown.
        QVERIFY(m_log->text().contains(QStringLiteral("WARNING")));
        QVERIFY(m_log->text().contains(QStringLiteral("Failed to retrieve API token")));

        m_provider->token = QStringLiteral("eyJhbGciOi.secret-token.sig");
        m_log->mark();
        auto with = runToEnd(request.headers());
        QCOMPARE(with.value(QStringLiteral("Authorization")),
            QStringLiteral("Bearer eyJhbGciOi.secret-token.sig"));
        // Exactly three headers: Authorization and the two client headers.
        QCOMPARE(with.size(), 3);
        QVERIFY(!m_log->text().contains(QStringLiteral("Failed to retrieve API token")));
        // all() searches the whole log, so the token must never have been logged at all.
        QVERIFY(!m_log->all().contains(QStringLiteral("secret-token")));
    }

    void info_url()
    {
        // The given base gets "/info" appended.
        GetConnectionInfosRequest request(QStringLiteral("https://api.example.org/clientv1"));
        QCOMPARE(request.url(), QStringLiteral("https://api.example.org/clientv1/info"));
        // A fresh request has no custom client, no user pool id and no proxy authentication
        // demand.
        QCOMPARE(request.customClient(), nullptr);
        QVERIFY(!request.cognitoUserPoolId());
        QVERIFY(!request.proxyAuthenticationRequired());
    }

    void method_names()
    {
        // Each method maps to its upper-case HTTP name.
        QCOMPARE(methodName(HttpMethod::Get), QStringLiteral("GET"));
        QCOMPARE(methodName(HttpMethod::Put), QStringLiteral("PUT"));
        QCOMPARE(methodName(HttpMethod::Post), QStringLiteral("POST"));
        QCOMPARE(methodName(HttpMethod::Delete), QStringLiteral("DELETE"));
        QCOMPARE(methodName(HttpMethod::Head), QStringLiteral("HEAD"));
        QCOMPARE(methodName(HttpMethod::Patch), QStringLiteral("PATCH"));
    }
};

// Only a QCoreApplication is needed, since nothing is drawn.
QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
