// Geographic information against the dev stack's geocoder: the request, the
// caches of the provider, the service's fill pass, and the connection status.
#include "devstack_fixture.h"
#include "map_test_support.h"
#include "src/requests/qel_api_requests.h"
#include "src/situation/geo_requests.h"
#include "src/situation/map_info_provider.h"
#include "src/system/system_service.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::maptest;

// QFETCH and QTest::addColumn can only handle types known to the meta-type system, so the optional
// area type used as the expected-type column in places_data must be declared here.
Q_DECLARE_METATYPE(std::optional<vantra::AreaType>)

class TestMapIntegration : public QObject {
    Q_OBJECT
    LogCapture m_log;
    // Started once in initTestCase and shared by every test function, so its request counters and
    // injected faults carry over between tests; the counting tests reset the counters first and
    // the fault test clears faults before and after each phase.
    testing::DevstackFixture m_devstack;

    qint64 searches()
    {
        // The fixture reports its counters as JSON with a "requests" object keyed by path; a path
        // never requested is absent and reads as 0, so a fresh reset gives 0 rather than an error.
        return m_devstack.counters()
            .value(QStringLiteral("requests"))
            .toObject()
            .value(QStringLiteral("/search.php"))
            .toInteger();
    }

private slots:
    void initTestCase()
    {
        // Must come first: the CA path and geocoder URL used below only exist once the dev stack
        // runs, and lastError explains a failed start in the test output.
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        // The dev stack's CA is added to the process-wide default TLS configuration, so HTTPS
        // connections opened by the requests in later tests accept the stack's certificate.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_devstack.caPath()));
        QSslConfiguration::setDefaultConfiguration(tls);
        auto env = SafePlatform::environment();
        // A request built from a name alone is expected to take its base URL from this variable;
        // places checks that the URL it builds starts with this address.
        env.insert(QStringLiteral("VANTRA_GEOCODER_URL"), m_devstack.geocoderUrl());
        SafePlatform::overrideEnvironmentForTesting(env);
    }

