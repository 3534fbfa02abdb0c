/*
 * Unit tests for how the geographic information of map areas is worked out. They cover parsing
 * single geocoder place objects, building the geocoding request and handling its HTTP answers, and
 * filling Area objects through MapInfoProvider, either from bundled outline documents chosen by a
 * search-name prefix or from a geocoder. They also cover the throttling of PoliteGeocodingApi and
 * the OutlineDocument parser with its prepared outlines. FakeGeocoder replaces the network and
 * records every name it is asked for. The Provider helper wraps the asset reader to record every
 * document path read, so tests can count reads and lookups across passes. Most tests call mark on
 * the shared LogCapture before acting and check its text afterwards; passes are run to their end
 * with QCoro::waitFor unless a test inspects a task it only started.
 */
#include "map_test_support.h"
#include "run_to_end.h"
#include "src/requests/qel_api_requests.h"
#include "src/situation/geo_requests.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/open_street_map_parser.h"
#include "src/situation/situation_clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::maptest;
using vantra::testing::failureOf;

// QTest columns and QFETCH need a registered metatype, so std::optional<AreaType> is declared here
// to be usable as the "expected" column type.
Q_DECLARE_METATYPE(std::optional<vantra::AreaType>)

namespace {

// Lets test data write JSON with single quotes: every ' becomes " before parsing, so a value
// cannot contain a literal apostrophe. Text that is not a JSON object gives a null QJsonDocument,
// and its object() is empty. This is how the "{}" and malformed rows turn into empty objects.
QJsonObject object(const char *json)
{
    QByteArray text(json);
    text.replace('\'', '"');
    return QJsonDocument::fromJson(text).object();
}

// Answers lookups from a table; names missing from it find nothing.
class FakeGeocoder : public GeocodingApi {
public:
    // QHash::value returns a default-constructed GeocodingResult for names not in the table, which
    // the provider treats as nothing found (see "Atlantis").
    QHash<QString, GeocodingResult> answers;
    // Only a lookup for exactly this name throws; an empty string matches only an empty search
    // name.
    QString shapeErrorFor; // this name's answer has an unexpected shape
    // Each searched name is appended before the hook and before any throw, so failing lookups are
    // counted too and the list shows the exact call order.
    QStringList calls;
    // Runs inside every lookup before it answers. Tests use it to stamp the simulated send time or
    // to destroy an area while a pass is waiting on the geocoder.
    std::function<void()> duringLookup;

    // Because this is a coroutine, the ResponseTypeError reaches the caller through the returned
    // task when it is awaited, not through the call that creates it.
    QCoro::Task<GeocodingResult> lookup(QString searchName) override
    {
        calls << searchName;
        if (duringLookup)
            duringLookup();
        if (searchName == shapeErrorFor)
            throw ResponseTypeError("Geocoding answer is not a list of places");
        co_return answers.value(searchName);
    }
};

// Test fixture that owns a MapInfoProvider fed by a FakeGeocoder and by an asset reader wrapped to
// log every path it is given. An empty reader argument selects the real resource reader.
struct Provider {
    explicit Provider(MapInfoProvider::AssetReader reader = {})
    {
        // The raw pointer is taken before ownership moves into the provider. It stays valid only
        // as long as provider lives, which is as long as this Provider does.
        auto fake = std::make_unique<FakeGeocoder>();
        geocoder = fake.get();
        MapInfoProvider::AssetReader inner = reader ? reader : MapInfoProvider::resourceReader();
        // The wrapping lambda captures this to append to reads, so a Provider must stay at the
        // address where it was built. Moving it would leave the lambda writing to the old object.
        provider = std::make_unique<MapInfoProvider>(std::move(fake), [this, inner](const QString &path) {
            reads << path;
            return inner(path);
        });
    }
    // Blocks until one whole fillGeoInformation pass over the given areas has finished, with any
    // exception of the pass coming out of waitFor.
    void pass(const QList<Area *> &areas) { QCoro::waitFor(provider->fillGeoInformation(areas)); }

    FakeGeocoder *geocoder = nullptr;
    // One entry per reader call, repeats included, so its size is the number of document reads
    // across all passes so far.
    QStringList reads;
    std::unique_ptr<MapInfoProvider> provider;
};

// A small closed polygon used as a marker. An area given it beforehand that still holds it after a
// pass shows the pass left the geometry alone.
const QJsonObject squareOutline
    = object("{'type':'Polygon','coordinates':[[[11,48],[12,48],[12,49],[11,49],[11,48]]]}");

// Exposes the response handling of the request.
class ProbeRequest : public GetAreaPositionRequest {
public:
    using GetAreaPositionRequest::GetAreaPositionRequest;
    // Builds a response with only a status and a body and hands it to the protected
    // handleResponse. This tests the answer parsing without any network.
    void feed(int status, const QByteArray &body)
    {
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        handleResponse(response);
    }
    // createHeaders is a coroutine, so this waits for it. Each call builds the headers anew.
    QMap<QString, QString> headers() { return QCoro::waitFor(createHeaders()); }
};

} // namespace

