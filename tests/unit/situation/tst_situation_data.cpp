// The situation records: classification, texts, merging, signal order.
#include "common/styling/styles.h"
#include "situation_test_support.h"
#include "src/situation/factor_signal_data.h"
#include "src/situation/situation_data.h"

#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;
using namespace std::chrono_literals;

namespace {

// Builds a factor on the heap with thresholds 0.4 and 0.7 and the display name "<cn> name". The
// raw pointer goes to whoever takes it over: a parent factor through the children list, or an area
// through replaceFactors. Tests that keep one themselves wrap it in a unique_ptr.
Factor *makeFactor(const QString &cn, std::optional<double> value = 0.5, QList<Factor *> children = {},
    FactorClass factorClass = FactorClass::factorGroup)
{
    return new Factor(Factor::defaultIcon, factorClass, cn, cn + QStringLiteral(" name"), { 0.4, 0.7 }, value,
        std::nullopt, std::move(children));
}

// Two areas made from the same name differ only in what a test sets on them afterwards, so merge
// tests can change exactly one thing at a time.
std::unique_ptr<Area> makeArea(const QString &cn)
{
    return std::make_unique<Area>(cn, cn + QStringLiteral(" name"), QStringLiteral("search"),
        SituationThreshold { 0.4, 0.7 }, 0.5, std::nullopt, cn + QStringLiteral(".root"));
}

// Keeps list order, so a QCOMPARE against it checks both which children survive a merge and where
// they sit.
QStringList namesOf(const QList<Factor *> &factors)
{
    QStringList names;
    for (const Factor *factor : factors)
        names << factor->canonicalName();
    return names;
}

// With nullopt the start time stays an invalid QDateTime; that is the "without start time" case
// that sortSignals puts first.
std::shared_ptr<FactorSignalDataEvent> eventAt(std::optional<qint64> startMs)
{
    auto signal = std::make_shared<FactorSignalDataEvent>();
    if (startMs)
        signal->startTime = QDateTime::fromMSecsSinceEpoch(*startMs, Qt::UTC);
    return signal;
}

// The id may be absent; a nullopt id sorts ahead of every text id.
std::shared_ptr<FactorSignalDataMeasurement> measurement(std::optional<QString> id)
{
    auto signal = std::make_shared<FactorSignalDataMeasurement>();
    signal->id = std::move(id);
    return signal;
}

} // namespace

// Each *_data slot feeds rows to the slot of the same name without the suffix, through QFETCH.
class TestSituationData : public QObject {
    Q_OBJECT

private slots:
    // Rows probe the edges. A value equal to a threshold takes that threshold's colour (0.4 gives
    // Yellow, 0.7 gives Red), while 0.3999 stays Green. Values above 1 or below 0 read like an
    // absent value. With both thresholds at 0, even 0.0 is Red. With red 0.3 below yellow 0.6,
    // 0.35 reaches red while staying under yellow, and the row expects Red.
    void classification_data()
    {
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("red");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        const QColor red = StatusColors::statusRed;
        const QColor yellow = StatusColors::statusYellow;
        const QColor green = StatusColors::statusGreen;
        const QColor grey = StatusColors::statusNotAvaliable;
        QTest::newRow("equal to red") << 0.4 << 0.7 << QVariant(0.7) << "Red" << red;
        QTest::newRow("equal to yellow") << 0.4 << 0.7 << QVariant(0.4) << "Yellow" << yellow;
        QTest::newRow("just below yellow") << 0.4 << 0.7 << QVariant(0.3999) << "Green" << green;
        QTest::newRow("zero is green") << 0.4 << 0.7 << QVariant(0.0) << "Green" << green;
        QTest::newRow("one is red") << 0.4 << 0.7 << QVariant(1.0) << "Red" << red;
        QTest::newRow("yellow 0 red 0: any value red") << 0.0 << 0.0 << QVariant(0.0) << "Red" << red;
        QTest::newRow("red below yellow") << 0.6 << 0.3 << QVariant(0.35) << "Red" << red;
        QTest::newRow("absent") << 0.0 << 0.0 << QVariant() << "Not available" << grey;
        QTest::newRow("above 1 is absent") << 0.4 << 0.7 << QVariant(1.2) << "Not available" << grey;
        QTest::newRow("below 0 is absent") << 0.4 << 0.7 << QVariant(-0.1) << "Not available" << grey;
    }
    void classification()
    {
        QFETCH(double, yellow);
        QFETCH(double, red);
        QFETCH(QVariant, value);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        // An invalid QVariant in a row stands for "no status value". It becomes nullopt, the only
        // way to build a record without one.
        const std::optional<double> index
            = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        SituationData record(QStringLiteral("X"), QStringLiteral("X"), { yellow, red }, index, std::nullopt);
        QCOMPARE(record.getStatusLabel(), label);
        QCOMPARE(record.getStatusColor(), colour);
    }

