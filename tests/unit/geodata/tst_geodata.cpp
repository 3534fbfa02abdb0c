// Checks the committed outline documents (assets/geojson/) and the dev stack's area
// table (devstack/data/areas_de.tsv) against each other: every area the dev stack
// serves must find its outline, and every outline must be drawable and labelable.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Axis-aligned longitude/latitude bounds. A default box starts at plus and minus infinity, so the
// first add() sets all four edges, and a box that never saw a point contains no point at all.
struct Box {
    double minLon = std::numeric_limits<double>::infinity();
    double minLat = std::numeric_limits<double>::infinity();
    double maxLon = -std::numeric_limits<double>::infinity();
    double maxLat = -std::numeric_limits<double>::infinity();

    void add(double lon, double lat)
    {
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
    }
    // Edges count as inside. For an empty box every comparison against the infinities fails, so
    // the result is false.
    bool contains(double lon, double lat) const
    {
        return lon >= minLon && lon <= maxLon && lat >= minLat && lat <= maxLat;
    }
    // Because both boxes are axis-aligned, having the lower-left and upper-right corners of other
    // inside means all of other is inside. An empty other fails, because its minLon of +inf is not
    // <= maxLon.
    bool contains(const Box &other) const
    {
        return contains(other.minLon, other.minLat) && contains(other.maxLon, other.maxLat);
    }
};

// Germany with a margin, and the neighbour countries' European parts.
constexpr Box germanyBox { 5.8, 47.2, 15.1, 55.1 };
// Aggregate order is minLon, minLat, maxLon, maxLat. This box spans longitudes -5.5 to 24.5 and
// latitudes 41 to 58.
constexpr Box neighbourhoodBox { -5.5, 41.0, 24.5, 58.0 };

// One data line of the area table, with fields in header order. lat and lon stay text so areaTable
// can check their written form, and neighbors holds the comma-separated canonical names.
struct AreaRow {
    QString cn;
    QString type;
    QString name;
    QString bez;
    QString parent;
    QStringList neighbors;
    QString lat;
    QString lon;
};

// The polygons of a Polygon or MultiPolygon, each a list of rings.
QList<QJsonArray> polygonsOf(const QJsonObject &geometry)
{
    // A Polygon's coordinates are already one polygon, that is, a list of rings. A MultiPolygon's
    // coordinates are a list of such polygons. Any other type gives an empty list, which
    // geometryFault reports as a fault, and for which contains() returns false.
    const QString type = geometry.value("type").toString();
    const QJsonArray coordinates = geometry.value("coordinates").toArray();
    QList<QJsonArray> result;
    if (type == QLatin1String("Polygon")) {
        result.append(coordinates);
    } else if (type == QLatin1String("MultiPolygon")) {
        for (const QJsonValue &polygon : coordinates)
            result.append(polygon.toArray());
    }
    return result;
}

bool isFiveDecimals(double v)
{
    // Scales by 1e5 and allows 1e-4 of slack from the nearest integer, to absorb binary rounding.
    // For example, 10.000001 * 1e5 is about 1000000.1, which is 0.1 off, so it fails.
    return std::abs(v * 1e5 - std::round(v * 1e5)) < 1e-4;
}

// Empty when the ring is a closed ring of at least four [lon, lat] positions, else the fault.
QString ringFault(const QJsonArray &ring)
{
    // Four is the smallest closed ring: three corners plus the first one repeated. The fixture
    // "too few positions" has three positions and is caught here.
    if (ring.size() < 4)
        return QStringLiteral("ring of %1 positions").arg(ring.size());
    for (const QJsonValue &position : ring) {
        const QJsonArray p = position.toArray();
        // A position that is not an array becomes an empty array and fails the size check.
        // Positions with a third value, such as altitude, are rejected as well.
        if (p.size() != 2 || !p.at(0).isDouble() || !p.at(1).isDouble())
            return QStringLiteral("position is not two numbers");
        if (!isFiveDecimals(p.at(0).toDouble()) || !isFiveDecimals(p.at(1).toDouble()))
            return QStringLiteral("position with more than 5 decimals");
    }
    // Closure needs the first and last positions to be exactly equal JSON values. Nearly equal
    // numbers count as open.
    if (ring.first().toArray() != ring.last().toArray())
        return QStringLiteral("ring not closed");
    return {};
}