// m_log is one LogCapture shared by every test function of the class, so each test first marks it
// and then reads only what followed.
class TestGeoInformation : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // The OSM addresstype maps onto AreaType: "region" folds into state, settlements into
    // township, and city parts into district. "administrative" becomes state_district only when
    // place_rank lies in 5..11; the rows for 4 and 12 bound that range from outside. A missing
    // addresstype is reported as 'null', and matching is case-sensitive.
    void parseAreaType_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<std::optional<AreaType>>("expected");
        QTest::addColumn<QString>("warning");
        const std::optional<AreaType> none;
        const QString noWarning;
        QTest::newRow("continent") << "{'addresstype':'continent'}" << std::optional(AreaType::continent)
                                   << noWarning;
        QTest::newRow("country") << "{'addresstype':'country'}" << std::optional(AreaType::country)
                                 << noWarning;
        QTest::newRow("state_district")
            << "{'addresstype':'state_district'}" << std::optional(AreaType::state_district) << noWarning;
        QTest::newRow("region") << "{'addresstype':'region'}" << std::optional(AreaType::state) << noWarning;
        QTest::newRow("state") << "{'addresstype':'state'}" << std::optional(AreaType::state) << noWarning;
        QTest::newRow("county") << "{'addresstype':'county'}" << std::optional(AreaType::county) << noWarning;
        for (const char *township : { "municipality", "city", "town", "village" })
            QTest::newRow(township) << QStringLiteral("{'addresstype':'%1'}").arg(QLatin1String(township))
                                    << std::optional(AreaType::township) << noWarning;
        for (const char *district : { "city_district", "district", "borough", "suburb", "subdivision" })
            QTest::newRow(district) << QStringLiteral("{'addresstype':'%1'}").arg(QLatin1String(district))
                                    << std::optional(AreaType::district) << noWarning;
        QTest::newRow("administrative rank 5") << "{'addresstype':'administrative','place_rank':5}"
                                               << std::optional(AreaType::state_district) << noWarning;
        QTest::newRow("administrative rank 11") << "{'addresstype':'administrative','place_rank':11}"
                                                << std::optional(AreaType::state_district) << noWarning;
        QTest::newRow("administrative rank 4") << "{'addresstype':'administrative','place_rank':4}" << none
                                               << "Unknown area type 'administrative'";
        QTest::newRow("administrative rank 12") << "{'addresstype':'administrative','place_rank':12}" << none
                                                << "Unknown area type 'administrative'";
        QTest::newRow("administrative without rank")
            << "{'addresstype':'administrative'}" << none << "Unknown area type 'administrative'";
        QTest::newRow("peak") << "{'addresstype':'peak'}" << none << "Unknown area type 'peak'";
        QTest::newRow("no type") << "{}" << none << "Unknown area type 'null'";
        QTest::newRow("case matters") << "{'addresstype':'County'}" << none << "Unknown area type 'County'";
    }
    // Checks the returned type and the logging at the same time. Rows with a warning need a
    // WARNING line naming the type. Rows without one need only the absence of any "Unknown area
    // type" text, so unrelated log lines do not fail them.
    void parseAreaType()
    {
        QFETCH(QString, place);
        QFETCH(std::optional<AreaType>, expected);
        QFETCH(QString, warning);
        LogCapture &log = m_log;
        log.mark();
        log.mark();
        QCOMPARE(OpenStreetMapParser::parseAreaType(object(place.toUtf8().constData())), expected);
        if (warning.isEmpty())
            QVERIFY(!log.text().contains(QLatin1String("Unknown area type")));
        else
            QVERIFY2(log.text().contains(QLatin1String("WARNING")) && log.text().contains(warning),
                qPrintable(log.text()));
    }

    // lat and lon must be JSON strings. A number, a missing key or null is a shape error
    // (ResponseTypeError). A string that is not a number, an empty string, or a latitude beyond 90
    // ("91") is a format error (FormatError).
    void parsePlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("outcome"); // ok, shape, format
        QTest::newRow("strings") << "{'lat':'48.1371079','lon':'11.5753822'}"
                                 << "ok";
        QTest::newRow("numbers instead of strings") << "{'lat':48.1,'lon':11.5}"
                                                    << "shape";
        QTest::newRow("lat missing") << "{'lon':'11.5'}"
                                     << "shape";
        QTest::newRow("lon null") << "{'lat':'48.1','lon':null}"
                                  << "shape";
        QTest::newRow("not a number") << "{'lat':'north','lon':'11.5'}"
                                      << "format";
        QTest::newRow("empty text") << "{'lat':'48.1','lon':''}"
                                    << "format";
        QTest::newRow("outside the globe") << "{'lat':'91','lon':'11.5'}"
                                           << "format";
    }
    void parsePlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, outcome);
        const QJsonObject json = object(place.toUtf8().constData());
        // The ok row compares exact doubles; parsing "48.1371079" gives the same double as the
        // literal 48.1371079, so no tolerance is needed.
        if (outcome == QLatin1String("ok")) {
            const LatLng location = OpenStreetMapParser::parseLocation(json);
            QCOMPARE(location.latitude, 48.1371079);
            QCOMPARE(location.longitude, 11.5753822);
        } else if (outcome == QLatin1String("shape")) {
            QVERIFY_THROWS_EXCEPTION(ResponseTypeError, OpenStreetMapParser::parseLocation(json));
        } else {
            QVERIFY_THROWS_EXCEPTION(FormatError, OpenStreetMapParser::parseLocation(json));
        }
    }

    // Only the type under "geojson" decides: Polygon and MultiPolygon yield an outline even with
    // empty coordinates. A point, a line, a missing key or a geojson that is a string yields none.
    void parseCoordinates_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("outline");
        QTest::newRow("polygon") << "{'geojson':{'type':'Polygon','coordinates':[]}}" << true;
        QTest::newRow("multipolygon") << "{'geojson':{'type':'MultiPolygon','coordinates':[]}}" << true;
        QTest::newRow("point") << "{'geojson':{'type':'Point','coordinates':[11,48]}}" << false;
        QTest::newRow("line") << "{'geojson':{'type':'LineString','coordinates':[]}}" << false;
        QTest::newRow("missing") << "{}" << false;
        QTest::newRow("not an object") << "{'geojson':'Polygon'}" << false;
    }
    void parseCoordinates()
    {
        QFETCH(QString, place);
        QFETCH(bool, outline);
        QCOMPARE(
            OpenStreetMapParser::parseCoordniates(object(place.toUtf8().constData())).has_value(), outline);
    }

    // The request URL is the base followed by /search.php with q first and the fixed parameters
    // polygon_geojson=1, format=json and polygon_threshold=0.0002.
    void requestAddress()
    {
        LogCapture &log = m_log;
        log.mark();
        const ProbeRequest plain(QStringLiteral("Altstadt-Lehel"), QStringLiteral("https://geo.example"));
        QCOMPARE(plain.url(),
            QStringLiteral("https://geo.example/search.php?q=Altstadt-Lehel&polygon_geojson=1&format=json"
                           "&polygon_threshold=0.0002"));
        // A name cannot add query keys or a fragment.
        const ProbeRequest odd(QStringLiteral("A&format=xml #x/ü"), QStringLiteral("https://geo.example"));
        // The name is percent-encoded as UTF-8, so & = space # / and ü cannot end the q value or
        // start a new key. For example, ü becomes %C3%BC and & becomes %26.
        QCOMPARE(odd.url(),
            QStringLiteral(
                "https://geo.example/search.php?q=A%26format%3Dxml%20%23x%2F%C3%BC&polygon_geojson=1"
                "&format=json&polygon_threshold=0.0002"));
        QCOMPARE(odd.httpMethod(), HttpMethod::Get);
        // headers() runs createHeaders on each call. The request must send exactly one header, a
        // User-Agent beginning with the program name and the compile-time version macro.
        ProbeRequest headers(QStringLiteral("x"), QStringLiteral("https://geo.example"));
        const QString agent = headers.headers().value(QStringLiteral("User-Agent"));
        QVERIFY(agent.startsWith(QLatin1String("Vantra/" VANTRA_VERSION)));
        QCOMPARE(headers.headers().size(), 1);
    }

    // Without the environment variable, geocoderBaseUrl returns the compile-time
    // VANTRA_GEOCODER_URL define. With it, the variable wins and a trailing slash is dropped, so
    // request URLs get a single slash before search.php.
    void baseAddress()
    {
        LogCapture &log = m_log;
        log.mark();
        QCOMPARE(geocoderBaseUrl(), QStringLiteral(VANTRA_GEOCODER_URL));
        const auto saved = SafePlatform::environment();
        auto env = saved;
        env.insert(QStringLiteral("VANTRA_GEOCODER_URL"), QStringLiteral("https://127.0.0.1:8443/"));
        SafePlatform::overrideEnvironmentForTesting(env);
        // Both values are taken before the environment is restored and before any check. A failing
        // QCOMPARE returns from the test at once and would otherwise leave the override in place
        // for later tests.
        const QString base = geocoderBaseUrl();
        const QString url = GetAreaPositionRequest(QStringLiteral("x")).url();
        SafePlatform::overrideEnvironmentForTesting(saved);
        QCOMPARE(base, QStringLiteral("https://127.0.0.1:8443"));
        QVERIFY(url.startsWith(QLatin1String("https://127.0.0.1:8443/search.php?q=x&")));
    }

    // Only the first place of a list is used: the second entry {'lat':'1','lon':'2'} does not
    // change the expected 48.13/11.57. Any status other than 200 leaves everything empty, even
    // with a valid body (the 404 row). A list with only whitespace inside counts as empty.
    void requestAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // filled, nothing, shape, format
        const QByteArray place
            = "[{'lat':'48.13','lon':'11.57','addresstype':'city_district','place_rank':17,"
              "'geojson':{'type':'Polygon','coordinates':[[[11,48],[12,48],[12,49],[11,48]]]}},"
              "{'lat':'1','lon':'2'}]";
        QTest::newRow("place") << 200 << place << "filled";
        QTest::newRow("empty list") << 200 << QByteArray("[]") << "nothing";
        QTest::newRow("empty list with a blank") << 200 << QByteArray("[ ]") << "nothing";
        QTest::newRow("not found status") << 404 << place << "nothing";
        QTest::newRow("server error") << 500 << QByteArray("oops") << "nothing";
        QTest::newRow("object instead of list") << 200 << QByteArray("{'lat':'1','lon':'2'}") << "shape";
        QTest::newRow("list of texts") << 200 << QByteArray("['Schwabing']") << "shape";
        QTest::newRow("numeric coordinates") << 200 << QByteArray("[{'lat':1.5,'lon':2.5}]") << "shape";
        QTest::newRow("text that is no number") << 200 << QByteArray("[{'lat':'x','lon':'2'}]") << "format";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "format";
    }
    void requestAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        // These bodies are raw QByteArray data that do not pass through object(), so the quote
        // swap is done here before feeding.
        body.replace('\'', '"');
        LogCapture &log = m_log;
        log.mark();
        ProbeRequest request(QStringLiteral("Schwabing"), QStringLiteral("https://geo.example"));
        // Exceptions are expected from feed itself, so handleResponse parses synchronously.
        if (outcome == QLatin1String("shape")) {
            QVERIFY_THROWS_EXCEPTION(ResponseTypeError, request.feed(status, body));
        } else if (outcome == QLatin1String("format")) {
            QVERIFY_THROWS_EXCEPTION(FormatError, request.feed(status, body));
        } else {
            request.feed(status, body);
        }
        // On every non-filled outcome, thrown or not, all three results must stay unset, so a
        // failed parse stores nothing partial.
        const bool filled = outcome == QLatin1String("filled");
        QCOMPARE(request.location().has_value(), filled);
        QCOMPARE(request.geometry().has_value(), filled);
        QCOMPARE(request.areaType().has_value(), filled);
        if (filled) {
            QCOMPARE(*request.location(), (LatLng { 48.13, 11.57 }));
            QCOMPARE(*request.areaType(), AreaType::district);
            QCOMPARE(request.geometry()->value(QLatin1String("type")).toString(), QStringLiteral("Polygon"));
        }
    }

    // Search names with a prefix take their outline, centre and kind from the shipped documents.
    void outlineDocuments_data()
    {
        // The prefix before the colon picks the document: L country, B state, RP state_district, K
        // county, G township, VG township from the collective documents. Township and collective
        // documents are split by the first two digits of the key, as in G:09162000 → 09_...,
        // VG:033555401 → 03_.... "L:de" finding an entry shows that keys are matched after
        // upper-casing.
        QTest::addColumn<QString>("searchName");
        QTest::addColumn<AreaType>("type");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("geometryType");
        QTest::newRow("country, lower case") << "L:de" << AreaType::country << "laender_processed.json"
                                             << "MultiPolygon";
        QTest::newRow("neighbour country") << "L:AT" << AreaType::country << "laender_processed.json"
                                           << "Polygon";
        QTest::newRow("state") << "B:09" << AreaType::state << "bundeslaender_simplify20_processed.json"
                               << "Polygon";
        QTest::newRow("regional council")
            << "RP:091" << AreaType::state_district << "regierungsbezirke_processed.json"
            << "Polygon";
        QTest::newRow("county") << "K:09162" << AreaType::county << "landkreise_simplify20_processed.json"
                                << "Polygon";
        QTest::newRow("township") << "G:09162000" << AreaType::township
                                  << "09_gemeinden_simplify20_processed.json"
                                  << "Polygon";
        QTest::newRow("collective") << "VG:033555401" << AreaType::township
                                    << "03_georef-germany-verwaltungsgemeinschaft@public_processed.json"
                                    << "Polygon";
    }
    // Exactly one document read and no geocoder call show that prefixed names never reach the
    // geocoder.
    void outlineDocuments()
    {
        QFETCH(QString, searchName);
        QFETCH(AreaType, type);
        QFETCH(QString, asset);
        QFETCH(QString, geometryType);
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        auto area = makeArea(QStringLiteral("A"), searchName);
        p.pass({ area.get() });
        QCOMPARE(p.reads, QStringList { QStringLiteral("assets/geojson/") + asset });
        QCOMPARE(area->areaType(), std::optional(type));
        QVERIFY(area->location().has_value());
        QCOMPARE(area->geometry().value(QLatin1String("type")).toString(), geometryType);
        QVERIFY(p.geocoder->calls.isEmpty());
        // The centre is "center" with latitude and longitude swapped into place.
        const QByteArray json = *MapInfoProvider::resourceReader()(QStringLiteral("assets/geojson/") + asset);
        // The key is the text after the first colon, upper-cased, so "L:de" looks up "DE" and
        // "K:09162" looks up "09162".
        const QString key = searchName.mid(searchName.indexOf(QLatin1Char(':')) + 1).toUpper();
        const QJsonArray center = QJsonDocument::fromJson(json)
                                      .object()
                                      .value(key)
                                      .toObject()
                                      .value(QLatin1String("center"))
                                      .toArray();
        // The document stores center as [longitude, latitude], so index 1 must become the latitude
        // and index 0 the longitude.
        QCOMPARE(area->location()->latitude, center.at(1).toDouble());
        QCOMPARE(area->location()->longitude, center.at(0).toDouble());
    }

    // munich and garching share the 09 township document and hamburg uses the 02 one, so three
    // areas must cause only two reads, in first-use order.
    void oneReadPerDocument()
    {
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        auto munich = makeArea(QStringLiteral("M"), QStringLiteral("G:09162000"));
        auto garching = makeArea(QStringLiteral("G"), QStringLiteral("G:09184119"));
        auto hamburg = makeArea(QStringLiteral("H"), QStringLiteral("G:02000000"));
        log.mark();
        p.pass({ munich.get(), garching.get(), hamburg.get() });
        QCOMPARE(p.reads,
            (QStringList { QStringLiteral("assets/geojson/09_gemeinden_simplify20_processed.json"),
                QStringLiteral("assets/geojson/02_gemeinden_simplify20_processed.json") }));
        QVERIFY(munich->geometry() != garching->geometry());
        QVERIFY(!garching->geometry().isEmpty() && !hamburg->geometry().isEmpty());
        const QString text = log.text();
        // Both the start line and the finish line contain this text, hence 2. The entry count
        // logged between them must come after the start and before the finish.
        QCOMPARE(
            text.count(QLatin1String("loading township infos: 09")), 2); // "loading" and "finished loading"
        QVERIFY(text.contains(QLatin1String("INFO")));
        QVERIFY(text.contains(QLatin1String("2230 entries loaded")));
        QVERIFY(text.indexOf(QLatin1String("] loading township infos: 09"))
                < text.indexOf(QLatin1String("2230 entries loaded"))
            || text.indexOf(QLatin1String("loading township infos: 09"))
                < text.indexOf(QLatin1String("2230 entries loaded")));
        QVERIFY(text.indexOf(QLatin1String("2230 entries loaded"))
            < text.indexOf(QLatin1String("finished loading township infos: 09")));

        // A later pass reads nothing and keeps the very same outline objects.
        const QJsonObject before = munich->geometry();
        p.pass({ munich.get(), garching.get(), hamburg.get() });
        QCOMPARE(p.reads.size(), 2);
        QVERIFY(munich->geometry() == before);
    }

    // Areas filled from a document refer to its entry; the JSON object is
    // built when read and equals the one read from the file.
    void lazyOutline()
    {
        // The area keeps a reference (document pointer plus key) instead of a copied JSON object.
        // hasGeometry can answer from the reference alone.
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        auto munich = makeArea(QStringLiteral("M"), QStringLiteral("G:09162000"));
        p.pass({ munich.get() });
        QVERIFY(munich->geometrySource().source);
        QCOMPARE(munich->geometrySource().key, QStringLiteral("09162000"));
        QVERIFY(munich->hasGeometry());
        // The expected geometry is parsed independently of the provider, straight from the asset,
        // to compare with the object the reference builds on demand.
        const QByteArray json = *MapInfoProvider::resourceReader()(
            QStringLiteral("assets/geojson/09_gemeinden_simplify20_processed.json"));
        const QJsonObject eager = QJsonDocument::fromJson(json)
                                      .object()
                                      .value(QLatin1String("09162000"))
                                      .toObject()
                                      .value(QLatin1String("geometry"))
                                      .toObject();
        QVERIFY(!eager.isEmpty());
        QCOMPARE(munich->geometry(), eager);

        // The same outline again, as a reference or as an equal object: no change.
        QSignalSpy changed(munich.get(), &Area::changed);
        // Setting the same reference, and then an equal plain object in place of the reference,
        // must both count as no change, so changed fires only when the outline really differs.
        munich->setGeoInformation(
            munich->location(), munich->geometrySource(), munich->areaType(), munich->searchName());
        munich->setGeoInformation(munich->location(), eager, munich->areaType());
        QCOMPARE(changed.count(), 0);
        // An area holding an equal object keeps it when filled from the document.
        auto other = makeArea(QStringLiteral("O"), QStringLiteral("G:09162000"));
        other->setGeoInformation(munich->location(), eager, munich->areaType());
        QSignalSpy otherChanged(other.get(), &Area::changed);
        p.pass({ other.get() });
        QCOMPARE(otherChanged.count(), 0);
        QCOMPARE(other->geometry(), eager);
        // A reference to an entry without outline is no outline.
        other->setGeoInformation(std::nullopt,
            GeometryRef { munich->geometrySource().source, QStringLiteral("x") }, std::nullopt, QString());
        QVERIFY(!other->hasGeometry() && other->geometry().isEmpty());
        QCOMPARE(otherChanged.count(), 1);

        // Whether an outline is there follows every change of reference (asked before the outline is built).
        const auto source = munich->geometrySource().source;
        // Each step switches the reference of a fresh area whose geometry() is never asked for in
        // the loop. hasGeometry must follow the key at each switch and not a value cached from an
        // earlier one.
        const struct {
            QString key;
            bool has;
        } steps[] = { { QStringLiteral("x"), false }, { QStringLiteral("09162000"), true },
            { QStringLiteral("x"), false }, { QStringLiteral("09162000"), true } };
        auto third = makeArea(QStringLiteral("T"), QStringLiteral("G:09162000"));
        for (const auto &step : steps) {
            third->setGeoInformation(std::nullopt, GeometryRef { source, step.key }, std::nullopt, QString());
            QCOMPARE(third->hasGeometry(), step.has);
        }
        // An empty plain object removes the outline; switching back to the reference must rebuild
        // an object equal to the file's entry.
        third->setGeoInformation(std::nullopt, QJsonObject(), std::nullopt);
        QVERIFY(!third->hasGeometry());
        third->setGeoInformation(
            std::nullopt, GeometryRef { source, QStringLiteral("09162000") }, std::nullopt, QString());
        QVERIFY(third->hasGeometry());
        QCOMPARE(third->geometry(), eager);
    }

    // Expected log wording per kind of document. Only the per-file kind, the collectives here,
    // adds the two-digit prefix of its key ("091715101" → 09) to both lines.
    void loadLogLines_data()
    {
        QTest::addColumn<QString>("searchName");
        QTest::addColumn<QString>("loading");
        QTest::addColumn<QString>("finished");
        QTest::newRow("country") << "L:DE"
                                 << "loading country infos"
                                 << "finished loading country infos";
        QTest::newRow("state") << "B:09"
                               << "loading state infos"
                               << "finished loading state infos";
        QTest::newRow("council") << "RP:091"
                                 << "loading regional council infos"
                                 << "finished loading regional councils infos";
        QTest::newRow("county") << "K:09162"
                                << "loading county infos"
                                << "finished loading county infos";
        QTest::newRow("collective") << "VG:091715101"
                                    << "loading administrative collective infos: 09"
                                    << "finished loading administrative collective infos: 09";
    }
    void loadLogLines()
    {
        QFETCH(QString, searchName);
        QFETCH(QString, loading);
        QFETCH(QString, finished);
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        auto area = makeArea(QStringLiteral("A"), searchName);
        // Marking again after makeArea keeps any lines from area creation out of the count, so the
        // three lines all belong to the pass.
        log.mark();
        p.pass({ area.get() });
        const QStringList lines = log.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A pass that loads one document logs exactly three lines: an INFO start line, the entry
        // count, and the finish line.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(
            lines[0].startsWith(QLatin1String("INFO")) && lines[0].endsWith(loading), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QLatin1String(" entries loaded")), qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith(finished), qPrintable(lines[2]));
    }

    // One area's failure leaves that area as it was and the others filled.
    void fillFailures_data()
    {
        // The document column replaces only the county (landkreise) document. An empty value keeps
        // the real asset, and the text "unreadable" makes the reader return nothing. A centre
        // written as integers, with three numbers, or missing, is rejected as invalid.
        QTest::addColumn<QString>("searchName");
        QTest::addColumn<QByteArray>("document"); // replaces the asset; empty: unreadable
        QTest::addColumn<QString>("logged");
        QTest::newRow("key missing") << "K:99999" << QByteArray() << "No outline for key '99999'";
        QTest::newRow("county document unreadable")
            << "K:09162" << QByteArray("unreadable") << "Cannot read asset";
        QTest::newRow("county document not JSON")
            << "K:09162" << QByteArray("{\"09162\":") << "not valid JSON";
        QTest::newRow("county document a list") << "K:09162" << QByteArray("[]") << "not a JSON object";
        QTest::newRow("center of integers")
            << "K:09162"
            << QByteArray("{\"09162\":{\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[]},"
                          "\"center\":[11,48]}}")
            << "has no valid center";
        QTest::newRow("center of three numbers")
            << "K:09162" << QByteArray("{\"09162\":{\"geometry\":null,\"center\":[11.5,48.1,0.0]}}")
            << "has no valid center";
        QTest::newRow("center missing")
            << "K:09162" << QByteArray("{\"09162\":{\"geometry\":null}}") << "has no valid center";
    }
    void fillFailures()
    {
        QFETCH(QString, searchName);
        QFETCH(QByteArray, document);
        QFETCH(QString, logged);
        LogCapture &log = m_log;
        log.mark();
        // The replacement reader captures the document by value, so it stays valid for every read
        // of the test, including the second pass.
        Provider p([document](const QString &path) -> std::optional<QByteArray> {
            if (path.contains(QLatin1String("landkreise")) && !document.isEmpty())
                return document == "unreadable" ? std::nullopt : std::optional(document);
            return MapInfoProvider::resourceReader()(path);
        });
        auto broken = makeArea(QStringLiteral("X"), searchName);
        // Marker values on the failing area; after the pass they must still be there, proving a
        // failed area is left exactly as it was.
        broken->setGeoInformation(LatLng { 1, 2 }, squareOutline, AreaType::district);
        // The state area is filled from a different document, showing one area's failure does not
        // stop the others of the same pass.
        auto state = makeArea(QStringLiteral("B"), QStringLiteral("B:09"));
        log.mark();
        p.pass({ broken.get(), state.get() });
        QCOMPARE(broken->location(), std::optional(LatLng { 1, 2 }));
        QCOMPARE(broken->geometry(), squareOutline);
        QCOMPARE(broken->areaType(), std::optional(AreaType::district));
        QCOMPARE(state->areaType(), std::optional(AreaType::state));
        QVERIFY2(log.text().contains(QLatin1String("ERROR")) && log.text().contains(logged),
            qPrintable(log.text()));
        // A document that failed is read again by the next pass.
        const qsizetype reads = p.reads.size();
        p.pass({ broken.get() });
        // Documents that could not be read or parsed are not kept, so the next pass reads them
        // again. For example, "Cannot read asset" or "not a JSON object" expect one more read. A
        // missing key or a bad centre belongs to a document that parsed, which stays kept, so the
        // read count is unchanged.
        const bool documentFailed
            = logged.contains(QLatin1String("asset")) || logged.contains(QLatin1String("JSON"));
        QCOMPARE(p.reads.size(), documentFailed ? reads + 1 : reads);
    }

    // Areas of a document loaded already are filled in the pass itself; one
    // whose key the document lacks is logged and keeps what it had, the
    // others are filled all the same.
    void loadedDocumentFillsAtOnce()
    {
        // No mark here: the log checks below follow the mark placed just before the second pass.
        LogCapture &log = m_log;
        Provider p;
        auto munich = makeArea(QStringLiteral("M"), QStringLiteral("G:09162000"));
        // This first pass loads and keeps the 09 township document that the later areas also use.
        p.pass({ munich.get() });
        QVERIFY(munich->location());
        auto missing = makeArea(QStringLiteral("X"), QStringLiteral("G:09999999"));
        missing->setGeoInformation(LatLng { 1, 2 }, squareOutline, AreaType::district);
        auto garching = makeArea(QStringLiteral("G"), QStringLiteral("G:09184119"));
        log.mark();
        // Started, not run to its end: nothing of it waits.
        const QCoro::Task<void> pass = p.provider->fillGeoInformation({ missing.get(), garching.get() });
        QVERIFY(pass.isReady());
        QCOMPARE(garching->areaType(), std::optional(AreaType::township));
        QVERIFY(garching->location() && garching->hasGeometry());
        QCOMPARE(missing->location(), std::optional(LatLng { 1, 2 }));
        QCOMPARE(missing->geometry(), squareOutline);
        // The error names both the failing area's search name and the missing key, while garching
        // in the same pass is filled all the same.
        QVERIFY2(log.text().contains(QLatin1String("ERROR"))
                && log.text().contains(
                    QLatin1String("Filling the geographic information of 'G:09999999' failed"))
                && log.text().contains(QLatin1String("No outline for key '09999999'")),
            qPrintable(log.text()));
        // The document loaded by the first pass serves the second pass, so there is still only one
        // read.
        QCOMPARE(p.reads.size(), 1);
    }

    // Documents are read and parsed on a worker, so that the window keeps drawing meanwhile; the
    // pass still ends with every area filled. A provider closed while a document is read lets the
    // pass end without touching it.
    void documentsReadOffTheWindowThread()
    {
        QList<QThread *> threads;
        // The reader runs on whatever thread the provider uses for documents; recording the thread
        // lets the test show it is never the test's own.
        Provider p([&threads](const QString &path) {
            threads << QThread::currentThread(); // the window's thread waits meanwhile
            return MapInfoProvider::resourceReader()(path);
        });
        auto munich = makeArea(QStringLiteral("M"), QStringLiteral("G:09162000"));
        auto hamburg = makeArea(QStringLiteral("H"), QStringLiteral("G:02000000"));
        auto county = makeArea(QStringLiteral("C"), QStringLiteral("K:09162"));
        p.pass({ munich.get(), hamburg.get(), county.get() });
        // Three areas need three different documents (09 townships, 02 townships, counties), so
        // three reads, none of them on the calling thread.
        QCOMPARE(threads.size(), 3);
        QVERIFY(!threads.contains(QThread::currentThread()));
        QVERIFY(munich->location() && hamburg->location() && county->location());
        QCOMPARE(munich->areaType(), std::optional(AreaType::township));
        QCOMPARE(county->areaType(), std::optional(AreaType::county));

        // A provider without a geocoder suffices here because the area is served by a document.
        auto provider = std::make_unique<MapInfoProvider>(nullptr, MapInfoProvider::resourceReader());
        auto late = makeArea(QStringLiteral("L"), QStringLiteral("G:09184119"));
        const QCoro::Task<void> pass = provider->fillGeoInformation({ late.get() });
        // With a fresh provider the document must still be read on a worker, so the task cannot be
        // finished yet.
        QVERIFY(!pass.isReady());
        // Destroying the provider while its read is under way must still let the task finish.
        // QTRY_VERIFY runs the event loop until it does, and the area must stay unfilled.
        provider.reset();
        QTRY_VERIFY(pass.isReady());
        QVERIFY(!late->location());
    }

    void unreadableTownshipDocument_data()
    {
        // Prefix 99 has no township or collective document, and "./x" cannot name one either. Each
        // case ends with a warning, not an error, and the area unfilled.
        QTest::addColumn<QString>("searchName");
        QTest::addColumn<QString>("warning");
        QTest::newRow("township") << "G:99000000"
                                  << "Failed to load township geojson";
        QTest::newRow("collective") << "VG:990000000"
                                    << "Failed to load administrative collective geojson";
        QTest::newRow("township, path characters") << "G:./x"
                                                   << "Failed to load township geojson";
    }
    void unreadableTownshipDocument()
    {
        QFETCH(QString, searchName);
        QFETCH(QString, warning);
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        auto area = makeArea(QStringLiteral("A"), searchName);
        log.mark();
        p.pass({ area.get() });
        QVERIFY(!area->location() && area->geometry().isEmpty() && !area->areaType());
        QVERIFY2(log.text().contains(QLatin1String("WARNING")) && log.text().contains(warning),
            qPrintable(log.text()));
        QVERIFY(!log.text().contains(QLatin1String("ERROR")));
        // At most one read: a document that does not exist may be tried once, and a name like
        // "./x" may be refused without reading.
        QVERIFY(p.reads.size() <= 1);
        // A prefixed name with no document must not fall back to the geocoder.
        QVERIFY(p.geocoder->calls.isEmpty());
    }

    void geocoding()
    {
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        // Schwabing answers fully, and Gipfel answers with a location but no outline or type.
        // Names not in the table, like Atlantis, find nothing.
        GeocodingResult schwabing { LatLng { 48.16, 11.58 }, squareOutline, AreaType::district };
        p.geocoder->answers.insert(QStringLiteral("Schwabing"), schwabing);
        p.geocoder->answers.insert(
            QStringLiteral("Gipfel"), GeocodingResult { LatLng { 47.4, 10.9 }, {}, {} });
        auto found = makeArea(QStringLiteral("S"), QStringLiteral("Schwabing"));
        auto missing = makeArea(QStringLiteral("A"), QStringLiteral("Atlantis"));
        auto pointOnly = makeArea(QStringLiteral("P"), QStringLiteral("Gipfel"));
        // pointOnly starts with the marker outline and county type to show that parts missing from
        // a first answer do not overwrite what the area had.
        pointOnly->setGeoInformation(std::nullopt, squareOutline, AreaType::county);
        auto empty = makeArea(QStringLiteral("E"), QString());
        // The placeholder of an unreadable record: its name is no place.
        auto placeholder = std::make_unique<DummyArea>(QStringLiteral("D"), QString());
        auto errorName = makeArea(QStringLiteral("X"), QStringLiteral("error"));
        // A name of 201 characters is too long to be asked, as the expected call list shows. The
        // name "error" is not asked either.
        auto outsized = makeArea(QStringLiteral("O"), QString(201, QLatin1Char('n')));
        // A manual clock replaces the situation clock so that the retry delay for names that found
        // nothing can be stepped without waiting. The scope guard uninstalls it even when a check
        // returns early.
        ManualSituationClock clock;
        SituationClock::install(&clock);
        const auto restoreClock = qScopeGuard([] { SituationClock::install(nullptr); });
        // A prefixed county name mixed among free names goes to its document and does not appear
        // in the geocoder calls.
        auto county = makeArea(QStringLiteral("K"), QStringLiteral("K:09162"));
        const QList<Area *> areas { found.get(), missing.get(), county.get(), pointOnly.get(), empty.get(),
            placeholder.get(), errorName.get(), outsized.get() };
        p.pass(areas);
        // One after the other, in map order; empty, placeholder and outsized names are not asked.
        QCOMPARE(p.geocoder->calls,
            (QStringList {
                QStringLiteral("Schwabing"), QStringLiteral("Atlantis"), QStringLiteral("Gipfel") }));
        QCOMPARE(found->location(), schwabing.location);
        QCOMPARE(found->geometry(), squareOutline);
        QCOMPARE(found->areaType(), std::optional(AreaType::district));
        QVERIFY(!missing->location() && missing->geometry().isEmpty());
        QVERIFY(!empty->location() && !empty->areaType());
        // Only what was found is stored: the outline the area had stays.
        QCOMPARE(pointOnly->location(), std::optional(LatLng { 47.4, 10.9 }));
        QCOMPARE(pointOnly->geometry(), squareOutline);
        QCOMPARE(pointOnly->areaType(), std::optional(AreaType::county));

        // The next pass asks nothing: found names come from the caches, a name
        // that found nothing is asked again only an hour later.
        p.geocoder->calls.clear();
        // again has the name of a found area but was never filled, so its values come from the
        // result kept for "Schwabing".
        auto again = makeArea(QStringLiteral("S2"), QStringLiteral("Schwabing"));
        p.pass({ found.get(), missing.get(), again.get(), pointOnly.get(), placeholder.get() });
        QVERIFY(p.geocoder->calls.isEmpty());
        // A name that found nothing is not asked again after 59 minutes, but is asked again once a
        // full 60 minutes have passed.
        clock.advance(std::chrono::minutes(59));
        p.pass({ missing.get() });
        QVERIFY(p.geocoder->calls.isEmpty());
        clock.advance(std::chrono::minutes(1));
        p.pass({ missing.get() });
        QCOMPARE(p.geocoder->calls, QStringList { QStringLiteral("Atlantis") });
        // A failed request is no answer: the next pass asks again.
        p.geocoder->calls.clear();
        // The fourth field marks the result as failed. A failed result is not kept, so each of the
        // two passes asks again.
        p.geocoder->answers.insert(QStringLiteral("Lost"), GeocodingResult { {}, {}, {}, true });
        auto lost = makeArea(QStringLiteral("L"), QStringLiteral("Lost"));
        p.pass({ lost.get() });
        p.pass({ lost.get() });
        QCOMPARE(p.geocoder->calls, (QStringList { QStringLiteral("Lost"), QStringLiteral("Lost") }));
        QCOMPARE(again->location(), schwabing.location);
        QCOMPARE(again->geometry(), squareOutline);
        // From the caches, absent parts are set absent.
        QVERIFY(pointOnly->geometry().isEmpty());
        QVERIFY(!pointOnly->areaType());
    }

    // The public service's usage policy: one request per second, and an hour's
    // pause after three failed requests in a row.
    void politeGeocoder()
    {
        // Simulated time in milliseconds: the wait function only moves now forward, so the
        // one-second spacing is checked without real waiting.
        qint64 now = 1'000'000;
        QList<qint64> sentAt;
        auto fake = std::make_unique<FakeGeocoder>();
        FakeGeocoder *inner = fake.get();
        inner->duringLookup = [&] { sentAt << now; };
        inner->answers.insert(QStringLiteral("Bad"), GeocodingResult { {}, {}, {}, true });
        PoliteGeocodingApi api(
            std::move(fake), [&] { return now; },
            [&](qint64 ms) -> QCoro::Task<void> {
                now += ms;
                co_return;
            });
        // Each lookup runs to its end before the next starts, so the spacing below comes only from
        // the wrapper's waits.
        const auto lookup = [&](const QString &name) { return QCoro::waitFor(api.lookup(name)); };
        for (int i = 0; i < 4; ++i)
            lookup(QStringLiteral("N%1").arg(i));
        // The first request goes at once and each later one waits until 1000 ms after the previous
        // send.
        QCOMPARE(sentAt, (QList<qint64> { 1'000'000, 1'001'000, 1'002'000, 1'003'000 }));
        // After a quiet spell the next request goes at once.
        now += 5000;
        lookup(QStringLiteral("N4"));
        QCOMPARE(sentAt.last(), now);

        inner->calls.clear();
        // Sequence Bad, N5, Bad, Bad: the success resets the count, so only two failures are in a
        // row and all four are sent.
        lookup(QStringLiteral("Bad"));
        lookup(QStringLiteral("N5")); // a success in between starts the count again
        lookup(QStringLiteral("Bad"));
        lookup(QStringLiteral("Bad"));
        QCOMPARE(inner->calls.size(), 4);
        // The fifth call is the third failure in a row. It is still sent and fails, and it starts
        // the pause.
        QVERIFY(lookup(QStringLiteral("Bad")).failed);
        QCOMPARE(inner->calls.size(), 5);
        // Paused: no request, the lookup fails at once.
        QVERIFY(lookup(QStringLiteral("N6")).failed);
        QCOMPARE(inner->calls.size(), 5);
        // Moving simulated time forward by the pause length ends it: N6 is sent and succeeds.
        now += PoliteGeocodingApi::kPauseMs;
        QVERIFY(!lookup(QStringLiteral("N6")).failed);
        QCOMPARE(inner->calls.last(), QStringLiteral("N6"));
    }

    // A pass fills again what an earlier one would no longer set the same way:
    // a changed search name, an outline changed from elsewhere, a new area.
    void laterPassFillsWhatChanged()
    {
        // The first pass reads two documents (counties, 09 townships) and asks the geocoder once,
        // for Schwabing; the checks below compare against these counts.
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        GeocodingResult schwabing { LatLng { 48.16, 11.58 }, squareOutline, AreaType::district };
        p.geocoder->answers.insert(QStringLiteral("Schwabing"), schwabing);
        auto county = makeArea(QStringLiteral("K"), QStringLiteral("K:09162"));
        auto township = makeArea(QStringLiteral("G"), QStringLiteral("G:09162000"));
        auto free = makeArea(QStringLiteral("S"), QStringLiteral("Schwabing"));
        p.pass({ county.get(), township.get(), free.get() });
        const QJsonObject munichCounty = county->geometry();
        const QJsonObject munich = township->geometry();
        QVERIFY(!munichCounty.isEmpty() && !munich.isEmpty());
        QCOMPARE(free->geometry(), squareOutline);

        // Unchanged: the same objects, nothing read or asked.
        p.pass({ county.get(), township.get(), free.get() });
        QVERIFY(county->geometry() == munichCounty && township->geometry() == munich);
        QCOMPARE(p.reads.size(), 2);
        QCOMPARE(p.geocoder->calls.size(), 1);

        // Three kinds of change: a new search name within the same county document, a township
        // overwritten by hand with the marker values, and a free area cleared.
        county->setSearchName(QStringLiteral("K:09184"));
        township->setGeoInformation(LatLng { 1, 2 }, squareOutline, AreaType::district);
        free->setGeoInformation(std::nullopt, QJsonObject(), std::nullopt);
        // A new area from the already kept 09 document is filled without another read.
        auto added = makeArea(QStringLiteral("N"), QStringLiteral("G:09184119"));
        p.pass({ county.get(), township.get(), free.get(), added.get() });
        QVERIFY(!county->geometry().isEmpty() && county->geometry() != munichCounty);
        QCOMPARE(county->areaType(), std::optional(AreaType::county));
        // The township gets its document outline back in place of the marker, and its type goes
        // from district back to township.
        QVERIFY(township->geometry() == munich);
        QCOMPARE(township->areaType(), std::optional(AreaType::township));
        // The cleared free area is refilled from the kept geocoder result without a new call.
        QCOMPARE(free->geometry(), squareOutline);
        QCOMPARE(free->location(), schwabing.location);
        QCOMPARE(added->areaType(), std::optional(AreaType::township));
        QVERIFY(!added->geometry().isEmpty());
        // Still from the kept documents and results.
        QCOMPARE(p.reads.size(), 2);
        QCOMPARE(p.geocoder->calls.size(), 1);
    }

    void unexpectedAnswerEndsPass()
    {
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        // The lookup for "Broken" throws a shape error, standing in for a geocoder answer of
        // unexpected form.
        p.geocoder->shapeErrorFor = QStringLiteral("Broken");
        auto before = makeArea(QStringLiteral("B"), QStringLiteral("B:09"));
        auto broken = makeArea(QStringLiteral("X"), QStringLiteral("Broken"));
        auto after = makeArea(QStringLiteral("K"), QStringLiteral("K:09162"));
        auto afterFree = makeArea(QStringLiteral("S"), QStringLiteral("Schwabing"));
        // failureOf gives the exception the pass ended with. The error is not caught per area, so
        // the pass stops at "Broken": the state before it is filled, and the county after it is
        // not.
        const std::exception_ptr failure = failureOf(
            p.provider->fillGeoInformation({ before.get(), broken.get(), after.get(), afterFree.get() }));
        QVERIFY_THROWS_EXCEPTION(ResponseTypeError, std::rethrow_exception(failure));
        QVERIFY(before->areaType().has_value());
        QVERIFY(!after->areaType().has_value());
        // Free names after the failing one are never asked, so "Schwabing" is absent from the
        // calls.
        QCOMPARE(p.geocoder->calls, QStringList { QStringLiteral("Broken") });
    }

    void areaGoneDuringLookup()
    {
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        // Atlantis finds nothing, and during its lookup the hook destroys the second area while
        // the pass still holds its raw pointer in the list.
        auto first = makeArea(QStringLiteral("F"), QStringLiteral("Atlantis"));
        auto second = makeArea(QStringLiteral("S"), QStringLiteral("K:09162"));
        QPointer<Area> secondGuard(second.get());
        QList<Area *> areas { first.get(), second.get() };
        p.geocoder->duringLookup = [&second] { second.reset(); };
        p.pass(areas);
        // The QPointer confirms the area is gone. The pass must end normally and make no further
        // geocoder call.
        QVERIFY(!secondGuard);
        QCOMPARE(p.geocoder->calls, QStringList { QStringLiteral("Atlantis") });
    }

    void countryDocumentForTheMap()
    {
        LogCapture &log = m_log;
        log.mark();
        Provider p;
        // The country document is not loaded until getCountryMapInfos is called; before that the
        // accessor returns null.
        QVERIFY(!p.provider->countryMapInfos());
        const OutlineDocumentPtr countries = QCoro::waitFor(p.provider->getCountryMapInfos());
        QVERIFY(countries && countries->contains(QStringLiteral("DE")));
        QCOMPARE(countries->entry(QStringLiteral("DE")).geometry.value(QLatin1String("type")).toString(),
            QStringLiteral("MultiPolygon"));
        // After loading, the accessor returns the same shared document, and a second get reuses
        // it, so there is only one read.
        QCOMPARE(p.provider->countryMapInfos(), countries);
        QCoro::waitFor(p.provider->getCountryMapInfos());
        QCOMPARE(p.reads.size(), 1);
    }

    // The plain outline of an entry as the map reads it; -1 polygons: none
    // (the JSON object's readers decide).
    void plainOutlines_data()
    {
        // -1 polygons means no outline at all. Any invalid position, such as one number or a
        // number given as text, discards the whole outline. A Polygon without rings gives none,
        // while an empty MultiPolygon gives an outline with zero polygons. Empty holes are
        // dropped, and a third number (altitude) is ignored.
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<int>("polygons");
        QTest::addColumn<int>("outerPoints");
        QTest::addColumn<int>("holes");
        const QByteArray ring = "[[11,48],[12,48],[12,49],[11,48]]";
        QTest::newRow("polygon with a hole") << "{'type':'Polygon','coordinates':[" + ring
                + ",[[11.2,48.2],[11.4,48.2],[11.3,48.4],[11.2,48.2]]]}"
                                             << 1 << 4 << 1;
        QTest::newRow("empty hole left out")
            << "{'type':'Polygon','coordinates':[" + ring + ",[]]}" << 1 << 4 << 0;
        QTest::newRow("multipolygon")
            << "{'type':'MultiPolygon','coordinates':[[" + ring + "],[[[13,50],[14,50],[14,51],[13,50]]]]}"
            << 2 << 4 << 0;
        QTest::newRow("empty multipolygon")
            << QByteArray("{'type':'MultiPolygon','coordinates':[]}") << 0 << 0 << 0;
        QTest::newRow("position with altitude")
            << QByteArray("{'type':'Polygon','coordinates':[[[11,48,500],[12.5,48,1],[12,49,0]]]}") << 1 << 3
            << 0;
        QTest::newRow("position of one number")
            << QByteArray("{'type':'Polygon','coordinates':[[[11,48],[12],[12,49]]]}") << -1 << 0 << 0;
        QTest::newRow("number as text")
            << QByteArray("{'type':'Polygon','coordinates':[[[11,48],['12',48],[12,49]]]}") << -1 << 0 << 0;
        QTest::newRow("polygon without rings")
            << QByteArray("{'type':'Polygon','coordinates':[]}") << -1 << 0 << 0;
        QTest::newRow("point") << QByteArray("{'type':'Point','coordinates':[11,48]}") << -1 << 0 << 0;
        QTest::newRow("no geometry") << QByteArray("null") << -1 << 0 << 0;
    }

    void plainOutlines()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(int, polygons);
        QFETCH(int, outerPoints);
        QFETCH(int, holes);
        // Each geometry row is wrapped as entry "A" with a valid centre, so only the geometry
        // decides the outcome.
        QByteArray json = "{'A':{'geometry':" + geometry + ",'center':[11.5,48.5]}}";
        json.replace('\'', '"');
        const auto document = OutlineDocument::parse(json);
        const QString key = QStringLiteral("A");
        // Only for the object handed out for the key.
        QVERIFY(!document->outline(key, QJsonDocument::fromJson(geometry.replace('\'', '"')).object()));
        const OutlineDocument::Entry entry = document->entry(key);
        const OutlineDocument::OutlinePtr outline = document->outline(key, entry.geometry);
        // Asked again with the same object, outline() returns the same pointer: the parsed outline
        // is kept, not rebuilt.
        QCOMPARE(document->outline(key, entry.geometry), outline); // read once
        QVERIFY(!document->outline(QStringLiteral("B"), entry.geometry));
        // read() parses the entry anew, independent of the pointer held by outline(), and must
        // agree with it.
        const OutlineDocument::OutlinePtr fresh = document->read(key);
        if (polygons < 0) {
            QVERIFY(!outline && !fresh);
            return;
        }
        QVERIFY(outline && fresh);
        QCOMPARE(int(outline->polygons.size()), polygons);
        QCOMPARE(int(fresh->polygons.size()), polygons);
        if (polygons == 0)
            return;
        const auto &first = outline->polygons.front();
        QCOMPARE(int(first.outer.size()), outerPoints);
        QCOMPARE(int(first.holes.size()), holes);
        // Positions are longitude first.
        QCOMPARE(first.outer.front().latitude, 48.0);
        QCOMPARE(first.outer.front().longitude, 11.0);
        // A point from the cached outline equals the same point read fresh.
        QCOMPARE(first.outer[1], fresh->polygons.front().outer[1]);
    }

    // Assets are read decompressed, byte for byte as a QFile reads them;
    // what is no file reads as nothing.
    void assetReader_data()
    {
        // The missing row names a township document that does not exist, and the folder row names
        // a directory; both must give no bytes rather than an empty array.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("read");
        QTest::newRow("outline document") << "assets/geojson/09_gemeinden_simplify20_processed.json" << true;
        QTest::newRow("small outline document")
            << "assets/geojson/02_gemeinden_simplify20_processed.json" << true;
        QTest::newRow("missing") << "assets/geojson/99_gemeinden_simplify20_processed.json" << false;
        QTest::newRow("a folder") << "assets/geojson" << false;
    }
    void assetReader()
    {
        QFETCH(QString, path);
        QFETCH(bool, read);
        const std::optional<QByteArray> bytes = MapInfoProvider::resourceReader()(path);
        QCOMPARE(bytes.has_value(), read);
        if (!read)
            return;
        // The expected bytes come from the same path in the Qt resource system read with QFile, so
        // any transformation by the reader would show as a mismatch.
        QFile file(QStringLiteral(":/") + path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();
        QVERIFY(!expected.isEmpty());
        QVERIFY(*bytes == expected);
    }

    // The text of a document: every valid JSON object is read, whatever its
    // spacing, escapes, order or the brackets inside its strings, and
    // nothing else is accepted.
    void documentText_data()
    {
        // Columns of expected results: an empty error means the text must parse, keys are compared
        // sorted, and a null centre means reading A's centre must throw.
        QTest::addColumn<QByteArray>("text"); // ' stands for "
        QTest::addColumn<QString>("error"); // part of the message; empty: read
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QPointF>("centerOfA"); // longitude, latitude; null: none
        QTest::addColumn<QByteArray>("geometryOfA"); // ' stands for "
        const QByteArray polygon = "{'type':'Polygon','coordinates':[[[11,48],[12.5,48],[12,49,300]]]}";
        QTest::newRow("spaces everywhere") << QByteArray(
            " \n{ 'A' : { 'center' : [ 11.5 , 48.5 ] ,\r\n 'geometry' : " + polygon + " } ,\t'B' : { } } \n")
                                           << QString() << QStringList { "A", "B" } << QPointF(11.5, 48.5)
                                           << polygon;
        QTest::newRow("brackets and quotes inside strings") << QByteArray(
            "{'A':{'name':'}{][\\'x\\\\','center':[1.5,2.5],'geometry':{'type':'Point','label':'}'}},"
            "'}':{}}") << QString() << QStringList { "A", "}" }
                                                            << QPointF(1.5, 2.5)
                                                            << QByteArray("{'type':'Point','label':'}'}");
        QTest::newRow("escaped and non-ASCII keys")
            << QByteArray("{'\\u0041':{'center':[1.5,2.5]},'M\xc3\xbcnchen':{},'a\\'b':[]}") << QString()
            << QStringList { "A", "M\u00fcnchen", "a\"b" } << QPointF(1.5, 2.5) << QByteArray();
        QTest::newRow("empty") << QByteArray("{}") << QString() << QStringList() << QPointF() << QByteArray();
        QTest::newRow("entries of every kind")
            << QByteArray("{'A':[{'center':[1.5,2.5]}],'B':'x','C':null,'D':-12.5e3,'E':true,'F':[]}")
            << QString() << QStringList { "A", "B", "C", "D", "E", "F" } << QPointF() << QByteArray();
        // JSON with a repeated key keeps the last value, here the second centre and its polygon.
        QTest::newRow("a key given twice: the last counts")
            << QByteArray("{'A':{'center':[1.5,2.5]},'A':{'center':[3.5,4.5],'geometry':" + polygon + "}}")
            << QString() << QStringList { "A" } << QPointF(3.5, 4.5) << polygon;
        const QString invalid = QStringLiteral("not valid JSON");
        // Every malformed text must fail with the same "not valid JSON" message, whether the fault
        // is at the top level or deep in an outline.
        const auto bad = [&](const char *name, const char *text) {
            QTest::newRow(name) << QByteArray(text) << invalid << QStringList() << QPointF() << QByteArray();
        };
        bad("text after the object", "{'A':{}} x");
        bad("a second object", "{'A':{}}{}");
        bad("missing comma", "{'A':{} 'B':{}}");
        bad("comma at the end", "{'A':{},}");
        bad("not closed", "{'A':{'center':[1.5,2.5]}");
        bad("key not closed", "{'A");
        bad("key without value", "{'A':}");
        bad("key without colon", "{'A' {}}");
        bad("bad literal", "{'A':tru}");
        bad("bad number deep in an outline",
            "{'A':{'geometry':{'type':'Polygon','coordinates':[[[1,2],[3,]]]}}}");
        bad("brackets that do not match", "{'A':{'geometry':[}]}}");
        bad("tab inside a key", "{'A\tB':{}}");
        bad("bad escape inside a key", "{'A\\x':{}}");
        bad("nothing", "");
        bad("broken list", "[1,}");
        // Valid JSON that is not an object fails with a different message, "not a JSON object".
        QTest::newRow("a list") << QByteArray("[{'A':{}}]") << QStringLiteral("not a JSON object")
                                << QStringList() << QPointF() << QByteArray();
        QTest::newRow("a number") << QByteArray(" 12 ") << QStringLiteral("not a JSON object")
                                  << QStringList() << QPointF() << QByteArray();
    }
    void documentText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QStringList, keys);
        QFETCH(QPointF, centerOfA);
        QFETCH(QByteArray, geometryOfA);
        // Quotes are swapped in the text and in the expected geometry alike, since both are
        // written with single quotes.
        text.replace('\'', '"');
        geometryOfA.replace('\'', '"');
        // The parser reads a little past what it parses: entries far enough
        // from the end are parsed where they are, the others from a copy. In
        // memory that ends where the text ends, either way.
        for (const QByteArray &variant : { text, text + QByteArray(100, ' ') }) {
            // Each variant is copied into a heap buffer of exactly its size and wrapped without
            // copying by fromRawData, so there is no terminating zero and the memory ends at the
            // last byte. tight is declared before bytes and document and so outlives both; the
            // document may refer into these bytes.
            const std::unique_ptr<char[]> tight(new char[size_t(variant.size())]);
            std::copy(variant.cbegin(), variant.cend(), tight.get());
            const QByteArray bytes = QByteArray::fromRawData(tight.get(), variant.size());
            std::shared_ptr<OutlineDocument> document;
            try {
                document = OutlineDocument::parse(bytes);
            } catch (const GeoInformationError &failure) {
                // A failure is accepted only for rows that expect one and only when the message
                // contains the expected text; the variant is then skipped.
                QVERIFY2(
                    !error.isEmpty() && QString::fromUtf8(failure.what()).contains(error), failure.what());
                continue;
            }
            QVERIFY2(error.isEmpty(), "read what is no JSON object");
            QStringList read = document->keys();
            read.sort();
            QCOMPARE(read, keys);
            // Rows without an entry A stop after the key check, since there is no centre or
            // geometry to inspect.
            if (!document->contains(QStringLiteral("A")))
                continue;
            const QString a = QStringLiteral("A");
            if (centerOfA.isNull()) {
                QVERIFY_THROWS_EXCEPTION(GeoInformationError, document->center(a));
            } else {
                // QPointF holds longitude in x and latitude in y, so the expected LatLng takes y
                // first.
                QCOMPARE(document->center(a), (LatLng { centerOfA.y(), centerOfA.x() }));
            }
            const QJsonObject geometry = QJsonDocument::fromJson(geometryOfA).object();
            // hasGeometry must agree with whether the geometry object is non-empty, so rows
            // without a geometry expect false and an empty object.
            QCOMPARE(document->hasGeometry(a), !geometry.isEmpty());
            QCOMPARE(document->geometry(a), geometry);
            // The plain outline of a polygon, positions longitude first (the altitude left out).
            if (geometry.value(QLatin1String("type")) == QLatin1String("Polygon")) {
                const OutlineDocument::OutlinePtr outline = document->read(a);
                QVERIFY(outline && outline->polygons.size() == 1);
                // The third position [12,49,300] keeps only longitude 12 and latitude 49; the
                // altitude 300 is dropped.
                const std::vector<LatLng> expected { { 48, 11 }, { 48, 12.5 }, { 49, 12 } };
                QCOMPARE(outline->polygons.front().outer, expected);
            }
        }
    }

    // Outlines of a document are read and projected on a pool thread when
    // the first of them is asked for; until then they are pending.
    void preparedOutlines()
    {
        Provider p;
        QSignalSpy prepared(p.provider.get(), &MapInfoProvider::outlinesPrepared);
        auto munich = makeArea(QStringLiteral("M"), QStringLiteral("G:09162000"));
        auto county = makeArea(QStringLiteral("K"), QStringLiteral("K:09162"));
        auto free = makeArea(QStringLiteral("F"), QStringLiteral("Atlantis"));
        p.geocoder->answers.insert(QStringLiteral("Atlantis"),
            GeocodingResult { LatLng { 48.5, 11.5 }, squareOutline, AreaType::township });
        p.pass({ munich.get(), county.get(), free.get() });
        // Filling areas does not start preparation by itself; it begins only when outlineOf is
        // first called.
        QVERIFY(!p.provider->preparingOutlines());
        QVERIFY(p.provider->outlineOf(munich.get()).pending); // starts on the first question
        QVERIFY(p.provider->preparingOutlines());
        // One outlinesPrepared per document: asking about munich prepares only its township
        // document.
        QTRY_COMPARE(prepared.size(), 1); // the townships of Bavaria
        QVERIFY(!p.provider->preparingOutlines());

        const MapInfoProvider::AreaOutline outline = p.provider->outlineOf(munich.get());
        QVERIFY(!outline.pending && outline.outline);
        QCOMPARE(outline.shapes.size(), outline.outline->polygons.size());
        // The same points as the JSON object, latitude first, projected.
        QJsonArray ring = munich->geometry().value(QLatin1String("coordinates")).toArray().at(0).toArray();
        if (munich->geometry().value(QLatin1String("type")).toString() == QLatin1String("MultiPolygon"))
            ring = ring.at(0).toArray();
        const std::vector<LatLng> &outer = outline.outline->polygons.front().outer;
        QCOMPARE(qsizetype(outer.size()), ring.size());
        for (qsizetype i = 0; i < ring.size(); ++i) {
            // Positions in the JSON are [longitude, latitude]; the prepared outline must hold the
            // same numbers swapped into latitude and longitude.
            QCOMPARE(outer[size_t(i)].latitude, ring.at(i).toArray().at(1).toDouble());
            QCOMPARE(outer[size_t(i)].longitude, ring.at(i).toArray().at(0).toDouble());
        }
        // The shapes hold the projected outer ring and a non-empty triangulation, made by the
        // preparation on the pool thread.
        QCOMPARE(outerOf(*outline.shapes.front()), projectedOuter(outer));
        QVERIFY(!outline.shapes.front()->triangles().empty());
        // The county lies in another document, so asking about it starts a second preparation and
        // a second signal.
        QVERIFY(p.provider->outlineOf(county.get()).pending); // another document
        QTRY_COMPARE(prepared.size(), 2);
        QVERIFY(p.provider->outlineOf(county.get()).outline);
        // Preparing the county document leaves the township shapes already made untouched.
        QCOMPARE(p.provider->outlineOf(munich.get()).shapes, outline.shapes); // kept

        // Outlines from elsewhere are read from the JSON object.
        const MapInfoProvider::AreaOutline other = p.provider->outlineOf(free.get());
        QVERIFY(!other.pending && !other.outline);
        // Replacing munich's reference with a plain object means the prepared outline no longer
        // applies, and outlineOf must stop returning it.
        munich->setGeoInformation(munich->location(), squareOutline, AreaType::township);
        QVERIFY(!p.provider->outlineOf(munich.get()).outline);
    }

    // A large document is shared among pool threads, a run of keys each:
    // every key ends up prepared, at any number of threads.
    void preparedOutlinesOfEveryKey_data()
    {
        // Pool sizes of one, three, and more threads than there are runs. Each must still prepare
        // every key exactly once.
        QTest::addColumn<int>("threads");
        QTest::newRow("one") << 1;
        QTest::newRow("three (runs of unequal length)") << 3;
        QTest::newRow("more than the runs a document allows") << 16;
    }
    void preparedOutlinesOfEveryKey()
    {
        QFETCH(int, threads);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int before = pool->maxThreadCount();
        pool->setMaxThreadCount(threads);
        // The global pool's limit is restored by a scope guard even when a check returns early, so
        // later tests run with the usual thread count.
        const auto restore = qScopeGuard([pool, before] { pool->setMaxThreadCount(before); });
        const QStringList keys = OutlineDocument::parse(
            *MapInfoProvider::resourceReader()(
                QStringLiteral("assets/geojson/09_gemeinden_simplify20_processed.json")))
                                     ->keys();
        QVERIFY(keys.size() > 2000);
        std::vector<std::unique_ptr<Area>> areas;
        QList<Area *> pass;
        // One area per key of the 09 township document, so preparation must cover the whole
        // document.
        for (const QString &key : keys) {
            areas.push_back(makeArea(key, QStringLiteral("G:") + key));
            pass.append(areas.back().get());
        }
        Provider p;
        QSignalSpy prepared(p.provider.get(), &MapInfoProvider::outlinesPrepared);
        p.pass(pass);
        QVERIFY(p.provider->outlineOf(areas.front().get()).pending);
        QTRY_COMPARE(prepared.size(), 1);
        QVERIFY(!p.provider->preparingOutlines());
        for (const auto &area : areas) {
            const MapInfoProvider::AreaOutline outline = p.provider->outlineOf(area.get());
            // Every area must have a finished outline with one shape per polygon and a non-empty
            // triangulation, whichever thread prepared its run.
            QVERIFY2(!outline.pending && outline.outline, qPrintable(area->canonicalName()));
            QCOMPARE(outline.shapes.size(), outline.outline->polygons.size());
            QVERIFY(!outline.shapes.empty() && !outline.shapes.front()->triangles().empty());
        }
        // Still one signal after all areas were asked, so the whole document is announced once
        // however many threads shared the work.
        QCOMPARE(prepared.size(), 1);
    }
};

// Creates a QCoreApplication without GUI, which gives the event loop needed by QTRY checks, signal
// spies and queued work from pool threads.
QTEST_GUILESS_MAIN(TestGeoInformation)
#include "tst_geo_information.moc"