    void places_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("located");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<std::optional<AreaType>>("type");
        // Columns: the name searched, whether a location is expected, whether an outline geometry
        // is expected, and the expected area type; names in the other rows test case-insensitive
        // matching and several kinds of place mapped onto one area type.
        QTest::newRow("state district")
            << "Oberbayern" << true << true << std::optional(AreaType::state_district);
        QTest::newRow("region") << "Allgäu" << true << true << std::optional(AreaType::state);
        QTest::newRow("administrative, rank 8")
            << "Metropolregion München" << true << true << std::optional(AreaType::state_district);
        QTest::newRow("city district, other case")
            << "altstadt-lehel" << true << true << std::optional(AreaType::district);
        QTest::newRow("suburb") << "Schwabing" << true << true << std::optional(AreaType::district);
        QTest::newRow("continent") << "Europa" << true << true << std::optional(AreaType::continent);
        // A point feature is found but has no outline and no area type, so located and outlined
        // differ only in this row.
        QTest::newRow("a point, no kind") << "Zugspitze" << true << false << std::optional<AreaType>();
        QTest::newRow("unknown") << "Atlantis" << false << false << std::optional<AreaType>();
        // The ampersand and equals sign must be percent-encoded into the single q parameter, so
        // the whole text is one unknown name; passed through raw, the geocoder would see a second
        // q parameter and could find the continent.
        QTest::newRow("query characters stay in the name")
            << "Oberbayern&q=Europa" << false << false << std::optional<AreaType>();
    }
    void places()
    {
        QFETCH(QString, name);
        QFETCH(bool, located);
        QFETCH(bool, outlined);
        QFETCH(std::optional<AreaType>, type);
        GetAreaPositionRequest request(name);
        // Checks that the name lands in the q parameter of the search path on the configured
        // geocoder before anything is sent.
        QVERIFY(request.url().startsWith(m_devstack.geocoderUrl() + QStringLiteral("/search.php?q=")));
        QCoro::waitFor(request.run());
        // A name that finds nothing still answers 200 and is no connection failure; the absence
        // shows only in location, geometry and type.
        QCOMPARE(request.statusCode(), 200);
        QVERIFY(!request.connectionFailed());
        QCOMPARE(request.location().has_value(), located);
        QCOMPARE(request.geometry().has_value(), outlined);
        QCOMPARE(request.areaType(), type);
        // For outlined rows the geometry must carry coordinates, not just exist as an empty
        // object.
        if (outlined)
            QVERIFY(!request.geometry()->value(QLatin1String("coordinates")).toArray().isEmpty());
    }

    // The pass of the service: outline documents and geocoding side by side;
    // no name is asked twice (a name found nothing for only after an hour).
    void servicePass()
    {
        // Counters are reset so the search counts asserted below cover only this test's refreshes.
        QVERIFY(m_devstack.resetCounters());
        auto api = std::make_unique<DocumentSituationApi>();
        // By the count asserted at 105, only the Altstadt-Lehel and Atlantis entries reach the
        // geocoder: the county entry gets its type without a search, and the entry whose last
        // field is empty is never looked up.
        api->areas = areasDocument({ { QStringLiteral("K:09162"), QStringLiteral("München"), 0.6, {}, {},
                                         QStringLiteral("K:09162") },
            { QStringLiteral("F:altstadt-lehel"), QStringLiteral("Altstadt-Lehel"), 0.65, {}, {},
                QStringLiteral("Altstadt-Lehel") },
            { QStringLiteral("F:atlantis"), QStringLiteral("Atlantis"), 0.35, {}, {},
                QStringLiteral("Atlantis") },
            { QStringLiteral("F:none"), QStringLiteral("Nothing"), 0.35, {}, {}, QString() } });
        SituationService service(std::move(api));
        QCoro::waitFor(service.refresh());
        // The county's type comes from the service's own pass, not from a geocoder search.
        QCOMPARE(service.getAreaByCN(QStringLiteral("K:09162"))->areaType(), std::optional(AreaType::county));
        Area *lehel = service.getAreaByCN(QStringLiteral("F:altstadt-lehel"));
        QCOMPARE(lehel->areaType(), std::optional(AreaType::district));
        QVERIFY(lehel->location() && !lehel->geometry().isEmpty());
        QVERIFY(!service.getAreaByCN(QStringLiteral("F:atlantis"))->location());
        // Two searches: one that finds Altstadt-Lehel and one that finds nothing for Atlantis.
        QCOMPARE(searches(), 2);
        QCoro::waitFor(service.refresh());
        // The second refresh adds no searches: both the hit and the miss are remembered by the
        // service.
        QCOMPARE(searches(), 2);
        // The remembered miss keeps Atlantis without a location instead of triggering a new
        // lookup.
        QVERIFY(!service.getAreaByCN(QStringLiteral("F:atlantis"))->location());
    }

    // Unknown names cost one request each for the session, whatever the number
    // of passes; placeholders and outsized names cost none.
    void politeGeocoding()
    {
        // Counters reset so that 5 below counts only this provider's lookups.
        QVERIFY(m_devstack.resetCounters());
        // A fresh provider, so its caches start empty and the first pass pays for every lookup.
        MapInfoProvider provider;
        // owned keeps the areas alive; the provider only receives raw pointers through areas.
        std::vector<std::unique_ptr<Area>> owned;
        QList<Area *> areas;
        for (int i = 0; i < 4; ++i) {
            owned.push_back(makeArea(QStringLiteral("F:%1").arg(i), QStringLiteral("Unbekannt %1").arg(i)));
            areas << owned.back().get();
        }
        // A known name: one search, which fills it as a district.
        owned.push_back(makeArea(QStringLiteral("F:known"), QStringLiteral("Schwabing")));
        areas << owned.back().get();
        // A 10000-character name; by the count of 5, the provider never sends it.
        owned.push_back(makeArea(QStringLiteral("F:long"), QString(10000, QLatin1Char('x'))));
        areas << owned.back().get();
        // A placeholder area that, by the count of 5, costs no search either.
        owned.push_back(
            std::make_unique<DummyArea>(QStringLiteral("K:09999"), QStringLiteral("Fehlerkreis")));
        areas << owned.back().get();
        for (int pass = 0; pass < 3; ++pass) {
            QCoro::waitFor(provider.fillGeoInformation(areas));
            // Five searches, four unknown names plus Schwabing, after the first pass and unchanged
            // after the second and third, since hits and misses alike are cached for the session.
            QCOMPARE(searches(), 5);
        }
        // Index 4 is Schwabing, appended right after the four unknown names.
        QCOMPARE(areas.at(4)->areaType(), std::optional(AreaType::district));
    }

    // A geocoder that cannot be reached fills nothing and leaves the
    // connection status of the service alone.
    void unreachableGeocoder_data()
    {
        // Whether the service already counts the connection as lost before the failed lookup.
        QTest::addColumn<bool>("lostBefore");
        QTest::newRow("connection working") << false;
        QTest::newRow("connection lost") << true;
    }
    void unreachableGeocoder()
    {
        QFETCH(bool, lostBefore);
        QTcpServer closed;
        // Listening then closing yields a local port where nothing listens, so the connection is
        // refused at once instead of timing out.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        SystemService system;
        // Both starting states are checked at 160 to stay as set: a geocoder failure neither sets
        // nor clears the service's status.
        system.setConnectionLost(lostBefore);
        // The explicit address takes the place of the geocoder URL set in the environment.
        GetAreaPositionRequest request(QStringLiteral("Oberbayern"), address);
        request.setSystemService(&system);
        m_log.mark();
        QCoro::waitFor(request.run());
        QVERIFY(request.connectionFailed());
        QVERIFY(!request.location() && !request.geometry() && !request.areaType());
        QCOMPARE(system.connectionLost(), lostBefore);
        // The warning names the full search URL including the query.
        QVERIFY(m_log.text().contains(QStringLiteral("Failed to connect to host. ") + address
            + QStringLiteral("/search.php?q=Oberbayern")));
    }

    // Faults of the geocoder: a server error fills nothing; a body of the
    // wrong shape ends the pass.
    void geocoderFaults()
    {
        // Faults left over from another test would change the answers below.
        QVERIFY(m_devstack.clearFaults());
        // Without a times limit the 503 applies to every search until cleared; the test requires a
        // positive result to know the fault was installed.
        QVERIFY(m_devstack.injectFault({ { QStringLiteral("path"), QStringLiteral("/search.php") },
                    { QStringLiteral("status"), 503 } })
            > 0);
        GetAreaPositionRequest failing(QStringLiteral("Oberbayern"));
        QCoro::waitFor(failing.run());
        QCOMPARE(failing.statusCode(), 503);
        QVERIFY(!failing.location());
        // Cleared before the provider phase, or the 503 would also answer those lookups.
        QVERIFY(m_devstack.clearFaults());

        // A body that is no JSON only fails that lookup; the pass goes on.
        MapInfoProvider provider;
        auto malformed = makeArea(QStringLiteral("A"), QStringLiteral("Oberbayern"));
        auto county = makeArea(QStringLiteral("K"), QStringLiteral("K:09162"));
        // times 1 limits the fault to one answer, so the unparsable body reaches the first lookup,
        // for the malformed area, and later lookups are served normally.
        QVERIFY(
            m_devstack.injectFault({ { QStringLiteral("path"), QStringLiteral("/search.php") },
                { QStringLiteral("action"), QStringLiteral("malformed") }, { QStringLiteral("times"), 1 } })
            > 0);
        // The failing area comes first in the list, so the county proves the pass went on past the
        // failed lookup.
        QCoro::waitFor(provider.fillGeoInformation({ malformed.get(), county.get() }));
        QVERIFY(!malformed->location());
        QVERIFY(county->areaType());

        // An answer of the wrong shape ends the pass: later areas stay as they are.
        auto shape = makeArea(QStringLiteral("B"), QStringLiteral("Schwabing"));
        auto later = makeArea(QStringLiteral("L"), QStringLiteral("B:09"));
        // Valid JSON but not of the expected shape; unlike the unparsable body, this ends the
        // whole pass with a ResponseTypeError.
        QVERIFY(m_devstack.injectFault({ { QStringLiteral("path"), QStringLiteral("/search.php") },
                    { QStringLiteral("status"), 200 },
                    { QStringLiteral("body"), QStringLiteral("{\"lat\":\"1\"}") },
                    { QStringLiteral("times"), 1 } })
            > 0);
        bool ended = false;
        // The provider and the flag are passed as parameters, which the coroutine frame stores,
        // rather than captured; catching inside the coroutine keeps the error from escaping
        // waitFor and failing the test.
        QCoro::waitFor([](MapInfoProvider &provider, QList<Area *> areas, bool &ended) -> QCoro::Task<void> {
            try {
                co_await provider.fillGeoInformation(areas);
            } catch (const ResponseTypeError &) {
                ended = true;
            }
        }(provider, { shape.get(), later.get() }, ended));
        QVERIFY(ended);
        QVERIFY(!shape->location());
        // The area after the failing one is left untouched because the pass stopped before
        // reaching it.
        QVERIFY(!later->areaType());
        // The next pass asks again and fills both.
        QCoro::waitFor(provider.fillGeoInformation({ shape.get(), later.get() }));
        QCOMPARE(shape->areaType(), std::optional(AreaType::district));
        QCOMPARE(later->areaType(), std::optional(AreaType::state));
        // Cleared so that no fault outlives this test.
        QVERIFY(m_devstack.clearFaults());
    }
};

// A GUI-less application suffices here; the moc include follows because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMapIntegration)
#include "tst_map_integration.moc"