// Empty when the geometry is a Polygon or MultiPolygon of closed rings.
QString geometryFault(const QJsonObject &geometry)
{
    // Returns the first fault it finds, checking the type first, then each polygon for at least
    // one ring, then each ring.
    const QList<QJsonArray> polygons = polygonsOf(geometry);
    if (polygons.isEmpty())
        return QStringLiteral("geometry type '%1' without polygons").arg(geometry.value("type").toString());
    for (const QJsonArray &polygon : polygons) {
        if (polygon.isEmpty())
            return QStringLiteral("polygon without rings");
        for (const QJsonValue &ring : polygon) {
            const QString fault = ringFault(ring.toArray());
            if (!fault.isEmpty())
                return fault;
        }
    }
    return {};
}

// Reads positions without checking them. Its callers run on the same documents that ringsClosed
// validates.
Box boxOf(const QJsonObject &geometry)
{
    Box box;
    for (const QJsonArray &polygon : polygonsOf(geometry)) {
        for (const QJsonValue &ring : polygon) {
            for (const QJsonValue &position : ring.toArray()) {
                const QJsonArray p = position.toArray();
                box.add(p.at(0).toDouble(), p.at(1).toDouble());
            }
        }
    }
    return box;
}

// Even-odd rule per polygon (so holes count as outside), inside any part.
bool contains(const QJsonObject &geometry, double lon, double lat)
{
    // Ray casting toward increasing longitude. Each edge that straddles lat and crosses the ray
    // east of lon flips inside, and all rings of one polygon flip the same flag. For the fixture
    // square with a hole, (10.25, 51) crosses at 10.5, 11.5 and 12, three flips, so it is inside.
    // (11, 51) crosses at 11.5 and 12, two flips, so it is outside.
    for (const QJsonArray &polygon : polygonsOf(geometry)) {
        bool inside = false;
        for (const QJsonValue &ringValue : polygon) {
            const QJsonArray ring = ringValue.toArray();
            // Only edges from i to i+1 are walked. The closing edge comes from the repeated first
            // position, so an open ring loses that edge.
            for (qsizetype i = 0; i + 1 < ring.size(); ++i) {
                const QJsonArray a = ring.at(i).toArray();
                const QJsonArray b = ring.at(i + 1).toArray();
                const double ax = a.at(0).toDouble(), ay = a.at(1).toDouble();
                const double bx = b.at(0).toDouble(), by = b.at(1).toDouble();
                // The straddle test ensures ay != by before the division, so horizontal edges
                // never divide by zero.
                if ((ay > lat) != (by > lat) && lon < ax + (lat - ay) * (bx - ax) / (by - ay))
                    inside = !inside;
            }
        }
        // The flag is reset for each polygon, so a MultiPolygon point only needs to be inside one
        // part.
        if (inside)
            return true;
    }
    return false;
}

// The document and key the app uses for an area's canonical name.
bool documentFor(const QString &cn, QString *file, QString *key)
{
    // A canonical name is "prefix:key". Without a colon there is no document. For example,
    // "K:09162" maps to the county document with key "09162".
    const qsizetype colon = cn.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString prefix = cn.left(colon);
    *key = cn.mid(colon + 1);
    // Only country keys are upper-cased, so "L:de" looks up "DE".
    if (prefix == QLatin1String("L")) {
        *key = key->toUpper();
        *file = QStringLiteral("laender_processed.json");
    } else if (prefix == QLatin1String("B")) {
        *file = QStringLiteral("bundeslaender_simplify20_processed.json");
    } else if (prefix == QLatin1String("RP")) {
        *file = QStringLiteral("regierungsbezirke_processed.json");
    } else if (prefix == QLatin1String("K")) {
        *file = QStringLiteral("landkreise_simplify20_processed.json");
    } else if (prefix == QLatin1String("G")) {
        *file = key->left(2) + QStringLiteral("_gemeinden_simplify20_processed.json");
    } else if (prefix == QLatin1String("VG")) {
        *file
            = key->left(2) + QStringLiteral("_georef-germany-verwaltungsgemeinschaft@public_processed.json");
    } else {
        // key has already been written when an unknown prefix returns false.
        return false;
    }
    return true;
}

