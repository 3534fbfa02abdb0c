// The parsers of the three situation documents and of notification payloads.
#include "situation_test_support.h"
#include "src/notifications/notification_service.h"
#include "src/requests/simple_requests.h"

#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Splices raw element text into an areas document without checking it, so tests can plant
// malformed records. home defaults to JSON null.
QByteArray areas(const QByteArray &elements, const QByteArray &home = "null")
{
    return "{\"home\":" + home + ",\"areas\":[" + elements + "]}";
}

QStringList keysOf(const AreaMap &map)
{
    return map.keys();
}

// Bytes that are not a JSON object reach FactorParser as an empty object.
std::unique_ptr<Factor> parseFactor(const QByteArray &json)
{
    return FactorParser::parse(QJsonDocument::fromJson(json).object());
}

// A JSON string of `characters` repetitions of unit. With a two-byte unit, text(3, …) is 6 bytes
// between the quotes, which is how limits are shown to count characters, not bytes.
QByteArray text(int characters, const char *unit = "x")
{
    return '"' + QByteArray(unit).repeated(characters) + '"';
}

// Minimal areas named X:0 … X:count−1; chop drops the trailing comma.
QByteArray manyAreas(size_t count)
{
    QByteArray elements;
    for (size_t i = 0; i < count; ++i)
        elements += "{\"canonicalName\":\"X:" + QByteArray::number(qulonglong(i)) + "\"},";
    elements.chop(1);
    return areas(elements);
}

// Names n0 … n(count−1) as a JSON array, used for the limit and limit + 1 list rows.
QByteArray nameList(int count)
{
    QByteArray list = "[";
    for (int i = 0; i < count; ++i)
        list += "\"n" + QByteArray::number(i) + "\",";
    list.chop(1);
    return list + "]";
}

// Without grandchildren each entry is a "state" leaf; with them each entry is a "factorGroup"
// holding the same grandchildren.
QJsonArray factorList(int count, const QString &prefix, const QJsonArray &grandchildren = {})
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(factorJson(prefix + QString::number(i),
            grandchildren.isEmpty() ? QStringLiteral("state") : QStringLiteral("factorGroup"), 0.3,
            grandchildren));
    return list;
}

// Wrapping the record in an array lets scalars such as 3 go through QJsonDocument::fromJson, which
// only takes an object or an array at the top level.
FactorSignalDataPtr parseSignal(FactorClass factorClass, const QByteArray &json)
{
    return FactorSignalDataParser::parse(
        factorClass, QJsonDocument::fromJson("[" + json + "]").array().at(0));
}

} // namespace

class TestSituationParsers : public QObject {
    Q_OBJECT

private:
    // One capture serves every test; each test calls mark() first, so text() holds only the lines
    // its own parse wrote.
    std::unique_ptr<LogCapture> m_log;

private slots:
    // Made before any test, so all logging goes to the private folder from the start.
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    // With only a canonical name, the display name falls back to it. The search name is empty, the
    // thresholds are 0 and 1, every optional field is absent, and the area is still a real area,
    // not a placeholder.
    void area_defaults()
    {
        const ParsedAreas parsed = AreasParser::parse(areas(j("{'canonicalName':'K:1'}")));
        const AreaMap map = parsed.toAreaMap();
        QCOMPARE(map.size(), 1);
        const Area *area = map.at(0);
        QCOMPARE(area->canonicalName(), QStringLiteral("K:1"));
        QCOMPARE(area->displayName(), QStringLiteral("K:1"));
        QCOMPARE(area->searchName(), QString());
        QCOMPARE(area->threshold(), (SituationThreshold { 0, 1 }));
        QVERIFY(!area->statusValue());
        QVERIFY(!area->statusLastValue());
        QVERIFY(!area->evaluationTimestamp().isValid());
        QVERIFY(!area->statusInfo());
        QVERIFY(!area->statusLastColor());
        QVERIFY(!area->factor());
        QVERIFY(!area->isHome());
        QVERIFY(!area->isFavorite());
        QVERIFY(area->neighbors().isEmpty() && area->children().isEmpty());
        QVERIFY(!area->isPlaceholder());
    }

    void area_fields()
    {
        const QByteArray json = areas(
            j("{'canonicalName':'K:09162','location':{'displayName':'München','searchName':'K:09162'},"
              "'statusThresholdYellow':0.4,'statusThresholdRed':1,'children':['G:1','G:2'],'neighbors':['K:2'"
              "],"
              "'statusValue':1,'evaluationTimestamp':'2027-01-15T08:30:00.250Z','statusInfo':'error."
              "evaluationFailed',"
              "'statusLastColorChangeTimestamp':'2027-01-15T09:30:00+01:00','statusLastColor':'green',"
              "'statusLastValueChangeTimestamp':null,'statusLastValue':0,'factor':'K:09162.root'},"
              "{'canonicalName':'K:2','location':null}"),
            "\"K:09162\"");
        const AreaMap map = AreasParser::parse(json).toAreaMap();
        QCOMPARE(keysOf(map), QStringList({ "K:09162", "K:2" }));
        const Area *area = map.at(0);
        QCOMPARE(area->displayName(), QStringLiteral("München"));
        QCOMPARE(area->searchName(), QStringLiteral("K:09162"));
        QCOMPARE(area->threshold(), (SituationThreshold { 0.4, 1.0 }));
        QCOMPARE(area->statusValue(), 1.0);
        QCOMPARE(area->statusLastValue(), 0.0);
        QCOMPARE(area->evaluationTimestamp(), QDateTime(QDate(2027, 1, 15), QTime(8, 30, 0, 250), Qt::UTC));
        QCOMPARE(
            area->statusLastColorChangeTimestamp(), QDateTime(QDate(2027, 1, 15), QTime(8, 30), Qt::UTC));
        QVERIFY(!area->statusLastValueChangeTimestamp().isValid());
        QCOMPARE(area->statusInfo(), std::optional<QString>(QStringLiteral("error.evaluationFailed")));
        QCOMPARE(area->statusLastColor(), std::optional<QString>(QStringLiteral("green")));
        QCOMPARE(area->factor(), std::optional<QString>(QStringLiteral("K:09162.root")));
        QCOMPARE(area->children(), QStringList({ "G:1", "G:2" }));
        QCOMPARE(area->neighbors(), QStringList({ "K:2" }));
        // home names one canonical name, and only that area is marked as home.
        QVERIFY(area->isHome());
        QVERIFY(!map.at(1)->isHome());
        QCOMPARE(map.at(1)->displayName(), QStringLiteral("K:2"));
    }