    // The value is shown rounded to two decimals: 0.456 becomes "Yellow (0.46)". An absent value
    // gets the bare label, with no brackets.
    void label_with_value()
    {
        SituationData record(QStringLiteral("X"), QStringLiteral("X"), { 0.4, 0.7 }, 0.456, std::nullopt);
        QCOMPARE(record.getStatusLabel(true), QStringLiteral("Yellow (0.46)"));
        SituationData absent(
            QStringLiteral("X"), QStringLiteral("X"), { 0.4, 0.7 }, std::nullopt, std::nullopt);
        QCOMPARE(absent.getStatusLabel(true), QStringLiteral("Not available"));
    }

    // The unit changes at 180 minutes and at 72 hours, and counts are truncated, not rounded. 180
    // min − 1 ms gives "179 min", 72 h − 1 min gives "71 h", and 59,999 ms gives "0 min".
    void evaluation_age_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        const qint64 minute = 60'000;
        QTest::newRow("179 min") << 179 * minute << "179 min";
        QTest::newRow("180 min") << 180 * minute << "3 h";
        QTest::newRow("just under 3 h") << 180 * minute - 1 << "179 min";
        QTest::newRow("71 h") << 71 * 60 * minute << "71 h";
        QTest::newRow("72 h") << 72 * 60 * minute << "3 d";
        QTest::newRow("2 d 23 h 59 min") << (72 * 60 - 1) * minute << "71 h";
        QTest::newRow("fresh") << qint64(59'999) << "0 min";
        QTest::newRow("10 days") << 10 * 24 * 60 * minute << "10 d";
    }
    void evaluation_age()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        // The age is now minus the timestamp, so the clock must not move between setting and
        // reading. Otherwise the 1 ms boundary rows would drift.
        StillClock time;
        SituationData record(QStringLiteral("X"), QStringLiteral("X"), {}, 0.5, std::nullopt);
        // Before any timestamp is set, the age text is a single en dash, not "0 min".
        QCOMPARE(record.getEvaluationTimeDiff(), QStringLiteral("\u2013"));
        record.setEvaluationTimestamp(QDateTime::fromMSecsSinceEpoch(time.clock.nowMs() - ageMs, Qt::UTC));
        QCOMPARE(record.getEvaluationTimeDiff(), text);
    }

    // With the German texts installed (as the root does for a German locale)
    // the status words and age units are German.
    void german_texts_data()
    {
        // Each row has the German label and age text and the English age text expected after the
        // translator is removed. 0.8 is above red, 0.5 is between the thresholds, and 0.1 is below
        // yellow.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("englishAge");
        const qint64 minute = 60'000;
        QTest::newRow("red, minutes") << QVariant(0.8) << 179 * minute << "Rot"
                                      << "179 Min."
                                      << "179 min";
        QTest::newRow("yellow, hours") << QVariant(0.5) << 180 * minute << "Gelb"
                                       << "3 Std."
                                       << "3 h";
        QTest::newRow("green, days") << QVariant(0.1) << 72 * 60 * minute << QStringLiteral("Gr\u00fcn")
                                     << "3 Tg."
                                     << "3 d";
        QTest::newRow("not available")
            << QVariant() << qint64(0) << QStringLiteral("Nicht verf\u00fcgbar") << "0 Min."
            << "0 min";
    }
    void german_texts()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, ageMs);
        QFETCH(QString, label);
        QFETCH(QString, age);
        QFETCH(QString, englishAge);
        StillClock time;
        const std::optional<double> index
            = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        SituationData record(QStringLiteral("X"), QStringLiteral("X"), { 0.4, 0.7 }, index, std::nullopt);
        record.setEvaluationTimestamp(QDateTime::fromMSecsSinceEpoch(time.clock.nowMs() - ageMs, Qt::UTC));
        // QVERIFY fails the test if the German catalogue is missing from the resources, instead of
        // comparing against English texts.
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        // Both texts are read while the translator is installed, and it is removed before any
        // QCOMPARE can leave the function early.
        const QString germanLabel = record.getStatusLabel();
        const QString germanAge = record.getEvaluationTimeDiff();
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(germanLabel, label);
        QCOMPARE(germanAge, age);
        // English again once the German texts are gone.
        QCOMPARE(record.getEvaluationTimeDiff(), englishAge);
    }

    // 90 seconds still counts as current and 91 as outdated, so the limit is "more than 90 s".
    void outdated_children_data()
    {
        QTest::addColumn<int>("childAgeSeconds");
        QTest::addColumn<bool>("outdated");
        QTest::newRow("89 s") << 89 << false;
        QTest::newRow("90 s") << 90 << false;
        QTest::newRow("91 s") << 91 << true;
    }
    void outdated_children()
    {
        QFETCH(int, childAgeSeconds);
        QFETCH(bool, outdated);
        StillClock time;
        Area area(QStringLiteral("A"), QStringLiteral("A"), {}, {}, 0.5, std::nullopt, std::nullopt);
        // An area with no children at all reports that it may have outdated children.
        QVERIFY(area.hasPotentialOutdatedChildren()); // no children
        // Both children are merged at the same clock time; only A.b is merged again later.
        area.replaceFactors({ makeFactor(QStringLiteral("A.a")), makeFactor(QStringLiteral("A.b")) });
        time.clock.advance(std::chrono::seconds(childAgeSeconds));
        // One child merged just now, the other childAgeSeconds ago.
        std::unique_ptr<Factor> fresh(makeFactor(QStringLiteral("A.b")));
        // Merging a fresh A.b stamps it with the advanced time. Only A.a keeps the old time, and
        // the result depends on its age.
        area.factors().at(1)->updateFrom(*fresh);
        QCOMPARE(area.hasPotentialOutdatedChildren(), outdated);
    }

    // Runs one area through a sequence of merges: removal with addition, no change, pure addition,
    // a grandchild swap and an empty list.
    void merge_children()
    {
        StillClock time;
        Area area(QStringLiteral("A"), QStringLiteral("A"), {}, {}, 0.5, std::nullopt, std::nullopt);
        area.replaceFactors(
            { makeFactor(QStringLiteral("A.a"), 0.1), makeFactor(QStringLiteral("A.b"), 0.2) });
        // QPointer turns null once the factor is deleted, which is how the test sees A.a go.
        QPointer<Factor> a = area.factors().at(0);
        QPointer<Factor> b = area.factors().at(1);
        QSignalSpy appended(&area, &SituationData::factorsAppended);
        QSignalSpy reset(&area, &SituationData::factorsReset);
        QSignalSpy bChanged(b.data(), &SituationData::changed);

        // Lacks A.a, changes A.b (with a new grandchild), brings A.c.
        std::unique_ptr<Factor> holder(makeFactor(QStringLiteral("holder"), 0.0,
            { makeFactor(QStringLiteral("A.c"), 0.3),
                makeFactor(QStringLiteral("A.b"), 0.25, { makeFactor(QStringLiteral("A.b.x"), 0.9) }) }));
        // updateChildrenFrom returns true when anything changed.
        QVERIFY(area.updateChildrenFrom(holder->factors()));
        // A.a is gone at the service: it leaves the screen.
        QCOMPARE(namesOf(area.factors()), QStringList({ "A.b", "A.c" }));
        // The surviving child keeps its object identity and is updated in place, not replaced.
        QCOMPARE(area.factors().at(0), b.data()); // merged in place
        QCOMPARE(b->statusValue(), 0.25);
        QCOMPARE(namesOf(b->factors()), QStringList({ "A.b.x" }));
        // The value and the grandchildren of A.b both changed, yet only one changed signal is
        // emitted.
        QCOMPARE(bChanged.count(), 1);
        // A removal together with an addition is reported as one reset; no append is reported for
        // A.c.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(appended.count(), 0);
        // The appended objects belong to the area now, not to the discarded source.
        Factor *c = area.factors().at(1);
        QPointer<Factor> grandchild = b->factors().at(0);
        // Deleting the source holder leaves the grandchild alive, so the merged objects were
        // reparented away from it.
        holder.reset();
        QVERIFY(grandchild);
        QCOMPARE(c->parent(), &area);
        QCOMPARE(c->statusValue(), 0.3);
        // A.a is removed with deferred deletion, so it only disappears once the posted
        // DeferredDelete events run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!a);

        // The same list again changes nothing and emits nothing.
        std::unique_ptr<Factor> again(makeFactor(QStringLiteral("holder"), 0.0,
            { makeFactor(QStringLiteral("A.c"), 0.3),
                makeFactor(QStringLiteral("A.b"), 0.25, { makeFactor(QStringLiteral("A.b.x"), 0.9) }) }));
        // An identical list returns false and emits nothing; the spy counts stay as they were.
        QVERIFY(!area.updateChildrenFrom(again->factors()));
        QCOMPARE(bChanged.count(), 1);
        QCOMPARE(appended.count(), 0);
        QCOMPARE(reset.count(), 1);

        // A new child only: appended behind the others.
        std::unique_ptr<Factor> more(makeFactor(QStringLiteral("holder"), 0.0,
            { makeFactor(QStringLiteral("A.b"), 0.25, { makeFactor(QStringLiteral("A.b.x"), 0.9) }),
                makeFactor(QStringLiteral("A.c"), 0.3), makeFactor(QStringLiteral("A.d"), 0.4) }));
        // Only an addition this time, so it is reported as an append, not a reset.
        QVERIFY(area.updateChildrenFrom(more->factors()));
        QCOMPARE(namesOf(area.factors()), QStringList({ "A.b", "A.c", "A.d" }));
        QCOMPARE(appended.count(), 1);
        // The first argument of factorsAppended is 2, the position A.d takes behind A.b and A.c.
        QCOMPARE(appended.at(0).at(0).toInt(), 2);
        QCOMPARE(reset.count(), 1);

        // A grandchild no longer named goes as well, one level down.
        std::unique_ptr<Factor> deeper(makeFactor(QStringLiteral("holder"), 0.0,
            { makeFactor(QStringLiteral("A.b"), 0.25, { makeFactor(QStringLiteral("A.b.y"), 0.9) }),
                makeFactor(QStringLiteral("A.c"), 0.3), makeFactor(QStringLiteral("A.d"), 0.4) }));
        // Under A.b, A.b.x is replaced by A.b.y; the grandchild that is no longer named is removed
        // the same way as at the top level.
        area.updateChildrenFrom(deeper->factors());
        QCOMPARE(namesOf(b->factors()), QStringList({ "A.b.y" }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!grandchild);

        // A list sent empty (a level without its children) takes nothing away.
        QVERIFY(!area.updateChildrenFrom({}));
        QCOMPARE(namesOf(area.factors()), QStringList({ "A.b", "A.c", "A.d" }));
    }

    // Fields from the document (display name, neighbours, children, home) come from the source.
    // Favourite, location, outline and area type are kept from the target.
    void area_update_keeps_device_fields()
    {
        StillClock time;
        auto target = makeArea(QStringLiteral("K:1"));
        target->setFavorite(true);
        QJsonObject outline { { QStringLiteral("type"), QStringLiteral("Polygon") } };
        target->setGeoInformation(LatLng { 48.1, 11.6 }, outline, AreaType::county);
        target->setNeighbors({ QStringLiteral("K:2"), QStringLiteral("K:3") });
        target->setChildren({ QStringLiteral("G:1") });
        const qint64 before = target->lastUpdateMs();
        // Moves the clock 5 s so that lastUpdateMs shows the merge stamped its own time: before +
        // 5000.
        time.clock.advance(5s);

        auto source = makeArea(QStringLiteral("K:1"));
        source->setDisplayName(QStringLiteral("New name"));
        source->setNeighbors({ QStringLiteral("K:4") });
        source->setIsHome(true);
        QSignalSpy changed(target.get(), &SituationData::changed);
        QVERIFY(target->updateFrom(*source));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(target->displayName(), QStringLiteral("New name"));
        QCOMPARE(target->neighbors(), QStringList({ "K:4" }));
        // The source was made without children, so the target's G:1 is dropped; an absent list
        // clears the children.
        QCOMPARE(target->children(), QStringList());
        QVERIFY(target->isHome());
        QVERIFY(target->isFavorite());
        QCOMPARE(target->geometry(), outline);
        QCOMPARE(target->location(), (LatLng { 48.1, 11.6 }));
        QCOMPARE(target->areaType(), AreaType::county);
        QCOMPARE(target->lastUpdateMs(), before + 5000);

        // Nothing new: no notification, but the record counts as merged now.
        time.clock.advance(1s);
        // A merge with nothing new returns false and sends no signal, but it still stamps the
        // time: before + 6000.
        QVERIFY(!target->updateFrom(*source));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(target->lastUpdateMs(), before + 6000);
    }

    // A merge between records of different canonical names throws CanonicalNameMismatch. The
    // message names the target first.
    void canonical_name_mismatch()
    {
        auto target = makeArea(QStringLiteral("K:1"));
        auto source = makeArea(QStringLiteral("K:2"));
        source->setDisplayName(QStringLiteral("Other"));
        try {
            target->updateFrom(*source);
            QFAIL("merged records of different names");
        } catch (const CanonicalNameMismatch &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                QStringLiteral("Canonical names don't match! target: K:1, source: K:2"));
        }
        // The display name is unchanged, so the names are checked before any field is written.
        QCOMPARE(target->displayName(), QStringLiteral("K:1 name"));
    }

    // The factor class is fixed at creation: merging an event source into a measurement keeps
    // measurement, while icon and value come from the source.
    void factor_update_keeps_class()
    {
        std::unique_ptr<Factor> target(makeFactor(QStringLiteral("F"), 0.5, {}, FactorClass::measurement));
        std::unique_ptr<Factor> source(new Factor(IconData { 0xe2bd }, FactorClass::event,
            QStringLiteral("F"), QStringLiteral("F"), {}, 0.6, std::nullopt));
        target->updateFrom(*source);
        QCOMPARE(target->factorClass(), FactorClass::measurement);
        QCOMPARE(target->icon().codePoint, 0xe2bdu);
        QCOMPARE(target->statusValue(), 0.6);
    }

    // A dummy area shows "ERROR-Area: " and then its display name. It falls back to the canonical
    // name, and to the text "vantra.error.area" when both are empty.
    void dummy_area_names_data()
    {
        QTest::addColumn<QString>("canonicalName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("display name") << "K:9"
                                      << "Kreis"
                                      << "ERROR-Area: Kreis";
        QTest::newRow("canonical name") << "K:9"
                                        << ""
                                        << "ERROR-Area: K:9";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "ERROR-Area: vantra.error.area";
    }
    void dummy_area_names()
    {
        QFETCH(QString, canonicalName);
        QFETCH(QString, displayName);
        QFETCH(QString, shown);
        // Apart from the names, a dummy always carries the search name "error", the status info
        // "error.parser", thresholds 0.3 and 0.7, and no value or root factor.
        DummyArea dummy(canonicalName, displayName);
        QCOMPARE(dummy.displayName(), shown);
        QCOMPARE(dummy.canonicalName(), canonicalName);
        QCOMPARE(dummy.searchName(), QStringLiteral("error"));
        QCOMPARE(dummy.statusInfo(), std::optional<QString>(QStringLiteral("error.parser")));
        QCOMPARE(dummy.threshold(), (SituationThreshold { 0.3, 0.7 }));
        QVERIFY(!dummy.statusValue());
        QVERIFY(!dummy.factor());
        QVERIFY(dummy.isPlaceholder());
    }

    // Parsing is case-sensitive: "Event" is rejected just like the unknown "forecast", both with
    // std::invalid_argument. text() gives "FactorClass.<name>".
    void factor_class_parse()
    {
        QCOMPARE(FactorClasses::parse(QStringLiteral("factorGroup")), FactorClass::factorGroup);
        QCOMPARE(FactorClasses::parse(QStringLiteral("state")), FactorClass::state);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FactorClasses::parse(QStringLiteral("Event")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FactorClasses::parse(QStringLiteral("forecast")));
        QCOMPARE(FactorClasses::text(FactorClass::event), QStringLiteral("FactorClass.event"));
        QCOMPARE(areaTypeText(AreaType::state_district), QStringLiteral("AreaType.state_district"));
        // Area types compare by declaration order: continent before country, township before
        // district.
        QVERIFY(AreaType::continent < AreaType::country && AreaType::township < AreaType::district);
    }

    void signal_order()
    {
        // Events: without start time first, then by start time.
        FactorSignalDataList events { eventAt(3000), eventAt(std::nullopt), eventAt(1000),
            eventAt(std::nullopt) };
        // Remembers the first of the two events without a start time, to check that the sort keeps
        // equal elements in their input order.
        const FactorSignalData *firstWithout = events[1].get();
        sortSignals(events);
        QCOMPARE(events[0].get(), firstWithout); // stable among equals
        QVERIFY(!static_cast<const FactorSignalDataEvent &>(*events[1]).startTime.isValid());
        QCOMPARE(static_cast<const FactorSignalDataEvent &>(*events[2]).startTime.toMSecsSinceEpoch(), 1000);
        QCOMPARE(static_cast<const FactorSignalDataEvent &>(*events[3]).startTime.toMSecsSinceEpoch(), 3000);

        // Measurements: without id first, then code unit by code unit; a prefix first.
        FactorSignalDataList measurements { measurement(QStringLiteral("b")),
            measurement(QStringLiteral("B")), measurement(QStringLiteral("ab")), measurement(std::nullopt),
            measurement(QStringLiteral("a")), measurement(QStringLiteral("\u00e4")) };
        // Measurements without an id go first, then ids are compared by UTF-16 code unit: "B"
        // (0x42) < "a" (0x61) < "ab" < "b" < the character 0xE4. A prefix sorts before its
        // extensions.
        sortSignals(measurements);
        QStringList ids;
        for (const auto &signal : measurements)
            ids << signal->id.value_or(QStringLiteral("-"));
        QCOMPARE(ids, QStringList({ "-", "B", "a", "ab", "b", "\u00e4" }));
    }

    // compareTo on signals of different kinds throws std::invalid_argument instead of returning an
    // order.
    void signal_kinds_do_not_compare()
    {
        auto a = measurement(QStringLiteral("1"));
        auto b = std::make_shared<FactorSignalDataState>();
        try {
            (void)a->compareTo(*b);
            QFAIL("compared signals of different kinds");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Signal type doesn't match"));
        }
    }

    // insert with an existing key replaces the area in place, so "a" stays first and map.at(0) is
    // the new object. takeRange(1, 1) hands back one area and shifts "c" to index 1. A missing key
    // gives -1.
    void area_map_order()
    {
        AreaMap map;
        map.insert(QStringLiteral("a"), makeArea(QStringLiteral("a")));
        map.insert(QStringLiteral("b"), makeArea(QStringLiteral("b")));
        map.insert(QStringLiteral("c"), makeArea(QStringLiteral("c")));
        // Replacing keeps the position.
        auto replacement = makeArea(QStringLiteral("a"));
        Area *raw = replacement.get();
        map.insert(QStringLiteral("a"), std::move(replacement));
        QCOMPARE(map.keys(), QStringList({ "a", "b", "c" }));
        QCOMPARE(map.at(0), raw);
        auto taken = map.takeRange(1, 1);
        QCOMPARE(taken.size(), size_t(1));
        QCOMPARE(map.keys(), QStringList({ "a", "c" }));
        QCOMPARE(map.indexOf(QStringLiteral("c")), 1);
        QCOMPARE(map.indexOf(QStringLiteral("b")), -1);
    }

    // A periodic timer fires once for every full period passed. 59 s gives 0 ticks and 60 s gives
    // 1. Advancing 150 s more, to 210 s, crosses 120 s and 180 s, so one advance gives two ticks.
    void manual_clock_timers()
    {
        ManualSituationClock clock(0);
        int ticks = 0;
        {
            auto timer = clock.startPeriodic(60s, [&] { ++ticks; });
            clock.advance(59s);
            QCOMPARE(ticks, 0);
            clock.advance(1s);
            QCOMPARE(ticks, 1);
            clock.advance(150s);
            QCOMPARE(ticks, 3);
            QCOMPARE(clock.nowMs(), 210'000);
        }
        // The timer handle going out of scope unregisters it; after that, 600 s of advance fires
        // nothing.
        QCOMPARE(clock.activeTimers(), 0);
        clock.advance(600s);
        QCOMPARE(ticks, 3);
    }
};

// A QCoreApplication without GUI is enough, and the German test installs its translator on it.
QTEST_GUILESS_MAIN(TestSituationData)
#include "tst_situation_data.moc"