QJsonObject polygonFixture(const char *json)
{
    // A parse failure yields an empty object, which checksCatchFaults rejects with its isEmpty
    // check.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// initTestCase fills the three members once, and every later slot reads them. QtTest runs
// initTestCase before any _data function, which is what lets documentRows list the loaded
// documents.
class TestGeodata : public QObject {
    Q_OBJECT

private:
    // Table rows in file order, without the header.
    QList<AreaRow> m_rows;
    // Maps a canonical name to its position in m_rows. It is used to resolve parents and
    // neighbours.
    QHash<QString, qsizetype> m_rowIndex;
    // Maps a file name to its top-level object. Each key in that object is an area key, and each
    // entry holds a "geometry" and a "center".
    QHash<QString, QJsonObject> m_documents;

private slots:
    // If a check here fails, QtTest skips every test function, because none of them can run
    // without this data.
    void initTestCase()
    {
        QFile tsv(QStringLiteral(VANTRA_AREAS_TSV));
        QVERIFY2(tsv.open(QIODevice::ReadOnly), qPrintable(tsv.fileName()));
        // SkipEmptyParts drops blank lines, including the one after a final newline. A '\r' is not
        // stripped, so CRLF text fails the header comparison.
        const QStringList lines
            = QString::fromUtf8(tsv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), QStringLiteral("cn\ttype\tname\tbez\tparent\tneighbors\tlat\tlon"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = lines.at(i).split(QLatin1Char('\t'));
            // i + 1 is the 1-based position among non-empty lines, so any blank lines skipped
            // earlier shift it.
            QVERIFY2(
                f.size() == 8, qPrintable(QStringLiteral("line %1 has %2 fields").arg(i + 1).arg(f.size())));
            // An empty neighbour field splits into an empty list rather than one empty name.
            AreaRow row { f[0], f[1], f[2], f[3], f[4], f[5].split(QLatin1Char(','), Qt::SkipEmptyParts),
                f[6], f[7] };
            // The duplicate check runs before the insert, so each name maps to exactly one row.
            QVERIFY2(!m_rowIndex.contains(row.cn), qPrintable(QStringLiteral("duplicate ") + row.cn));
            m_rowIndex.insert(row.cn, m_rows.size());
            m_rows.append(row);
        }

        const QDir dir(QStringLiteral(VANTRA_GEOJSON_DIR));
        // Only files named *_processed.json are loaded. These are the names documentFor builds.
        const QStringList files = dir.entryList({ QStringLiteral("*_processed.json") }, QDir::Files);
        QVERIFY2(files.size() >= 4, qPrintable(dir.path()));
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            // A parse error and a top-level array both fail here.
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(name));
            m_documents.insert(name, document.object());
        }
    }

    // What the dev stack relies on: key forms, parents one level up, symmetric neighbours.
    void areaTable()
    {
        // A row whose type has no pattern here fails the next check.
        static const QHash<QString, QRegularExpression> keyForm {
            { QStringLiteral("country"), QRegularExpression(QStringLiteral("^L:[A-Z]{2}$")) },
            { QStringLiteral("state"), QRegularExpression(QStringLiteral("^B:\\d{2}$")) },
            { QStringLiteral("district"), QRegularExpression(QStringLiteral("^RP:\\d{3}$")) },
            { QStringLiteral("county"), QRegularExpression(QStringLiteral("^K:\\d{5}$")) },
            { QStringLiteral("collective"), QRegularExpression(QStringLiteral("^VG:\\d{9}$")) },
            { QStringLiteral("municipality"), QRegularExpression(QStringLiteral("^G:\\d{8}$")) },
        };
        // Allows an optional minus, one to three integer digits and exactly five decimals.
        // "48.13743" passes and "48.1374" fails.
        static const QRegularExpression coordinate(QStringLiteral("^-?\\d{1,3}\\.\\d{5}$"));
        QHash<QString, int> perType;
        for (const AreaRow &row : std::as_const(m_rows)) {
            const QByteArray where = row.cn.toUtf8();
            QVERIFY2(keyForm.contains(row.type), where.constData());
            QVERIFY2(keyForm.value(row.type).match(row.cn).hasMatch(), where.constData());
            QVERIFY2(!row.name.isEmpty(), where.constData());
            QVERIFY2(coordinate.match(row.lat).hasMatch() && coordinate.match(row.lon).hasMatch(),
                where.constData());
            ++perType[row.type];

            // Strips the prefix. For a country's empty parent, indexOf gives -1, so mid(0) leaves
            // an empty parentKey.
            const QString key = row.cn.mid(row.cn.indexOf(QLatin1Char(':')) + 1);
            const QString parentKey = row.parent.mid(row.parent.indexOf(QLatin1Char(':')) + 1);
            if (row.type == QLatin1String("country")) {
                QVERIFY2(row.parent.isEmpty(), where.constData());
            } else if (row.type == QLatin1String("state")) {
                QCOMPARE(row.parent, QStringLiteral("L:DE"));
            } else {
                // The allowed parent types for each type. A county may hang under a district or
                // directly under a state.
                static const QHash<QString, QStringList> parentTypes {
                    { QStringLiteral("district"), { QStringLiteral("state") } },
                    { QStringLiteral("county"), { QStringLiteral("district"), QStringLiteral("state") } },
                    { QStringLiteral("collective"), { QStringLiteral("county") } },
                    { QStringLiteral("municipality"),
                        { QStringLiteral("collective"), QStringLiteral("county") } },
                };
                QVERIFY2(m_rowIndex.contains(row.parent), where.constData());
                QVERIFY2(parentTypes.value(row.type).contains(m_rows.at(m_rowIndex.value(row.parent)).type),
                    where.constData());
                // A child's key starts with its parent's; a municipality's key (AGS) leaves out
                // the collective digits, so it only starts with the collective's county part.
                const QString keyPrefix
                    = row.type == QLatin1String("municipality") && row.parent.startsWith("VG:")
                    ? parentKey.left(5)
                    : parentKey;
                QVERIFY2(key.startsWith(keyPrefix), where.constData());
            }

            // Each neighbour must exist, differ from the row itself, have the same type, and list
            // this row back.
            for (const QString &neighbour : row.neighbors) {
                QVERIFY2(neighbour != row.cn, where.constData());
                QVERIFY2(m_rowIndex.contains(neighbour), where.constData());
                const AreaRow &other = m_rows.at(m_rowIndex.value(neighbour));
                QVERIFY2(other.type == row.type, where.constData());
                QVERIFY2(other.neighbors.contains(row.cn), qPrintable(row.cn + " / " + neighbour));
            }
        }
        // Ten countries means DE plus the nine checked below, and the first row must be DE.
        QCOMPARE(perType.value("country"), 10);
        QCOMPARE(perType.value("state"), 16);
        QVERIFY(perType.value("district") > 0);
        QVERIFY(perType.value("county") > 0);
        QVERIFY(perType.value("collective") > 0);
        QVERIFY(perType.value("municipality") > 0);
        QCOMPARE(m_rows.first().cn, QStringLiteral("L:DE"));
        for (const char *country : { "L:AT", "L:BE", "L:CH", "L:CZ", "L:DK", "L:FR", "L:LU", "L:NL", "L:PL" })
            QVERIFY2(m_rows.first().neighbors.contains(QLatin1String(country)), country);
    }

    // Every area the dev stack serves finds its entry where the app looks, with the
    // table's label point as its centre; no document holds areas the table lacks.
    void everyAreaHasOutline()
    {
        // Maps a file to the keys that rows resolved into it, for the reverse check further down.
        QHash<QString, QSet<QString>> used;
        for (const AreaRow &row : std::as_const(m_rows)) {
            QString file, key;
            QVERIFY2(documentFor(row.cn, &file, &key), qPrintable(row.cn));
            QVERIFY2(m_documents.contains(file), qPrintable(row.cn + " needs " + file));
            // A missing key gives an undefined value, which fails isObject.
            const QJsonValue entry = m_documents.value(file).value(key);
            QVERIFY2(entry.isObject(), qPrintable(row.cn + " missing in " + file));
            const QJsonArray center = entry.toObject().value("center").toArray();
            QVERIFY2(
                center.size() == 2 && center.at(0).isDouble() && center.at(1).isDouble(), qPrintable(row.cn));
            // The document stores the centre as [lon, lat], the reverse of the table's column
            // order. The table text is parsed and must match within 1e-9.
            QVERIFY2(std::abs(center.at(0).toDouble() - row.lon.toDouble()) < 1e-9, qPrintable(row.cn));
            QVERIFY2(std::abs(center.at(1).toDouble() - row.lat.toDouble()) < 1e-9, qPrintable(row.cn));
            used[file].insert(key);
        }
        QVERIFY(m_documents.value("laender_processed.json").contains("DE"));
        // Every key of every loaded document must have been used by some row. A document that no
        // row maps to has an empty set, so all of its keys fail.
        for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
            for (const QString &key : it.value().keys())
                QVERIFY2(used.value(it.key()).contains(key),
                    qPrintable(it.key() + ": " + key + " not in the table"));
        }
    }

    void ringsClosed_data() { documentRows(); }
    void ringsClosed()
    {
        QFETCH(QString, document);
        const QJsonObject doc = m_documents.value(document);
        // Rows come from m_documents, so an empty object here means the file parsed to {}.
        QVERIFY(!doc.isEmpty());
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const QString fault = geometryFault(it.value().toObject().value("geometry").toObject());
            QVERIFY2(fault.isEmpty(), qPrintable(it.key() + ": " + fault));
        }
    }

    void centresInside_data() { documentRows(); }
    void centresInside()
    {
        QFETCH(QString, document);
        const QJsonObject doc = m_documents.value(document);
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonObject geometry = entry.value("geometry").toObject();
            const QJsonArray center = entry.value("center").toArray();
            QVERIFY2(center.size() == 2, qPrintable(it.key()));
            const double lon = center.at(0).toDouble();
            const double lat = center.at(1).toDouble();
            // The cheap box test runs before the even-odd test. A centre exactly on an edge passes
            // the box test but may fall either way in contains().
            QVERIFY2(boxOf(geometry).contains(lon, lat), qPrintable(it.key()));
            QVERIFY2(contains(geometry, lon, lat), qPrintable(it.key()));
        }
    }

    void coordinatesNearGermany_data() { documentRows(); }
    void coordinatesNearGermany()
    {
        QFETCH(QString, document);
        // The country document also holds the neighbour countries, so it gets the wider box.
        const Box allowed
            = document == QLatin1String("laender_processed.json") ? neighbourhoodBox : germanyBox;
        const QJsonObject doc = m_documents.value(document);
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const Box box = boxOf(it.value().toObject().value("geometry").toObject());
            QVERIFY2(allowed.contains(box), qPrintable(it.key()));
        }
        // Germany's own outline must still fit the tighter box.
        if (document == QLatin1String("laender_processed.json"))
            QVERIFY(germanyBox.contains(boxOf(doc.value("DE").toObject().value("geometry").toObject())));
    }

    // The checks above must see the faults they are there for.
    void checksCatchFaults_data()
    {
        // Each row gives a geometry, a test point, whether geometryFault should find nothing, and
        // what contains() should return.
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("inside");

        const QByteArray squareWithHole = R"({"type":"Polygon","coordinates":[
            [[10,50],[12,50],[12,52],[10,52],[10,50]],
            [[10.5,50.5],[10.5,51.5],[11.5,51.5],[11.5,50.5],[10.5,50.5]]]})";
        QTest::newRow("inside") << squareWithHole << 10.25 << 51.0 << true << true;
        QTest::newRow("in the hole") << squareWithHole << 11.0 << 51.0 << true << false;
        QTest::newRow("outside") << squareWithHole << 12.5 << 51.0 << true << false;
        // Open, yet inside: the ray from (10.25, 51) still crosses the edge at longitude 12 once,
        // and the missing closing edge lies west of the point.
        QTest::newRow("ring not closed") << QByteArray(R"({"type":"Polygon","coordinates":[
            [[10,50],[12,50],[12,52],[10,52]]]})")
                                         << 10.25 << 51.0 << false << true;
        // Both edges that use these positions lie on latitude 50, so no edge straddles 51 and the
        // point counts as outside.
        QTest::newRow("too few positions") << QByteArray(R"({"type":"Polygon","coordinates":[
            [[10,50],[12,50],[10,50]]]})") << 10.25
                                           << 51.0 << false << false;
        // Only the decimals fault. (11.5, 50.5) crosses just the edge at longitude 12, because the
        // slanted edge crosses near 10.5, west of the point.
        QTest::newRow("six decimals") << QByteArray(R"({"type":"Polygon","coordinates":[
            [[10.000001,50],[12,50],[12,52],[10.000001,50]]]})")
                                      << 11.5 << 50.5 << false << true;
        // The point misses the first part and lies inside the second, which exercises the
        // per-polygon reset.
        QTest::newRow("second part") << QByteArray(R"({"type":"MultiPolygon","coordinates":[
            [[[0,0],[1,0],[1,1],[0,0]]],
            [[[10,50],[12,50],[12,52],[10,52],[10,50]]]]})")
                                     << 11.0 << 51.0 << true << true;
        // A Point gives no polygons, so it is a fault and never contains anything.
        QTest::newRow("point") << QByteArray(R"({"type":"Point","coordinates":[10,50]})") << 10.0 << 50.0
                               << false << false;
    }
    void checksCatchFaults()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(bool, wellFormed);
        QFETCH(bool, inside);
        // A JSON syntax error in a row shows up as the empty-object failure below.
        const QJsonObject g = polygonFixture(geometry.constData());
        QVERIFY(!g.isEmpty());
        QCOMPARE(geometryFault(g).isEmpty(), wellFormed);
        QCOMPARE(contains(g, lon, lat), inside);
    }

private:
    // Shared data function for the per-document tests, with one row per loaded file. Sorting gives
    // a stable row order, since hash keys come in no fixed order.
    void documentRows()
    {
        QTest::addColumn<QString>("document");
        QStringList names = m_documents.keys();
        names.sort();
        for (const QString &name : std::as_const(names))
            QTest::newRow(qPrintable(name)) << name;
    }
};

// Builds main() with a non-GUI application object. The .moc include that follows is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGeodata)
#include "tst_geodata.moc"