    // Values outside [0, 1] are dropped to "absent" without turning the record into a placeholder;
    // "1e0" in exponent form is read as 1.
    void status_value_range_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("1.2") << QByteArray("1.2") << QVariant();
        QTest::newRow("-0.1") << QByteArray("-0.1") << QVariant();
        QTest::newRow("0") << QByteArray("0") << QVariant(0.0);
        QTest::newRow("1") << QByteArray("1") << QVariant(1.0);
        QTest::newRow("0.5") << QByteArray("0.5") << QVariant(0.5);
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("1e0") << QByteArray("1e0") << QVariant(1.0);
    }
    void status_value_range()
    {
        QFETCH(QByteArray, value);
        QFETCH(QVariant, stored);
        const AreaMap map = AreasParser::parse(
            areas(j("{'canonicalName':'A','statusValue':") + value + j(",'statusLastValue':") + value + "}"))
                                .toAreaMap();
        const Area *area = map.at(0);
        QVERIFY(!area->isPlaceholder());
        // Read through the Qt property, an absent value shows as an invalid QVariant, so one
        // compare covers both cases.
        QCOMPARE(area->property("statusValue"), stored);
        // statusLastValue follows the same range rule as statusValue.
        QCOMPARE(bool(area->statusLastValue()), stored.isValid());
    }

    // The key column is the canonical name, a space and the record's position, counted from 1. The
    // bad element is second in the list, so it gets " 2", or "K:9 2". One wrongly typed field,
    // such as a threshold given as text "0.4", makes the whole record a placeholder.
    void placeholders_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("canonical name 42") << QByteArray(j("{'canonicalName':42}")) << " 2"
                                           << "ERROR-Area: vantra.error.area";
        QTest::newRow("no canonical name") << QByteArray(j("{'location':{'displayName':'X'}}")) << " 2"
                                           << "ERROR-Area: vantra.error.area";
        QTest::newRow("threshold as text") << QByteArray(
            j("{'canonicalName':'K:9','location':{'displayName':'Kreis'},'statusThresholdYellow':'0.4'}"))
                                           << "K:9 2"
                                           << "ERROR-Area: Kreis";
        QTest::newRow("display name of wrong type")
            << QByteArray(j("{'canonicalName':'K:9','location':{'displayName':7}}")) << "K:9 2"
            << "ERROR-Area: K:9";
        QTest::newRow("search name of wrong type")
            << QByteArray(j("{'canonicalName':'K:9','location':{'displayName':'Kreis','searchName':[]}}"))
            << "K:9 2"
            << "ERROR-Area: Kreis";
        QTest::newRow("location not an object")
            << QByteArray(j("{'canonicalName':'K:9','location':'here'}")) << "K:9 2"
            << "ERROR-Area: K:9";
        QTest::newRow("number among neighbours")
            << QByteArray(j("{'canonicalName':'K:9','neighbors':['K:1',2]}")) << "K:9 2"
            << "ERROR-Area: K:9";
        QTest::newRow("timestamp as number")
            << QByteArray(j("{'canonicalName':'K:9','evaluationTimestamp':5}")) << "K:9 2"
            << "ERROR-Area: K:9";
        QTest::newRow("not an object") << QByteArray("17") << " 2"
                                       << "ERROR-Area: vantra.error.area";
        QTest::newRow("factor as object") << QByteArray(j("{'canonicalName':'K:9','factor':{}}")) << "K:9 2"
                                          << "ERROR-Area: K:9";
    }
    void placeholders()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, key);
        QFETCH(QString, displayName);
        m_log->mark();
        // Good records on both sides check that one bad record doesn't disturb its neighbours or
        // their order.
        const AreaMap map
            = AreasParser::parse(areas(j("{'canonicalName':'A'},") + element + j(",{'canonicalName':'B'}")))
                  .toAreaMap();
        QCOMPARE(keysOf(map), QStringList({ "A", key, "B" }));
        const Area *dummy = map.at(1);
        QVERIFY(dummy->isPlaceholder());
        QCOMPARE(dummy->displayName(), displayName);
        // The placeholder's canonical name is the key up to its last space: "K:9 2" gives "K:9"
        // and " 2" gives an empty name.
        QCOMPARE(dummy->canonicalName(), key.left(key.lastIndexOf(QLatin1Char(' '))));
        QCOMPARE(dummy->statusInfo(), std::optional<QString>(QStringLiteral("error.parser")));
        QVERIFY(!map.at(0)->isPlaceholder() && !map.at(2)->isPlaceholder());
        // The offending record, re-encoded, in the error line.
        const QString minified = QString::fromUtf8(QByteArray(element).replace(" ", ""));
        QVERIFY2(m_log->text().contains(QStringLiteral("Failed to parse area:\r\n") + minified),
            qPrintable(m_log->text()));
    }

    // A timestamp that can't be read, whether a word or a day that doesn't exist, leaves that
    // field invalid and keeps the record. A WARNING line names the field and its raw text.
    void bad_timestamp_is_a_warning()
    {
        m_log->mark();
        const AreaMap map
            = AreasParser::parse(areas(j("{'canonicalName':'A','evaluationTimestamp':'yesterday','"
                                         "statusLastColorChangeTimestamp':'2027-02-30T00:00:00Z'}")))
                  .toAreaMap();
        QCOMPARE(map.size(), 1);
        QVERIFY(!map.at(0)->isPlaceholder());
        QVERIFY(!map.at(0)->evaluationTimestamp().isValid());
        QVERIFY(!map.at(0)->statusLastColorChangeTimestamp().isValid());
        const QString log = m_log->text();
        QVERIFY(log.contains(QStringLiteral("WARNING")));
        QVERIFY(log.contains(QStringLiteral("Failed to parse evaluationTime yesterday")));
        QVERIFY(log.contains(
            QStringLiteral("Failed to parse statusLastColorChangeTimestamp 2027-02-30T00:00:00Z")));
    }

    // An area merged from the entry it was made from has nothing to change; an entry that
    // differs in any one field changes the area to what a fresh record of it shows.
    void merge_sees_every_field_data()
    {
        // Each row changes one field of an otherwise equal entry. 0.2000001 against 0.2 shows that
        // values are compared exactly, with no tolerance. "home" is changed through the document's
        // home, not through the entry.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("displayName") << "location.displayName" << QJsonValue("Cham (Opf.)");
        QTest::newRow("searchName") << "location.searchName" << QJsonValue("G:09372");
        QTest::newRow("yellow") << "statusThresholdYellow" << QJsonValue(0.45);
        QTest::newRow("red") << "statusThresholdRed" << QJsonValue(0.75);
        QTest::newRow("statusValue") << "statusValue" << QJsonValue(0.2000001);
        QTest::newRow("statusValue gone") << "statusValue" << QJsonValue();
        QTest::newRow("statusLastValue") << "statusLastValue" << QJsonValue(0.3);
        QTest::newRow("evaluationTimestamp")
            << "evaluationTimestamp" << QJsonValue("2027-01-15T08:01:00.000Z");
        QTest::newRow("statusInfo") << "statusInfo" << QJsonValue("info.delayed");
        QTest::newRow("statusLastColor") << "statusLastColor" << QJsonValue("yellow");
        QTest::newRow("colour change time")
            << "statusLastColorChangeTimestamp" << QJsonValue("2027-01-15T07:00:00.000Z");
        QTest::newRow("value change time")
            << "statusLastValueChangeTimestamp" << QJsonValue("2027-01-15T07:30:00.000Z");
        QTest::newRow("factor") << "factor" << QJsonValue("K:1.other");
        QTest::newRow("a child more") << "children" << QJsonValue(QJsonArray { "G:1", "G:2" });
        QTest::newRow("a child renamed") << "children" << QJsonValue(QJsonArray { "G:3" });
        QTest::newRow("neighbours") << "neighbors" << QJsonValue(QJsonArray { "K:2" });
        QTest::newRow("home") << "home" << QJsonValue("K:1");
    }
    void merge_sees_every_field()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        // Flattens every merged field into one string. Values are printed with 17 significant
        // digits, so 0.2 and 0.2000001 differ, and absent values show as -1 or "-".
        auto describe = [](const Area &area) {
            const SituationFields &f = area.fields();
            return QStringList { area.canonicalName(), f.displayName, QString::number(f.threshold.yellow),
                QString::number(f.threshold.red), QString::number(f.statusValue.value_or(-1), 'g', 17),
                QString::number(f.statusLastValue.value_or(-1), 'g', 17),
                f.evaluationTimestamp.toString(Qt::ISODateWithMs), f.statusInfo.value_or("-"),
                f.statusLastColorChangeTimestamp.toString(Qt::ISODateWithMs), f.statusLastColor.value_or("-"),
                f.statusLastValueChangeTimestamp.toString(Qt::ISODateWithMs), area.searchName(),
                area.factor().value_or("-"), area.isHome() ? "home" : "-", area.neighbors().join(','),
                area.children().join(',') }
                .join('|');
        };
        QJsonObject base = areaJson("K:1", "Cham", 0.2, "K:1.root");
        base.insert("children", QJsonArray { "G:1" });
        QJsonObject changed = base;
        QJsonValue home;
        // Routes the change: home into the document, "location.x" into the nested object (mid(9)
        // strips "location."), everything else onto the entry itself.
        if (field == "home") {
            home = value;
        } else if (field.startsWith("location.")) {
            QJsonObject location = changed.value("location").toObject();
            location.insert(field.mid(9), value);
            changed.insert("location", location);
        } else {
            changed.insert(field, value);
        }
        const ParsedAreas before = AreasParser::parse(areasDocument(QJsonArray { base }));
        const ParsedAreas after = AreasParser::parse(areasDocument(QJsonArray { changed }, home));
        QCOMPARE(after.size(), size_t(1));
        // The timestamps passed in (1000, 2000, …) become lastUpdateMs, so each step can be told
        // apart.
        std::unique_ptr<Area> area = Area::fromEntry(before.at(0), 1000);
        // Merging the entry the area was made from changes nothing and returns false, but it still
        // stamps time 2000.
        QVERIFY(!area->updateFrom(before.at(0), 2000));
        QCOMPARE(area->lastUpdateMs(), 2000);
        QVERIFY(area->updateFrom(after.at(0), 3000));
        // After a merge the area must match a record built fresh from the changed entry, in every
        // field that describe lists.
        QCOMPARE(describe(*area), describe(*Area::fromEntry(after.at(0), 3000)));
        QVERIFY(!area->updateFrom(after.at(0), 4000));

        // Set by other means than a merge, the area is compared field by field again.
        area->setDisplayName("Set by hand");
        // The merge compares the entry against the area's current fields, so a hand-set name
        // counts as a difference and is overwritten.
        QVERIFY(area->updateFrom(after.at(0), 5000));
        QCOMPARE(area->displayName(), Area::fromEntry(after.at(0), 5000)->displayName());
    }

    // A second record with the same canonical name replaces the first in its place: the keys stay
    // A, B. Inside one record, the last occurrence of a repeated key wins, so 0.3.
    void duplicates_replace_in_place()
    {
        const AreaMap map
            = AreasParser::parse(areas(j("{'canonicalName':'A','statusValue':0.1},"
                                         "{'canonicalName':'B'},"
                                         "{'canonicalName':'A','statusValue':0.2,'statusValue':0.3}")))
                  .toAreaMap();
        QCOMPARE(keysOf(map), QStringList({ "A", "B" }));
        // The later element, and within it the last occurrence of a key.
        QCOMPARE(map.at(0)->statusValue(), 0.3);
    }

    // A missing or null "areas" gives no areas, silently. "areas" as an object, home as a number,
    // or a top-level array gives no areas and a log line. Key order and unknown extra keys don't
    // matter.
    void document_shapes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("logged");
        QTest::newRow("areas missing") << QByteArray(j("{'home':'A'}")) << 0 << false;
        QTest::newRow("areas null") << QByteArray(j("{'home':null,'areas':null}")) << 0 << false;
        QTest::newRow("areas an object") << QByteArray(j("{'areas':{}}")) << 0 << true;
        QTest::newRow("home a number")
            << QByteArray(j("{'home':1,'areas':[{'canonicalName':'A'}]}")) << 0 << true;
        QTest::newRow("document an array") << QByteArray(j("[{'canonicalName':'A'}]")) << 0 << true;
        QTest::newRow("home after areas")
            << QByteArray(j("{'areas':[{'canonicalName':'A'}],'home':'A','extra':[1,{'x':null}]}")) << 1
            << false;
    }
    void document_shapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(bool, logged);
        m_log->mark();
        const ParsedAreas parsed = AreasParser::parse(json);
        QCOMPARE(int(parsed.size()), count);
        QCOMPARE(m_log->text().contains(QStringLiteral("Failed to parse areas:\r\n")), logged);
        // Only the "home after areas" row keeps an area; it must still be marked as home.
        if (count == 1)
            QVERIFY(parsed.at(0).isHome);
    }

    // Shapes no real document has make the whole document unreadable, in one
    // short log line; shapes up to the limits are read as usual.
    void hostile_area_shapes_data()
    {
        // Each limit is tried exactly at and one past its value. Names of two-byte characters pass
        // at maxTextLength, so text length counts characters, not bytes. One bad area after a good
        // one still empties the whole result, unlike the per-record placeholders.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("rejected");
        const size_t most = DocumentLimits::maxAreas;
        const int longest = int(DocumentLimits::maxTextLength);
        const int listed = int(DocumentLimits::maxListLength);
        auto one = [](const QByteArray &fields) { return areas("{\"canonicalName\":\"A\"," + fields + "}"); };
        QTest::newRow("areas at the limit") << manyAreas(most) << false;
        QTest::newRow("one area more") << manyAreas(most + 1) << true;
        QTest::newRow("canonical name at the limit")
            << areas("{\"canonicalName\":" + text(longest) + "}") << false;
        QTest::newRow("canonical name one longer")
            << areas("{\"canonicalName\":" + text(longest + 1) + "}") << true;
        QTest::newRow("display name of two-byte characters at the limit")
            << one("\"location\":{\"displayName\":" + text(longest, "\xc3\xa4") + "}") << false;
        QTest::newRow("display name of two-byte characters one longer")
            << one("\"location\":{\"displayName\":" + text(longest + 1, "\xc3\xa4") + "}") << true;
        QTest::newRow("search name") << one("\"location\":{\"searchName\":" + text(longest + 1) + "}")
                                     << true;
        QTest::newRow("status info") << one("\"statusInfo\":" + text(longest + 1) + "") << true;
        QTest::newRow("root factor name") << one("\"factor\":" + text(longest + 1)) << true;
        QTest::newRow("home") << areas("{\"canonicalName\":\"A\"}", text(longest + 1)) << true;
        QTest::newRow("child name") << one("\"children\":[\"a\"," + text(longest + 1) + "]") << true;
        QTest::newRow("children at the limit") << one("\"children\":" + nameList(listed)) << false;
        QTest::newRow("one child more") << one("\"children\":" + nameList(listed + 1)) << true;
        QTest::newRow("one neighbour more") << one("\"neighbors\":" + nameList(listed + 1)) << true;
        QTest::newRow("after a good area")
            << areas("{\"canonicalName\":\"B\"},{\"canonicalName\":" + text(longest + 1) + "}") << true;
    }
    void hostile_area_shapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, rejected);
        m_log->mark();
        const ParsedAreas parsed = AreasParser::parse(json);
        const QString logged = m_log->text();
        // documentReadable() is false only for a rejected document; elsewhere it stays true even
        // when records became placeholders.
        QCOMPARE(parsed.documentReadable(), !rejected);
        if (rejected) {
            QCOMPARE(parsed.size(), size_t(0));
            // A rejection writes exactly one "Failed to parse" line, and the test caps its length
            // at 300 characters.
            QCOMPARE(logged.count(QStringLiteral("Failed to parse")), 1);
            QVERIFY2(logged.size() < 300, qPrintable(logged.left(300)));
        } else {
            QVERIFY(parsed.size() > 0);
            QVERIFY(!parsed.at(0).placeholder);
            QVERIFY(logged.isEmpty());
        }
    }

    // Besides the text and list limits, the whole factor tree has a size limit. 11 groups of
    // `listed` leaves give 1 + 11 + 11 × listed factors, with no single list over its limit.
    void hostile_factor_shapes_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("rejected");
        const int longest = int(DocumentLimits::maxTextLength);
        const int listed = int(DocumentLimits::maxListLength);
        auto root = [](const QJsonArray &children) {
            return factorJson(QStringLiteral("R"), QStringLiteral("factorGroup"), 0.3, children);
        };
        auto withField = [](QJsonObject factor, const char *key, const QString &value) {
            factor.insert(QLatin1String(key), value);
            return factor;
        };
        const QString tooLong(longest + 1, QLatin1Char('x'));
        QTest::newRow("children at the limit") << root(factorList(listed, QStringLiteral("R."))) << false;
        QTest::newRow("one child more") << root(factorList(listed + 1, QStringLiteral("R."))) << true;
        // 11 groups of 10,000 leaves: no list too long, but far too many factors.
        QTest::newRow("too many factors in all")
            << root(factorList(11, QStringLiteral("R."), factorList(listed, QStringLiteral("R.x.")))) << true;
        QTest::newRow("name") << withField(root({}), "canonicalName", tooLong) << true;
        // This row passes at `longest` surrogate pairs, which are 2 × longest UTF-16 units, so
        // factor text is counted in code points.
        QTest::newRow("display name of surrogate pairs at the limit") << withField(root({}), "displayName",
            QString::fromUtf8("\xf0\x9f\x8c\x8a").repeated(longest)) << false;
        QTest::newRow("display name of surrogate pairs one longer")
            << withField(root({}), "displayName", QString::fromUtf8("\xf0\x9f\x8c\x8a").repeated(longest + 1))
            << true;
        QTest::newRow("status info") << withField(root({}), "statusInfo", tooLong) << true;
        QTest::newRow("icon") << withField(root({}), "icon", tooLong) << true;
        // Not only the grandchild: the whole document.
        QTest::newRow("grandchild display name") << root(
            { factorJson(QStringLiteral("R.a"), QStringLiteral("factorGroup"), 0.3,
                { withField(factorJson(QStringLiteral("R.a.x"), QStringLiteral("state")), "displayName",
                    tooLong) }) }) << true;
    }
    void hostile_factor_shapes()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, rejected);
        m_log->mark();
        // A rejected tree comes back as a null pointer; one oversized grandchild rejects the whole
        // tree, root included.
        const std::unique_ptr<Factor> factor = FactorParser::parse(json);
        const QString logged = m_log->text();
        QCOMPARE(!factor, rejected);
        if (rejected) {
            QCOMPARE(logged.count(QStringLiteral("Failed to parse")), 1);
            QVERIFY2(logged.size() < 300, qPrintable(logged.left(300)));
        } else {
            QVERIFY(logged.isEmpty());
        }
    }

    void hostile_signal_shapes_data()
    {
        QTest::addColumn<QByteArray>("signalData");
        QTest::addColumn<bool>("rejected");
        const int longest = int(DocumentLimits::maxTextLength);
        QTest::newRow("title at the limit") << "\"displayTitle\":" + text(longest) << false;
        QTest::newRow("title one longer") << "\"displayTitle\":" + text(longest + 1) << true;
        QTest::newRow("location") << "\"displayLocation\":" + text(longest + 1) << true;
        QTest::newRow("category") << "\"categories\":[" + text(longest + 1) + "]" << true;
        // The fragment closes signalData early, puts displayData at record level, and opens a
        // dummy "x" object so that the closing braces of the wrapper still balance.
        QTest::newRow("display value")
            << "\"id\":\"2\"},\"displayData\":[{\"key\":\"k\",\"type\":\"t\",\"value\":" + text(longest + 1)
                + "}],\"x\":{\"y\":0"
            << true;
    }
    void hostile_signal_shapes()
    {
        QFETCH(QByteArray, signalData);
        QFETCH(bool, rejected);
        // One good record before the hostile one checks that a hostile record rejects the whole
        // list: parseList returns nullopt, not a shorter list.
        const QByteArray good = "{\"signalId\":\"a\",\"signalData\":{\"id\":\"1\"}}";
        const QByteArray hostile = "{\"signalId\":\"b\",\"signalData\":{\"id\":\"2\"," + signalData + "}}";
        m_log->mark();
        const auto list = FactorSignalDataParser::parseList(
            FactorClass::event, QJsonDocument::fromJson("[" + good + "," + hostile + "]").array());
        const QString logged = m_log->text();
        QCOMPARE(!list, rejected);
        if (rejected) {
            QCOMPARE(logged.count(QStringLiteral("Failed to parse")), 1);
            QVERIFY2(logged.size() < 300, qPrintable(logged.left(300)));
        } else {
            QCOMPARE(list->size(), 2);
            QVERIFY(logged.isEmpty());
        }
    }

    // Each body is not valid JSON at all. The parser throws FormatError here, while valid JSON of
    // the wrong shape just gives no areas.
    void not_json_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray(j("{'home':null,'areas':[{'canonicalName':'A'}"));
        QTest::newRow("invalid UTF-8") << QByteArray("{\"home\":\"\xff\",\"areas\":[]}");
        QTest::newRow("trailing garbage") << QByteArray(j("{'areas':[]} x"));
        QTest::newRow("bad literal deep inside") << QByteArray(j("{'areas':[],'x':[1,tru]}"));
    }
    void not_json()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(FormatError, AreasParser::parse(body));
    }

    void test_profile_document()
    {
        // The shape the dev stack serves: the unreadable record keeps its position in the key.
        QFile file(QStringLiteral(VANTRA_SITUATION_CORPUS) + QStringLiteral("/areas/areas_test.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ParsedAreas parsed = AreasParser::parse(file.readAll());
        const AreaMap map = parsed.toAreaMap();
        QCOMPARE(map.size(), 13);
        // Key "K:09999 7" at index 6: the placeholder keeps its 1-based position in the key and
        // its place in the map.
        QCOMPARE(map.keyAt(6), QStringLiteral("K:09999 7"));
        QVERIFY(map.at(6)->isPlaceholder());
        QCOMPARE(map.at(6)->displayName(), QStringLiteral("ERROR-Area: Fehlerkreis"));
        QVERIFY(map.value(QStringLiteral("K:09162"))->isHome());
        QVERIFY(!map.value(QStringLiteral("L:AT"))->statusValue());
    }

    // The buffers of a small document are kept for the next refresh; those of a large one (about
    // 14 bytes for each of its bytes) are not held all day for a parse a minute.
    void outsized_buffers_released()
    {
        // After a usual document the kept buffer is at least that document's size.
        QFile file(QStringLiteral(VANTRA_SITUATION_CORPUS) + QStringLiteral("/areas/areas_test.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray usual = file.readAll();
        (void)AreasParser::parse(usual);
        QVERIFY(AreasParser::keptBufferCapacity() >= size_t(usual.size()));
        // A 1 MiB string in a top-level array is valid JSON that yields no areas, yet its parse
        // would grow the buffers. Afterwards the kept capacity must drop below the document's
        // size, and the next usual parse grows it again.
        const QByteArray outsized = "[\"" + QByteArray(1024 * 1024, 'a') + "\"]";
        QCOMPARE(AreasParser::parse(outsized).toAreaMap().size(), 0);
        QVERIFY(AreasParser::keptBufferCapacity() < size_t(outsized.size()));
        (void)AreasParser::parse(usual);
        QVERIFY(AreasParser::keptBufferCapacity() >= size_t(usual.size()));
    }

    // Every valid row names the same instant. +02:00 is subtracted and −01:30 is added (07:00 +
    // 1:30 = 08:30). ".12" means 120 ms, and ".120999" is truncated to 120 ms. Lower-case t and z,
    // a blank separator and the basic format are all accepted. Without an offset the time is
    // local; a bare date is local midnight. Impossible days, hour 24, trailing text, an empty
    // fraction and an empty string give an invalid QDateTime.
    void iso_dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime utc(QDate(2027, 1, 15), QTime(8, 30, 5, 120), Qt::UTC);
        QTest::newRow("Z with ms") << "2027-01-15T08:30:05.120Z" << utc;
        QTest::newRow("lower z, micro") << "2027-01-15t08:30:05.120999z" << utc;
        QTest::newRow("offset") << "2027-01-15T10:30:05.12+02:00" << utc;
        QTest::newRow("offset without colon") << "2027-01-15T07:00:05.12-0130" << utc;
        QTest::newRow("basic format") << "20270115T083005.120Z" << utc;
        QTest::newRow("blank separator") << "2027-01-15 08:30:05.120Z" << utc;
        QTest::newRow("local") << "2027-01-15T08:30:05.120"
                               << QDateTime(QDate(2027, 1, 15), QTime(8, 30, 5, 120), Qt::LocalTime);
        QTest::newRow("date only") << "2027-01-15"
                                   << QDateTime(QDate(2027, 1, 15), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("leap day") << "2028-02-29T00:00:00Z"
                                  << QDateTime(QDate(2028, 2, 29), QTime(0, 0), Qt::UTC);
        QTest::newRow("no leap day") << "2027-02-29T00:00:00Z" << QDateTime();
        QTest::newRow("hour 24") << "2027-01-15T24:00:00Z" << QDateTime();
        QTest::newRow("word") << "now" << QDateTime();
        QTest::newRow("trailing text") << "2027-01-15T08:30:05Z!" << QDateTime();
        QTest::newRow("empty fraction") << "2027-01-15T08:30:05.Z" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void iso_dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = parseIsoDateTime(QStringView(text));
        // Validity must match. Valid results are compared as milliseconds since the epoch, so a
        // local result is checked as the same instant.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        const QByteArray utf8 = text.toUtf8();
        // The UTF-8 string_view overload must give exactly the same QDateTime as the QStringView
        // overload.
        QCOMPARE(parseIsoDateTime(std::string_view(utf8.constData(), size_t(utf8.size()))), parsed);
    }

    void factor_tree()
    {
        QFile file(
            QStringLiteral(VANTRA_SITUATION_CORPUS) + QStringLiteral("/factor/factor_K_09162.weather.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_log->mark();
        // A child of an unknown class is dropped with a log line that shows the record; its
        // siblings stay.
        auto weather = parseFactor(file.readAll());
        QVERIFY(weather);
        QCOMPARE(weather->factorClass(), FactorClass::factorGroup);
        QStringList names;
        for (const Factor *child : weather->factors())
            names << child->canonicalName();
        // The child of the unknown class "forecast" is left out, its siblings stay.
        QCOMPARE(
            names, QStringList({ "K:09162.weather.heat", "K:09162.weather.rain", "K:09162.weather.storm" }));
        QVERIFY(m_log->text().contains(QStringLiteral("Failed to parse factor:\r\n")));
        QVERIFY(m_log->text().contains(QStringLiteral("\"factorClass\":\"forecast\"")));
    }

    // An unknown class ("thing") on a grandchild drops only that grandchild. Its parent, sibling
    // and the root remain, unlike an oversized grandchild, which rejects the whole tree.
    void factor_grandchild_dropped()
    {
        const QJsonObject grandchildBad = factorJson(QStringLiteral("R.a.x"), QStringLiteral("thing"));
        const QJsonObject grandchildGood = factorJson(QStringLiteral("R.a.y"), QStringLiteral("state"));
        const QJsonObject child = factorJson(QStringLiteral("R.a"), QStringLiteral("factorGroup"), 0.3,
            QJsonArray { grandchildBad, grandchildGood });
        const QJsonObject root = factorJson(QStringLiteral("R"), QStringLiteral("factorGroup"), 0.3,
            QJsonArray { child, factorJson(QStringLiteral("R.b"), QStringLiteral("event")) });
        auto factor = FactorParser::parse(root);
        QVERIFY(factor);
        QCOMPARE(factor->factors().size(), 2);
        QCOMPARE(factor->factors().at(0)->factors().size(), 1);
        QCOMPARE(factor->factors().at(0)->factors().at(0)->canonicalName(), QStringLiteral("R.a.y"));
        QCOMPARE(factor->factors().at(0)->factors().at(0)->factorClass(), FactorClass::state);
    }

    // An icon given as text may be decimal or 0x hex. Text that is not an integer falls back to
    // 0xe26b, but an icon given as a JSON number rejects the factor. A missing or wrongly cased
    // class, a missing name, "factors" that are not an array, and a value given as text also
    // reject it.
    void factor_fields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<uint>("icon");
        QTest::addColumn<double>("red");
        QTest::newRow("defaults") << QByteArray(j("{'canonicalName':'F','factorClass':'event'}")) << true
                                  << 0xe26bu << 0.0;
        QTest::newRow("decimal icon")
            << QByteArray(j("{'canonicalName':'F','factorClass':'event','icon':'59505'}")) << true << 59505u
            << 0.0;
        QTest::newRow("hex icon") << QByteArray(
            j("{'canonicalName':'F','factorClass':'event','icon':'0xe2bd'}"))
                                  << true << 0xe2bdu << 0.0;
        QTest::newRow("icon not an integer")
            << QByteArray(j("{'canonicalName':'F','factorClass':'event','icon':'weather'}")) << true
            << 0xe26bu << 0.0;
        QTest::newRow("icon a number")
            << QByteArray(j("{'canonicalName':'F','factorClass':'event','icon':59505}")) << false << 0u
            << 0.0;
        QTest::newRow("red given") << QByteArray(
            j("{'canonicalName':'F','factorClass':'event','statusThresholdRed':0.8}"))
                                   << true << 0xe26bu << 0.8;
        QTest::newRow("class missing") << QByteArray(j("{'canonicalName':'F'}")) << false << 0u << 0.0;
        QTest::newRow("class in capitals")
            << QByteArray(j("{'canonicalName':'F','factorClass':'Event'}")) << false << 0u << 0.0;
        QTest::newRow("name missing") << QByteArray(j("{'factorClass':'event'}")) << false << 0u << 0.0;
        QTest::newRow("children not a list")
            << QByteArray(j("{'canonicalName':'F','factorClass':'factorGroup','factors':{}}")) << false << 0u
            << 0.0;
        QTest::newRow("value a text")
            << QByteArray(j("{'canonicalName':'F','factorClass':'event','statusValue':'0.5'}")) << false << 0u
            << 0.0;
    }
    void factor_fields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(uint, icon);
        QFETCH(double, red);
        m_log->mark();
        auto factor = parseFactor(json);
        QCOMPARE(bool(factor), read);
        QCOMPARE(m_log->text().contains(QStringLiteral("Failed to parse factor")), !read);
        if (!factor)
            return;
        QCOMPARE(factor->icon().codePoint, icon);
        // The font family is the same for every parsed factor, whatever the icon.
        QCOMPARE(factor->icon().fontFamily, QStringLiteral("MaterialIcons"));
        QCOMPARE(factor->threshold().red, red);
        QCOMPARE(factor->threshold().yellow, 0.0);
        QCOMPARE(factor->displayName(), QStringLiteral("F"));
        // Red threshold 0 by default: any present index of a factor is red.
        if (red == 0.0) {
            // With the red threshold at 0 by default, even 0.01 is Red.
            factor->setStatusValue(0.01);
            QCOMPARE(factor->getStatusLabel(), QStringLiteral("Red"));
        }
    }

    // Rows give the factor class as an int, cast back in the test. An integer literal 12 is read
    // as 12.0. impact must be integral: 2.5 is rejected and 3 accepted. signalData null is
    // accepted, a list is not. The log prefix is the class text followed by the raw record.
    void signal_records_data()
    {
        QTest::addColumn<int>("factorClass");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("logged");
        const int event = int(FactorClass::event);
        const int measurement = int(FactorClass::measurement);
        const int state = int(FactorClass::state);
        QTest::newRow("measurement 12 (integer literal)")
            << measurement << QByteArray(j("{'signalId':'s','signalData':{'id':'1','value':12,'unit':'mm'}}"))
            << true << "";
        QTest::newRow("measurement value as text")
            << measurement << QByteArray(j("{'signalId':'s','signalData':{'value':'12'}}")) << false
            << "Failed to parse FactorClass.measurement:\r\n";
        QTest::newRow("event location a number")
            << event << QByteArray(j("{'signalId':'s','signalData':{'locations':['Nord',3]}}")) << false
            << "Failed to parse FactorClass.event:\r\n";
        QTest::newRow("event impact fractional")
            << event << QByteArray(j("{'signalId':'s','signalData':{'impact':2.5}}")) << false
            << "Failed to parse FactorClass.event:\r\n";
        QTest::newRow("event impact integral")
            << event << QByteArray(j("{'signalId':'s','signalData':{'impact':3}}")) << true << "";
        QTest::newRow("bad creation time") << state << QByteArray(j("{'signalId':'s','creationTime':'soon'}"))
                                           << false << "Failed to parse FactorClass.state:\r\n";
        QTest::newRow("signal data null")
            << state << QByteArray(j("{'signalId':'s','signalData':null}")) << true << "";
        QTest::newRow("signal data a list") << state << QByteArray(j("{'signalId':'s','signalData':[]}"))
                                            << false << "Failed to parse FactorClass.state:\r\n";
        QTest::newRow("display data not a list")
            << state << QByteArray(j("{'signalId':'s','displayData':{}}")) << false
            << "Failed to parse FactorClass.state:\r\n";
        // A factor group has no signal kind: the parse gives nothing, yet logs no error line.
        QTest::newRow("group") << int(FactorClass::factorGroup) << QByteArray(j("{'signalId':'s'}")) << false
                               << "";
        QTest::newRow("not an object")
            << state << QByteArray("3") << false << "Failed to parse FactorClass.state:\r\n3";
    }
    void signal_records()
    {
        QFETCH(int, factorClass);
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(QString, logged);
        m_log->mark();
        const FactorSignalDataPtr signal = parseSignal(FactorClass(factorClass), json);
        QCOMPARE(bool(signal), read);
        const QString log = m_log->text();
        // An empty expected text means no ERROR line may appear at all.
        if (logged.isEmpty())
            QVERIFY2(!log.contains(QStringLiteral("ERROR")), qPrintable(log));
        else
            QVERIFY2(log.contains(logged), qPrintable(log));
        // Only measurement rows get here, and both read 12 from the integer literal.
        if (signal && signal->kind() == FactorClass::measurement)
            QCOMPARE(static_cast<const FactorSignalDataMeasurement &>(*signal).value, 12.0);
    }

    // Fields are checked against the same JSON read directly, so the test follows whatever the
    // corpus file holds.
    void signal_fields()
    {
        QFile file(QStringLiteral(VANTRA_SITUATION_CORPUS)
            + QStringLiteral("/signals/signals_K_09162.weather.storm.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        QVERIFY(!list.isEmpty());
        const auto signal = FactorSignalDataParser::parse(FactorClass::event, list.at(0));
        QVERIFY(signal);
        const auto &event = static_cast<const FactorSignalDataEvent &>(*signal);
        const QJsonObject source = list.at(0).toObject();
        const QJsonObject data = source.value(QStringLiteral("signalData")).toObject();
        QCOMPARE(event.signalId.value_or(QString()), source.value(QStringLiteral("signalId")).toString());
        QCOMPARE(
            event.displayTitle.value_or(QString()), data.value(QStringLiteral("displayTitle")).toString());
        QCOMPARE(event.startTime,
            parseIsoDateTime(QStringView(data.value(QStringLiteral("startTime")).toString())));
        QVERIFY(event.startTime.isValid());
        QCOMPARE(event.displayData.size(), source.value(QStringLiteral("displayData")).toArray().size());
    }

    // Of five items, three are kept. An item without "type" is dropped silently, the plain text
    // "text" is dropped with a log line, and a boolean item without a value is kept with an
    // undefined value.
    void display_items()
    {
        m_log->mark();
        const QList<DisplayData> list = generateDisplayData(QJsonDocument::fromJson(
            j("[{'key':'Level','type':'number','value':3},{'key':'No type','value':1},'text',"
              "{'key':'List','type':'list','value':['a','b']},{'key':'Gone','type':'boolean'}]"))
                                                                .array());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).key, QStringLiteral("Level"));
        QCOMPARE(list.at(0).value, QJsonValue(3));
        QCOMPARE(list.at(1).value, QJsonValue(QJsonArray { QStringLiteral("a"), QStringLiteral("b") }));
        QVERIFY(list.at(2).value.isUndefined());
        const QString log = m_log->text();
        // Without "type": silently left out; a text instead of an object: logged.
        QCOMPARE(log.count(QStringLiteral("Failed to parse displaydata:\r\n")), 1);
        QVERIFY(log.contains(QStringLiteral("Failed to parse displaydata:\r\n\"text\"")));
        // Null gives an empty list, while a number throws SignalFormatError; getStringList also
        // gives nothing for null and throws for a non-text entry.
        QVERIFY(generateDisplayData(QJsonValue(QJsonValue::Null)).isEmpty());
        QVERIFY_THROWS_EXCEPTION(SignalFormatError, generateDisplayData(QJsonValue(3)));
        QVERIFY(!getStringList(QJsonValue(QJsonValue::Null)));
        QVERIFY_THROWS_EXCEPTION(SignalFormatError, getStringList(QJsonArray { 1 }));
    }

    // A record needs a known type and an instance. Missing instance or unknown type gives no
    // record and no error. A missing title, an area given as a number, or text that is not JSON
    // throws NotificationPayloadError.
    void notification_payloads_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("link");
        QTest::newRow("no payload") << QVariant() << false << false << ""
                                    << "";
        QTest::newRow("three entries")
            << QVariant(j("{'type':'system','title':'t','message':'m'}")) << false << false << ""
            << "";
        QTest::newRow("evaluation change without area")
            << QVariant(j("{'type':'evaluation_change','title':'t','message':'m','instance':'i'}")) << true
            << false << ""
            << "";
        QTest::newRow("evaluation change with area") << QVariant(
            j("{'type':'evaluation_change','title':'t','message':'m','instance':'i','areaCN':'K:1'}"))
                                                     << true << false << "K:1"
                                                     << "";
        QTest::newRow("system with url")
            << QVariant(j("{'type':'system','title':'t','message':'m','instance':'i','url':'https://x'}"))
            << true << false << ""
            << "https://x";
        QTest::newRow("unknown type")
            << QVariant(j("{'type':'other','title':'t','message':'m','instance':'i'}")) << false << false
            << ""
            << "";
        QTest::newRow("title missing")
            << QVariant(j("{'type':'system','message':'m','instance':'i','url':null}")) << false << true << ""
            << "";
        QTest::newRow("area a number")
            << QVariant(j("{'type':'evaluation_change','title':'t','message':'m','instance':'i','areaCN':1}"))
            << false << true << ""
            << "";
        QTest::newRow("not JSON") << QVariant("{") << false << true << ""
                                  << "";
    }
    void notification_payloads()
    {
        QFETCH(QVariant, payload);
        QFETCH(bool, record);
        QFETCH(bool, throws);
        QFETCH(QString, area);
        QFETCH(QString, link);
        // An invalid QVariant stands for "no payload" and becomes nullopt.
        const std::optional<QString> text
            = payload.isValid() ? std::optional<QString>(payload.toString()) : std::nullopt;
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(
                NotificationPayloadError, VantraNotification::_fromLocalNotification(text));
            // The handler ends without a record and without raising.
            NotificationService::_onForegroundMessageReroute(text);
            return;
        }
        const auto notification = VantraNotification::_fromLocalNotification(text);
        QCOMPARE(bool(notification), record);
        if (!notification)
            return;
        QCOMPARE(notification->instance, QStringLiteral("i"));
        QCOMPARE(notification->area.value_or(QString()), area);
        QCOMPARE(notification->link.value_or(QString()), link);
    }

    void desktop_has_no_push()
    {
        // Push notifications are not supported here, so the affected area lookup gives nothing.
        // Type names are matched case-sensitively: "System" is unknown.
        QVERIFY(!platformSupportsPushNotifications());
        const auto affected
            = QCoro::waitFor(NotificationService::getInstance()->getNotificationAffectedAreaCN());
        QVERIFY(!affected);
        QVERIFY(VantraNotificationTypes::getByString(u"system") == VantraNotificationType::SYSTEM);
        QVERIFY(VantraNotificationTypes::getByString(u"evaluation_change")
            == VantraNotificationType::EVALUATION_CHANGE);
        QVERIFY(!VantraNotificationTypes::getByString(u"System"));
    }
};

// A QCoreApplication without GUI, for the parsers and the notification service.
QTEST_GUILESS_MAIN(TestSituationParsers)
#include "tst_situation_parsers.moc"
