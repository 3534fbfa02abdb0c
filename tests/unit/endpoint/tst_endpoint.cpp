/*
 * Tests SystemService's correction of typed server addresses, the platform-version compatibility
 * check, the connection-lost snackbar and the checks on proxy changes, along with
 * SystemSettingsController's mapping between built-in instance labels and URLs and its user texts.
 * Services are built by serviceAt from a map of stored preferences. A local TCP listener plays the
 * configured server: a pending connection on it, a value in the memory store or a counted provider
 * reset shows that a change which should do nothing had an effect. initTestCase installs the UI
 * port, provider and secure store once, and init clears their records before each test.
 */
#include "common/widgets/connection_status.h"
#include "pages/system_settings/system_settings_controller.h"
#include "request_test_support.h"
#include "src/requests/simple_requests.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

class TestEndpoint : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by all tests; tests call mark() on it before the
    // steps whose log they check.
    std::unique_ptr<LogCapture> m_log;
    FakeUiPort m_ui;
    FakeProvider *m_provider = nullptr;
    MemoryStore m_store;
    QTcpServer m_listener; // stands for a service that must not be contacted

    QString listenerUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()); }

    // ProxyAddress is inserted only when given, so an empty proxy means the key is absent. The
    // tests that later expect an empty store rely on applyStoredPreferences writing nothing there.
    std::unique_ptr<SystemService> serviceAt(const QString &url, const QString &proxy = {})
    {
        auto service = std::make_unique<SystemService>();
        QMap<QString, QString> stored { { QStringLiteral("APIBaseURL"), url } };
        if (!proxy.isEmpty())
            stored.insert(QStringLiteral("ProxyAddress"), proxy);
        service->applyStoredPreferences(stored);
        return service;
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        UiPort::install(&m_ui);
        m_provider = new FakeProvider();
        AuthenticationService::installInstance(m_provider);
        platform::PlatformPlugins::instance().registerSecureStore(&m_store);
        // Incoming connections are never accepted, so hasPendingConnections later reveals any
        // attempt to reach this address.
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
    }

    void init()
    {
        m_ui.snackbars.clear();
        m_store.values.clear();
        m_provider->resets = 0;
    }

    void correct_url_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QString>("apiBase");
        const QString gateway = QStringLiteral("abc123.execute-api.eu-central-1.amazonaws.com");
        const QString stage = QStringLiteral("https://") + gateway + QStringLiteral("/Prod");
        QTest::newRow("blanks and client path") << "  situation.example.org/clientv1  "
                                                << "https://situation.example.org"
                                                << "https://situation.example.org/clientv1";
        QTest::newRow("tabs and new line") << "\tsituation.example.org\n"
                                           << "https://situation.example.org"
                                           << "https://situation.example.org/clientv1";
        QTest::newRow("https kept") << "https://situation.example.org"
                                    << "https://situation.example.org"
                                    << "https://situation.example.org/clientv1";
        QTest::newRow("http kept") << "http://localhost:8080"
                                   << "http://localhost:8080"
                                   << "http://localhost:8080/clientv1";
        QTest::newRow("full api url") << "https://situation.example.org/clientv1"
                                      << "https://situation.example.org"
                                      << "https://situation.example.org/clientv1";
        QTest::newRow("path kept") << "https://situation.example.org/tenant"
                                   << "https://situation.example.org/tenant"
                                   << "https://situation.example.org/tenant/clientv1";
        QTest::newRow("gateway") << gateway << stage << stage;
        QTest::newRow("gateway with client path")
            << QStringLiteral(" https://") + gateway + QStringLiteral("/clientv1 ") << stage << stage;
        QTest::newRow("gateway stage typed") << stage << stage << stage;
        QTest::newRow("empty") << "   "
                               << "https://"
                               << "https:///clientv1";
    }
    // Correction must be idempotent, and a service loaded with the corrected address must report
    // the same composed base.
    void correct_url()
    {
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        QFETCH(QString, apiBase);
        QCOMPARE(SystemService::correctApiBaseUrl(typed), corrected);
        QCOMPARE(SystemService::correctApiBaseUrl(corrected), corrected);
        QCOMPARE(SystemService::composeApiBaseUrl(corrected), apiBase);
        auto service = serviceAt(corrected);
        QCOMPARE(service->getApiBaseUrl(), apiBase);
    }

    // Rows are evaluated against COMPATIBLE_PLATFORM_VERSION 1.1.0: the same major with equal or
    // higher minor and patch is compatible and a fourth part is ignored, lower is PlatformOutdated
    // and a higher major is ClientOutdated. A missing version is Unknown, and -1 marks malformed
    // text that must throw.
    void compatibility_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.1.0") << "1.1.0" << int(PlatformCompatibility::Compatible);
        QTest::newRow("1.1.7") << "1.1.7" << int(PlatformCompatibility::Compatible);
        QTest::newRow("1.4.0") << "1.4.0" << int(PlatformCompatibility::Compatible);
        QTest::newRow("1.1.0.9 (extra part)") << "1.1.0.9" << int(PlatformCompatibility::Compatible);
        QTest::newRow("1.0.9") << "1.0.9" << int(PlatformCompatibility::PlatformOutdated);
        QTest::newRow("0.9.9") << "0.9.9" << int(PlatformCompatibility::PlatformOutdated);
        QTest::newRow("2.0.0") << "2.0.0" << int(PlatformCompatibility::ClientOutdated);
        QTest::newRow("none") << QString() << int(PlatformCompatibility::Unknown);
        QTest::newRow("1.x") << "1.x" << -1;
        QTest::newRow("1.1") << "1.1" << -1;
        // An empty string throws, while a null one (the "none" row) yields Unknown.
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("1..0") << "1..0" << -1;
        QTest::newRow("blank part") << "1. 1.0" << -1;
    }
    void compatibility()
    {
        QFETCH(QString, version);
        QFETCH(int, expected);
        // A null QString becomes nullopt, which keeps a missing version apart from an empty text.
        const std::optional<QString> text = version.isNull() ? std::nullopt : std::optional<QString>(version);
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                SystemService::evaluatePlatformCompatibility(text, COMPATIBLE_PLATFORM_VERSION));
            return;
        }
        QCOMPARE(
            int(SystemService::evaluatePlatformCompatibility(text, COMPATIBLE_PLATFORM_VERSION)), expected);
    }

    void compatibility_text()
    {
        QCOMPARE(platformCompatibilityText(PlatformCompatibility::ClientOutdated),
            QStringLiteral("PlatformCompatibility.ClientOutdated"));
        QCOMPARE(platformCompatibilityText(PlatformCompatibility::Unknown),
            QStringLiteral("PlatformCompatibility.Unknown"));
        // fromString reads all three numbers, including two-digit ones.
        const SemanticVersion v = SemanticVersion::fromString(QStringLiteral("3.14.15"));
        QCOMPARE(v.major, 3);
        QCOMPARE(v.minor, 14);
        QCOMPARE(v.patch, 15);
        QCOMPARE(COMPATIBLE_PLATFORM_VERSION.major, 1);
        QCOMPARE(COMPATIBLE_PLATFORM_VERSION.minor, 1);
        QCOMPARE(COMPATIBLE_PLATFORM_VERSION.patch, 0);
    }

    // changed fires only on an actual change, and the snackbar appears only once a navigator is
    // attached and the state turns from not lost to lost. Trace: two changes before attaching, the
    // repeated true adds nothing, and losing again after recovery gives a second snackbar.
    void connection_lost_snackbar_once()
    {
        SystemService service;
        QSignalSpy changed(&service, &SystemService::changed);

        // Before the root navigator exists nothing is shown.
        service.setConnectionLost(true);
        QVERIFY(service.connectionLost());
        QCOMPARE(m_ui.snackbars.size(), 0);
        QCOMPARE(changed.size(), 1);
        service.setConnectionLost(false);
        QCOMPARE(changed.size(), 2);

        // Attaching a plain QQuickItem is enough for the snackbar to be shown; it is detached at
        // the end so later tests run without a navigator.
        QQuickItem navigatorItem;
        Navigator::instance()->attach(&navigatorItem);
        service.setConnectionLost(true);
        service.setConnectionLost(true); // a second failure
        QCOMPARE(
            m_ui.snackbarTexts(), QStringList { QStringLiteral("Failed to connect to the Vantra server.") });
        QCOMPARE(changed.size(), 3);
        service.setConnectionLost(false);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(m_ui.snackbars.size(), 1);
        service.setConnectionLost(true);
        QCOMPARE(m_ui.snackbars.size(), 2);
        Navigator::instance()->detach(&navigatorItem);
        QCOMPARE(connectionLostText(), QStringLiteral("Failed to connect to the Vantra server."));
    }

    void same_values_send_nothing()
    {
        // The service already holds these values. The setters below pass the same proxy padded
        // with blanks and the full /clientv1 form of the URL, so after trimming and correction
        // they must count as unchanged.
        auto service = serviceAt(listenerUrl(), QStringLiteral("127.0.0.1:9"));
        m_log->mark();
        QVERIFY(runToEnd(service->setProxyAddress(QStringLiteral(" 127.0.0.1:9 "))));
        QVERIFY(runToEnd(
            service->setApiBaseUrl(QStringLiteral("  ") + listenerUrl() + QStringLiteral("/clientv1"))));
        // The short wait gives any attempted connection time to reach the listener before it is
        // checked.
        QTest::qWait(50);
        QVERIFY(!m_listener.hasPendingConnections());
        QVERIFY(m_store.values.isEmpty());
        QCOMPARE(m_provider->resets, 0);
        QVERIFY(!m_log->text().contains(QStringLiteral("Connection check failed")));
    }

    // None of these addresses is a bare host:port pair.
    void proxy_not_host_port_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no port") << "proxy.example";
        QTest::newRow("scheme") << "http://127.0.0.1:3128";
        QTest::newRow("blank inside") << "127.0.0.1 :3128";
        QTest::newRow("path") << "127.0.0.1:3128/";
    }
    void proxy_not_host_port()
    {
        QFETCH(QString, address);
        auto service = serviceAt(listenerUrl());
        m_log->mark();
        // A rejected proxy makes the setter fail, leaves the proxy empty with no global override,
        // and logs the trimmed address; nothing is contacted, stored or reset.
        QVERIFY(!runToEnd(service->setProxyAddress(address)));
        QCOMPARE(service->proxyAddress(), QString());
        QVERIFY(!ProxyOverrides::global().hasProxy());
        QVERIFY(
            m_log->text().contains(QStringLiteral("Connection check failed. Proxy: ") + address.trimmed()));
        QTest::qWait(50);
        QVERIFY(!m_listener.hasPendingConnections());
        QVERIFY(!m_store.values.contains(QStringLiteral("ProxyAddress")));
        QCOMPARE(m_provider->resets, 0);
    }

    // Lookups in both directions ignore surrounding blanks. An unknown URL is its own label, and
    // unknown text comes back trimmed as the URL.
    void settings_labels()
    {
        const auto instances = SystemSettingsController::builtInInstances();
        QCOMPARE(instances.size(), 3);
        QCOMPARE(instances.at(0).label, QStringLiteral("Vantra"));
        QCOMPARE(instances.at(1).label, QStringLiteral("Vantra Test"));
        QCOMPARE(instances.at(2).label, QStringLiteral("Vantra Dev"));
        for (const auto &instance : instances) {
            QVERIFY(instance.url.startsWith(QLatin1String("https://")));
            QCOMPARE(SystemSettingsController::labelForUrl(instance.url), instance.label);
            QCOMPARE(SystemSettingsController::labelForUrl(
                         QStringLiteral(" ") + instance.url + QStringLiteral(" ")),
                instance.label);
            QCOMPARE(SystemSettingsController::urlForText(
                         QStringLiteral(" ") + instance.label + QStringLiteral(" ")),
                instance.url);
        }
        QCOMPARE(SystemSettingsController::labelForUrl(QStringLiteral("https://other.example")),
            QStringLiteral("https://other.example"));
        QCOMPARE(SystemSettingsController::urlForText(QStringLiteral(" other.example ")),
            QStringLiteral("other.example"));
        // Only whole labels count.
        QCOMPARE(SystemSettingsController::urlForText(QStringLiteral("vantra test")),
            QStringLiteral("vantra test"));
    }

    // Before loadTask both texts are empty and loaded is false; afterwards the instance text is
    // the label of the stored URL with its index. A URL that is not built in shows itself with
    // index -1.
    void settings_reopen_shows_label()
    {
        const QString testUrl = SystemSettingsController::builtInInstances().at(1).url;
        auto service = serviceAt(testUrl, QStringLiteral("proxy.example:3128"));
        SystemSettingsController controller;
        controller.setSystemService(service.get());
        QCOMPARE(controller.instanceText(), QString());
        QCOMPARE(controller.proxyText(), QString());
        QVERIFY(!controller.loaded());
        runToEnd(controller.loadTask());
        QVERIFY(controller.loaded());
        QCOMPARE(controller.instanceText(), QStringLiteral("Vantra Test"));
        QCOMPARE(controller.instanceIndex(), 1);
        QCOMPARE(controller.proxyText(), QStringLiteral("proxy.example:3128"));

        auto other = serviceAt(QStringLiteral("https://other.example"));
        SystemSettingsController second;
        second.setSystemService(other.get());
        runToEnd(second.loadTask());
        QCOMPARE(second.instanceText(), QStringLiteral("https://other.example"));
        QCOMPARE(second.instanceIndex(), -1);
    }

    void settings_unchanged_ok_sends_nothing()
    {
        auto service = serviceAt(listenerUrl());
        SystemSettingsController controller;
        controller.setSystemService(service.get());
        controller.setShown(true);
        runToEnd(controller.loadTask());
        QSignalSpy closed(&controller, &SystemSettingsController::closeRequested);
        // OK with unchanged values closes once with an empty-string result and leaves no busy
        // state, snackbar, connection or stored value behind.
        runToEnd(controller.okTask());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toString(), QString());
        QVERIFY(!controller.busy());
        QVERIFY(m_ui.snackbars.isEmpty());
        QTest::qWait(50);
        QVERIFY(!m_listener.hasPendingConnections());
        QVERIFY(m_store.values.isEmpty());
    }

    void settings_cancel()
    {
        SystemSettingsController controller;
        QSignalSpy closed(&controller, &SystemSettingsController::closeRequested);
        controller.cancel();
        QCOMPARE(closed.size(), 1);
        // Cancel closes with an invalid QVariant, unlike OK's empty string, so a receiver can tell
        // the two outcomes apart.
        QVERIFY(!closed.first().first().isValid());
    }

    void settings_texts()
    {
        // The proxy is quoted inside the reset text; the proxy-authentication text keeps its
        // trailing space.
        QCOMPARE(SystemSettingsController::proxyResetText(QStringLiteral("10.0.0.1:3128")),
            QStringLiteral("Proxy settings reset. Could not establish a connection. Proxy: '10.0.0.1:3128'"));
        QCOMPARE(SystemSettingsController::connectionFailedText(QStringLiteral("x.example")),
            QStringLiteral(
                "Connection to Vantra server with URL 'x.example' failed. Please check the server URL "
                "and try again."));
        QCOMPARE(SystemSettingsController::proxyAuthenticationText(),
            QStringLiteral("Proxy authentication is only supported by the web client. "));
        QCOMPARE(SystemSettingsController::openWebClientText(),
            QStringLiteral("Click here to open the web client!"));
    }

    void settings_texts_german()
    {
        QTranslator german;
        // The German catalogue is loaded from the application's resources. While it is installed,
        // these texts are translated; it is removed at the end so that later English comparisons
        // still hold.
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        QCOMPARE(SystemSettingsController::proxyResetText(QStringLiteral("p:1")),
            QStringLiteral(
                "Proxy-Einstellungen zur\u00fcckgesetzt. Es konnte keine Verbindung aufgebaut werden. "
                "Proxy: 'p:1'"));
        QCOMPARE(SystemSettingsController::connectionFailedText(QStringLiteral("x.example")),
            QStringLiteral("Verbindung zum Vantra-Server mit URL 'x.example' ist fehlgeschlagen. Bitte "
                           "\u00fcberpr\u00fcfen Sie die Server-URL und versuchen Sie es erneut."));
        QCOMPARE(SystemSettingsController::proxyAuthenticationText(),
            QStringLiteral("Proxy-Authentifizierung wird nur vom Web-Client unterst\u00fctzt. "));
        QCOMPARE(SystemSettingsController::openWebClientText(),
            QStringLiteral("Klicken Sie hier, um den Web-Client zu \u00f6ffnen!"));
        // The connection-lost text is translated from the same catalogue.
        QCOMPARE(connectionLostText(), QStringLiteral("Verbindung zum Vantra-Server fehlgeschlagen."));
        QCoreApplication::removeTranslator(&german);
    }
};

QTEST_MAIN(TestEndpoint)
#include "tst_endpoint.moc"
