// The situation service against canned documents: refresh cycle, selection,
// factor stack, favourites, timer and the row-level changes of its models.
#include "common/styling/styles.h"
#include "situation_test_support.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/situation_models.h"
#include "src/system/system_service.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vantra;
using namespace vantra::testing;
using namespace std::chrono_literals;

namespace {

// Builds a service around a fake API. The stored favourites are handed to the system service
// before the service exists, and the service is then attached to it. Members are destroyed in
// reverse order, so the clock and the system service outlive the service even without the explicit
// reset in the destructor.
struct Fixture {
    // Tests move this clock forward with time.clock.advance and read nowMs from it;
    // timer_and_reset shows that advancing it is what drives the service's periodic refresh.
    StillClock time;
    SystemService system;
    // Non-owning: the fake is moved into the service as a unique_ptr, so this pointer is valid
    // only while `service` holds it.
    FakeSituationApi *api = nullptr;
    std::unique_ptr<SituationService> service;

    // The favourites are joined with commas into the "FavoriteAreas" preference, the same form the
    // tests later read back through getFavoriteAreas.
    explicit Fixture(const QStringList &favorites = {})
    {
        // Applied before the service is created, so the first load already sees these favourites;
        // favourites_of_later_areas shows that marks are only applied on a first load.
        system.applyStoredPreferences(
            { { QStringLiteral("FavoriteAreas"), favorites.join(QLatin1Char(',')) } });
        // The raw pointer is taken before the move, because after std::move the unique_ptr `fake`
        // is empty.
        auto fake = std::make_unique<FakeSituationApi>();
        api = fake.get();
        service = std::make_unique<SituationService>(std::move(fake));
        // The service reports lost connections and favourite changes to this object; tests check
        // both through `system`.
        service->setSystemService(&system);
    }
    // The service goes first, then posted deferred deletes are delivered, so area objects released
    // with deleteLater are destroyed before the fixture's other members.
    ~Fixture()
    {
        service.reset();
        // Areas that left the map go with the next event loop pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs one refresh task to completion, for tests that need a whole cycle before they check
    // anything.
    void cycle() { runToEnd(service->refresh()); }
    // start() is not awaited. QTRY_VERIFY spins the event loop until the first load has cleared
    // the loading flag, or times out.
    void startFirst()
    {
        service->start();
        QTRY_VERIFY(!service->isLoading());
    }
};

// Three areas in list order K:1, K:2, K:3 with status values 0.2, 0.5 and 0.8, each with a root
// factor named after it. By name the order is Amberg (K:2), Bamberg (K:3), Cham (K:1), which is
// why the name-based selection picks K:2.
QJsonArray threeAreas()
{
    return QJsonArray { areaJson(
                            QStringLiteral("K:1"), QStringLiteral("Cham"), 0.2, QStringLiteral("K:1.root")),
        areaJson(QStringLiteral("K:2"), QStringLiteral("Amberg"), 0.5, QStringLiteral("K:2.root")),
        areaJson(QStringLiteral("K:3"), QStringLiteral("Bamberg"), 0.8, QStringLiteral("K:3.root")) };
}

// A root group with two children in this order: a weather group holding one heat measurement, then
// a water event. Tests rely on that order, taking factors().at(0) as weather and at(1) as water.
QByteArray rootWithChildren(const QString &area)
{
    return compact(factorJson(area + QStringLiteral(".root"), QStringLiteral("factorGroup"), 0.5,
        QJsonArray { factorJson(area + QStringLiteral(".weather"), QStringLiteral("factorGroup"), 0.4,
                         QJsonArray { factorJson(
                             area + QStringLiteral(".weather.heat"), QStringLiteral("measurement"), 0.6) }),
            factorJson(area + QStringLiteral(".water"), QStringLiteral("event"), 0.2) }));
}

// Every answer has a shape the parser cannot use.
struct ShapelessGeocoder : GeocodingApi {
    // Counts calls, so a test can see how many passes asked for a place before giving up.
    int lookups = 0;
    // The co_return makes the body a coroutine, so the throw is stored in the returned task and
    // rethrown where the task is awaited, not at the call.
    QCoro::Task<GeocodingResult> lookup(QString) override
    {
        ++lookups;
        throw ResponseTypeError("Geocoding answer is not a list of places");
        co_return GeocodingResult {};
    }
};

// Returns the keys in the order the service keeps them; tests compare these lists in order, so row
// order is part of each check.
QStringList keys(const SituationService &service)
{
    return service.areas().keys();
}

} // namespace

// Three areas, Cham (K:1) selected, its water event factor with one signal.
void serveChamWithWaterSignal(Fixture &f)
{
    // Home is K:1, so the first load selects Cham and fetches its root.
    f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
    f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
    // A body of its own for the water factor, so that opening it on the stack and refreshing it in
    // later cycles both get an answer.
    f.api->factorBodies.insert(QStringLiteral("K:1.water"),
        compact(factorJson(QStringLiteral("K:1.water"), QStringLiteral("event"), 0.2)));
    // One signal for the water factor; tests check that this one entry survives failed cycles.
    f.api->signalBodies.insert(
        QStringLiteral("K:1.water"), j("[{'signalId':'a','signalData':{'id':'1','impact':2}}]"));
}

namespace {

// A cycle of an ended session resumes through queued events once its gate opens; the
// session-wide state no longer waits for it, so a test lets it run to its end.
void finishReleasedWork()
{
    // Twenty passes of delivering posted events and processing the loop. Each pass lets one more
    // queued continuation of a released cycle run, so chained steps reach their end before the
    // test checks state.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents();
    }
}

} // namespace

// Each private slot is a test; a slot ending in _data fills the rows for the slot of the same
// name, which reads them with QFETCH.
class TestSituationService : public QObject {
    Q_OBJECT

private:
    // One capture for the whole test case. Tests call mark before the step whose messages they
    // look for, then search text().
    std::unique_ptr<LogCapture> m_log;

private slots:
    // Created once before any test runs, so every test sees messages logged from that point on.
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    // Rows give stored favourites, the home from the document, the names of K:1 to K:3 and the
    // area expected as selected. Home wins over a favourite. Favourites K:1 (C) and K:3 (B) give
    // K:3, because B sorts first. With none, the first name A gives K:2. An unknown favourite K:9
    // is skipped, again giving K:2.
    void first_cycle_selection_data()
    {
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("names"); // display names of K:1, K:2, K:3
        QTest::addColumn<QString>("selected");
        QTest::newRow("home wins") << QStringList { "K:3" } << "K:1" << QStringList { "C", "A", "B" }
                                   << "K:1";
        QTest::newRow("first favourite by name")
            << QStringList { "K:1", "K:3" } << "" << QStringList { "C", "A", "B" } << "K:3";
        QTest::newRow("first area by name") << QStringList {} << "" << QStringList { "C", "A", "B" } << "K:2";
        // Names are compared by UTF-16 code units: 'Z' (0x5A) comes before 'a' (0x61) and 'Ä'
        // (0xC4), so Zwiesel, K:3, is first; a collating sort would not put it first.
        QTest::newRow("code units, not collation")
            << QStringList {} << "" << QStringList { "\u00c4rzte", "amberg", "Zwiesel" } << "K:3";
        QTest::newRow("unknown favourite ignored")
            << QStringList { "K:9" } << "" << QStringList { "C", "A", "B" } << "K:2";
    }
    // Areas get K:1 to K:3 in list order with the row's names, and an empty home becomes a JSON
    // null. The test checks that the selected name and the selected object agree, and that each
    // area's favourite flag matches the stored list exactly.
    void first_cycle_selection()
    {
        QFETCH(QStringList, favorites);
        QFETCH(QString, home);
        QFETCH(QStringList, names);
        QFETCH(QString, selected);
        Fixture f(favorites);
        QJsonArray list;
        for (int i = 0; i < 3; ++i)
            list.append(areaJson(QStringLiteral("K:%1").arg(i + 1), names[i]));
        f.api->areasBody = areasDocument(list, home.isEmpty() ? QJsonValue() : QJsonValue(home));
        f.startFirst();
        QCOMPARE(f.service->selectedAreaCN().value_or(QString()), selected);
        QCOMPARE(f.service->getSelectedArea()->canonicalName(), selected);
        for (Area *area : f.service->getAreas())
            QCOMPARE(area->isFavorite(), favorites.contains(area->canonicalName()));
        QVERIFY(!f.service->isLoading());
    }

    // Both rows drop the selected K:3 in the next cycle. With a home the selection moves there;
    // without one the selected name stays "K:3" while no area object is selected.
    void later_cycle_selection_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("selected");
        QTest::newRow("home replaces the missing selection") << "K:2"
                                                             << "K:2";
        QTest::newRow("without home the name stays") << ""
                                                     << "K:3";
    }
    // K:3 is chosen by hand after the first load, so the later cycle has to deal with a selection
    // that is no longer listed.
    void later_cycle_selection()
    {
        QFETCH(QString, home);
        QFETCH(QString, selected);
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        runToEnd(f.service->setSelectedArea(f.service->getAreaByCN(QStringLiteral("K:3"))));
        QCOMPARE(f.service->selectedAreaCN(), QStringLiteral("K:3"));

        QJsonArray two = threeAreas();
        // Removes index 2, which is K:3, leaving K:1 and K:2.
        two.removeAt(2);
        f.api->areasBody = areasDocument(two, home.isEmpty() ? QJsonValue() : QJsonValue(home));
        f.cycle();
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:2" }));
        QCOMPARE(f.service->selectedAreaCN().value_or(QString()), selected);
        // Without a home the selected object is null even though selectedAreaCN still holds a
        // value.
        QCOMPARE(f.service->getSelectedArea() == nullptr, home.isEmpty());
    }

    // K:4 is stored as a favourite before any answer lists it. When it first appears in a later
    // cycle it is not marked, because marks are applied on a first load; reset followed by a cycle
    // counts as a first load and marks it.
    void favourites_of_later_areas()
    {
        Fixture f({ QStringLiteral("K:1"), QStringLiteral("K:4") });
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        QJsonArray four = threeAreas();
        four.append(areaJson(QStringLiteral("K:4"), QStringLiteral("Dachau")));
        f.api->areasBody = areasDocument(four);
        f.cycle();
        QVERIFY(f.service->getAreaByCN(QStringLiteral("K:1"))->isFavorite());
        QVERIFY(!f.service->getAreaByCN(QStringLiteral("K:4"))->isFavorite());
        // The next first load marks it.
        f.service->reset();
        f.cycle();
        QVERIFY(f.service->getAreaByCN(QStringLiteral("K:4"))->isFavorite());
    }

    // On a loaded area the favourite is marked, stored, and reported by one dataChanged for that
    // area's row: K:2 sits at row 1, the second in list order.
    void add_and_remove_favourite()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        QSignalSpy rows(f.service->areaModel(), &QAbstractItemModel::dataChanged);
        f.service->addFavorite(QStringLiteral("K:2"));
        QVERIFY(f.service->getAreaByCN(QStringLiteral("K:2"))->isFavorite());
        QCOMPARE(f.system.getFavoriteAreas(), QStringList({ "K:2" }));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(f.service->getFavorites(), QList<Area *>({ f.service->getAreaByCN(QStringLiteral("K:2")) }));
        // Not loaded: only the stored set changes.
        f.service->addFavorite(QStringLiteral("K:9"));
        QCOMPARE(f.system.getFavoriteAreas(), QStringList({ "K:2", "K:9" }));
        // Removing K:2 keeps the stored K:9, which shows that removal edits the stored list rather
        // than rebuilding it from loaded areas.
        f.service->removeFavorite(QStringLiteral("K:2"));
        QVERIFY(!f.service->getAreaByCN(QStringLiteral("K:2"))->isFavorite());
        QCOMPARE(f.system.getFavoriteAreas(), QStringList({ "K:9" }));
    }

    // An answer equal to the first one must not touch the model or an area's changed signal, and
    // must keep the same objects. QPointer would turn null if an area had been deleted.
    void unchanged_cycle_is_quiet()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        QList<QPointer<Area>> before;
        for (Area *area : f.service->getAreas())
            before << area;
        QAbstractItemModel *model = f.service->areaModel();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy areaChanged(before[1].data(), &SituationData::changed);
        // Moving the clock by 60 s makes it differ from the first load's time, so the last check
        // proves the merge still stamped the area.
        f.time.clock.advance(60s);
        f.cycle();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(areaChanged.count(), 0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.service->getAreas().at(i), before[i].data());
        // Merged all the same.
        QCOMPARE(before[1]->lastUpdateMs(), f.time.clock.nowMs());
    }

    // Starting from rows K:1=0, K:2=1 and K:3=2, one answer changes K:2, drops K:1 and adds K:5.
    // The test expects exactly one of each row-level signal and no reset.
    void changes_are_row_level()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        QAbstractItemModel *model = f.service->areaModel();
        QPointer<Area> first = f.service->getAreas().at(0);
        QPointer<Area> second = f.service->getAreas().at(1);
        QPointer<Area> third = f.service->getAreas().at(2);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);

        // K:2 changes value, K:1 leaves, K:5 arrives.
        QJsonArray next = threeAreas();
        // Removes K:1, so the K:2 entry moves to index 0, which is what the next lines change.
        next.removeAt(0);
        QJsonObject changedArea = next.at(0).toObject();
        changedArea.insert(QStringLiteral("statusValue"), 0.75);
        next.replace(0, changedArea);
        next.append(areaJson(QStringLiteral("K:5"), QStringLiteral("Erding")));
        f.api->areasBody = areasDocument(next);
        f.cycle();

        QCOMPARE(keys(*f.service), QStringList({ "K:2", "K:3", "K:5" }));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // dataChanged carries topLeft and bottomRight. K:2 is still at row 1 when it is reported,
        // so the change is announced before K:1's row goes.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1); // before the removal
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(removed.count(), 1);
        // rowsRemoved and rowsInserted carry parent, first and last. K:1 leaves from row 0; after
        // that K:2 and K:3 sit at rows 0 and 1, so K:5 is inserted at row 2.
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        // Same objects, merged in place; the removed one goes away later.
        QCOMPARE(f.service->getAreas().at(0), second.data());
        QCOMPARE(f.service->getAreas().at(1), third.data());
        QCOMPARE(second->statusValue(), 0.75);
        QCOMPARE(model->data(model->index(0, 0), AreaListModel::StatusValueRole), QVariant(0.75));
        // The test expects red for a value of 0.75; the thresholds come from the shared styling
        // header.
        QCOMPARE(model->data(model->index(0, 0), AreaListModel::AreaRole).value<Area *>()->getStatusColor(),
            StatusColors::statusRed);
        // The removed area is still alive here; it goes only when deferred deletes are delivered.
        QVERIFY(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    // Each row makes the areas request fail in its own way: error statuses, a cut-off body, a body
    // that is not an object, areas that are not a list, one area more than
    // DocumentLimits::maxAreas, and a name of 10001 characters.
    void failed_answer_keeps_areas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray();
        QTest::newRow("502") << 502 << QByteArray();
        QTest::newRow("404") << 404 << QByteArray();
        QTest::newRow("cut off") << 200 << QByteArray("{\"home\":\"K:1\",\"areas\":[{\"canon");
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]");
        QTest::newRow("areas not a list") << 200 << QByteArray("{\"home\":null,\"areas\":7}");
        QJsonArray many;
        // The loop bound is inclusive, so it makes maxAreas + 1 entries.
        for (int i = 0; i <= int(DocumentLimits::maxAreas); ++i)
            many.append(QJsonObject { { QStringLiteral("canonicalName"), QStringLiteral("X:%1").arg(i) } });
        QTest::newRow("more areas than any country has") << 200 << areasDocument(many);
        QJsonArray longName = threeAreas();
        longName.append(areaJson(QStringLiteral("K:4"), QString(10'001, QLatin1Char('x'))));
        QTest::newRow("a name of 10001 characters") << 200 << areasDocument(longName, QStringLiteral("K:1"));
    }
    // Opens the water factor with its one signal, then runs a failing cycle. Areas, selection,
    // stack and signals must all stay the same, no rows may be removed, and the loss must be
    // reported on the system service.
    void failed_answer_keeps_areas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Fixture f;
        serveChamWithWaterSignal(f);
        f.startFirst();
        Area *selected = f.service->getSelectedArea();
        Factor *water = selected->factors().at(1);
        runToEnd(f.service->addFactorToStack(water));
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("K:1.water")).size(), 1);
        QAbstractItemModel *model = f.service->areaModel();
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);

        f.api->areasStatus = status;
        // Rows with an empty body change only the status, so the earlier good body is still served
        // under the error status.
        if (!body.isEmpty())
            f.api->areasBody = body;
        f.cycle();
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:2", "K:3" }));
        QCOMPARE(f.service->getSelectedArea(), selected);
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ water }));
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("K:1.water")).size(), 1);
        QCOMPARE(removed.count(), 0);
        QVERIFY(f.system.connectionLost());
        QVERIFY(!f.service->isLoading());

        // The next good cycle merges into the same objects: no first load again.
        f.api->areasStatus = 200;
        // Changes only K:1's value; matching objects and no reset show the next good cycle merged
        // instead of loading from the start.
        QJsonArray next = threeAreas();
        QJsonObject changed = next.at(0).toObject();
        changed.insert(QStringLiteral("statusValue"), 0.55);
        next.replace(0, changed);
        f.api->areasBody = areasDocument(next, QStringLiteral("K:1"));
        f.cycle();
        QCOMPARE(f.service->getSelectedArea(), selected);
        QCOMPARE(selected->statusValue(), 0.55);
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ water }));
        QCOMPARE(reset.count(), 0);
    }

    // `lost` is whether the system service ends up marked lost. Error statuses and unreadable
    // bodies are reported by the service. A dropped connection is left to the request frame, and
    // this fixture gives the fake no reportsTo, so that row expects false.
    void factor_failure_keeps_stack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<bool>("lost"); // the service reports it (the request frame does for connections)
        QTest::newRow("500") << 500 << false << true;
        QTest::newRow("502") << 502 << false << true;
        QTest::newRow("unreadable 200") << 200 << false << true;
        QTest::newRow("no connection") << -1 << true << false;
    }
    // Builds the path weather then heat and selects heat's signal "a". Then every factor request
    // fails through timer cycles, two explicit cycles, and a step back up and down. The stack, the
    // selected signal, the signals and the area's children must all come through unchanged.
    void factor_failure_keeps_stack()
    {
        QFETCH(int, status);
        QFETCH(bool, connection);
        QFETCH(bool, lost);
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        const QByteArray root = rootWithChildren(QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), root);
        const QJsonObject weatherJson
            = QJsonDocument::fromJson(root).object().value("factors").toArray().at(0).toObject();
        f.api->factorBodies.insert(QStringLiteral("K:1.weather"), compact(weatherJson));
        f.api->signalBodies.insert(
            QStringLiteral("K:1.weather.heat"), j("[{'signalId':'a','signalData':{'id':'1','value':3.5}}]"));
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        Factor *weather = area->factors().at(0);
        runToEnd(f.service->addFactorToStack(weather));
        Factor *heat = weather->factors().at(0);
        runToEnd(f.service->addFactorToStack(heat));
        // Selects by pointer to the first heat signal; the later check reads its id back as "a".
        f.service->setSelectedSignalID(f.service->getFactorSignalData("K:1.weather.heat").at(0).get());

        // Every factor request fails for two cycles, and on the way up and down.
        const QHash<QString, QByteArray> bodies = f.api->factorBodies;
        if (connection) {
            f.api->factorConnectionFails = true;
        } else {
            for (const char *name : { "K:1.root", "K:1.weather", "K:1.weather.heat" }) {
                f.api->factorStatus.insert(name, status);
                // A 200 with a body that breaks off after the first key, so that row tests an
                // unreadable answer rather than an error status.
                if (status == 200)
                    f.api->factorBodies.insert(name, "{\"canonicalName\":");
            }
        }
        // 120 s takes the timer through periodic cycles while the failures are in force.
        f.time.clock.advance(120s);
        f.cycle();
        f.cycle();
        runToEnd(f.service->removeLastFactorFromStack());
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ weather }));
        runToEnd(f.service->addFactorToStack(heat));
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ weather, heat }));
        QCOMPARE(f.service->selectedSignalID(), QStringLiteral("a"));
        QCOMPARE(f.service->getFactorSignalData("K:1.weather.heat").size(), 1);
        QCOMPARE(area->factors().size(), 2);
        QCOMPARE(f.system.connectionLost(), lost);
        // Selecting the area again keeps its factors too.
        runToEnd(f.service->setSelectedArea(f.service->getAreaByCN("K:2")));
        runToEnd(f.service->setSelectedArea(area));
        QCOMPARE(area->factors().size(), 2);
        QCOMPARE(area->factors().at(0), weather);

        // Gone for real: back to the area level.
        f.api->factorConnectionFails = false;
        f.api->factorStatus.clear();
        f.api->factorBodies = bodies;
        runToEnd(f.service->addFactorToStack(weather));
        // With answers back, only the weather group's body is taken away, so the next cycle finds
        // that group gone and returns the stack to the area level.
        f.api->factorBodies.remove(QStringLiteral("K:1.weather"));
        f.cycle();
        QVERIFY(f.service->factorStack().isEmpty());
    }

    // The path root, weather, heat is opened. Then the root and weather still answer, but
    // weather's children now list only rain. The path must end, and this is not counted as a lost
    // connection.
    void factor_left_its_parent()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        const QByteArray root = rootWithChildren(QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), root);
        const QJsonObject weatherJson
            = QJsonDocument::fromJson(root).object().value("factors").toArray().at(0).toObject();
        f.api->factorBodies.insert(QStringLiteral("K:1.weather"), compact(weatherJson));
        f.api->factorBodies.insert(QStringLiteral("K:1.weather.heat"),
            compact(factorJson(QStringLiteral("K:1.weather.heat"), QStringLiteral("measurement"), 0.6)));
        f.startFirst();
        Factor *weather = f.service->getSelectedArea()->factors().at(0);
        runToEnd(f.service->addFactorToStack(weather));
        runToEnd(f.service->addFactorToStack(weather->factors().at(0)));
        QCOMPARE(f.service->factorStackDepth(), 2);
        // The root still answers, the weather group still answers, but heat has left the group.
        QJsonObject rootJson = QJsonDocument::fromJson(root).object();
        QJsonArray children = rootJson.value("factors").toArray();
        QJsonObject emptied = children.at(0).toObject();
        emptied.insert(QStringLiteral("factors"),
            QJsonArray { factorJson(QStringLiteral("K:1.weather.rain"), QStringLiteral("measurement")) });
        children.replace(0, emptied);
        rootJson.insert(QStringLiteral("factors"), children);
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), compact(rootJson));
        // An empty list keeps heat's own signal request answering, so only the parent's listing
        // can end the path.
        f.api->signalBodies.insert(QStringLiteral("K:1.weather.heat"), "[]");
        f.cycle();
        QVERIFY(f.service->factorStack().isEmpty());
        QVERIFY(!f.system.connectionLost());
    }

    // A signals body that is not a list must not stop the cycle. The areas still merge (K:1 goes
    // to 0.65), the shown signal stays, a log line is written and a loss is reported.
    void signals_not_a_list_keep_the_old_ones()
    {
        Fixture f;
        serveChamWithWaterSignal(f);
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        runToEnd(f.service->addFactorToStack(area->factors().at(1)));
        m_log->mark();
        f.api->signalBodies.insert(QStringLiteral("K:1.water"), j("{'signalId':'a'}"));
        QJsonArray next = threeAreas();
        QJsonObject changed = next.at(0).toObject();
        changed.insert(QStringLiteral("statusValue"), 0.65);
        next.replace(0, changed);
        f.api->areasBody = areasDocument(next, QStringLiteral("K:1"));
        f.cycle();
        // The cycle went on to the merge; the signals shown stay.
        QCOMPARE(area->statusValue(), 0.65);
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("K:1.water")).size(), 1);
        QCOMPARE(f.service->factorStackDepth(), 1);
        QVERIFY(m_log->text().contains(QStringLiteral("Signals of K:1.water could not be read")));
        QVERIFY(f.system.connectionLost());

        // An error status keeps them as well.
        f.system.setConnectionLost(false);
        f.api->signalBodies.insert(QStringLiteral("K:1.water"), "[]");
        f.api->signalStatus.insert(QStringLiteral("K:1.water"), 503);
        // Called directly rather than through a cycle; it must keep the list and still clear the
        // loading flag.
        runToEnd(f.service->updateFactorSignals(QStringLiteral("K:1.water"), FactorClass::event));
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("K:1.water")).size(), 1);
        QVERIFY(f.system.connectionLost());
        QVERIFY(!f.service->isLoading());
    }

    // Every geocoding answer fails to parse. That ends the geographic pass, but the first load
    // still goes on to the selected area's factors, and the next cycle's pass asks again.
    void geocoding_shape_ends_only_the_pass()
    {
        // Made before the service, so that it outlives the service's passes.
        auto geocoder = std::make_unique<ShapelessGeocoder>();
        // Locals are destroyed in reverse order, so the provider and geocoder, made before `f`,
        // outlive the service and any pass it started.
        ShapelessGeocoder *lookups = geocoder.get();
        // The second argument is a lambda that returns no value for any name.
        MapInfoProvider provider(
            std::move(geocoder), [](const QString &) { return std::optional<QByteArray>(); });
        Fixture f;
        f.service->setMapInfoProvider(&provider);
        QJsonArray list = threeAreas();
        // Put first in the list; the test expects exactly one lookup per pass.
        list.prepend(areaJson(QStringLiteral("Atlantis"), QStringLiteral("Atlantis")));
        f.api->areasBody = areasDocument(list, QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        m_log->mark();
        f.startFirst();
        QCOMPARE(lookups->lookups, 1);
        // The first load went on to the factors of the selected area.
        QCOMPARE(f.service->getSelectedArea()->factors().size(), 2);
        QVERIFY(m_log->text().contains(QStringLiteral("Filling the geographic information ended early")));
        f.cycle();
        QCOMPARE(lookups->lookups, 2); // asked again by the next pass
        QTest::qWait(20); // the outline fills started by the passes end
    }

    // A dropped areas request must leave the rows untouched, with no dataChanged or removals. The
    // service announces changed exactly twice, for loading on and off.
    void connection_failure_keeps_areas()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.startFirst();
        Area *selected = f.service->getSelectedArea();
        QCOMPARE(selected->factors().size(), 2);
        QSignalSpy changed(f.service->areaModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy removed(f.service->areaModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy notified(f.service.get(), &SituationService::changed);
        f.api->areasConnectionFails = true;
        f.cycle();
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:2", "K:3" }));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(removed.count(), 0);
        QVERIFY(!f.service->isLoading());
        QCOMPARE(notified.count(), 2); // loading, then done

        // Selecting an area without a connection keeps the factors it shows.
        f.api->areasConnectionFails = false;
        // Areas answer again, but factor requests now fail, so switching back to K:1 cannot reload
        // its factors and must keep the two it shows.
        f.api->factorConnectionFails = true;
        f.time.clock.advance(120s);
        runToEnd(f.service->setSelectedArea(f.service->getAreaByCN(QStringLiteral("K:2"))));
        runToEnd(f.service->setSelectedArea(selected));
        QCOMPARE(selected->factors().size(), 2);
        QVERIFY(!f.service->isLoading());
    }

    // A FactorListModel bound to the selected area must follow the merge. Weather's new value
    // gives one dataChanged, the new health child one rowsInserted, and weather stays the same
    // object.
    void children_of_the_selected_area()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        QCOMPARE(area->factors().size(), 2);
        QPointer<Factor> weather = area->factors().at(0);
        FactorListModel children;
        children.setRecord(area);
        QCOMPARE(children.rowCount(), 2);
        QSignalSpy childChanged(&children, &QAbstractItemModel::dataChanged);
        QSignalSpy childInserted(&children, &QAbstractItemModel::rowsInserted);

        // The next cycle merges into the same objects; a new child is appended.
        QJsonObject root = QJsonDocument::fromJson(rootWithChildren(QStringLiteral("K:1"))).object();
        QJsonArray list = root.value(QStringLiteral("factors")).toArray();
        QJsonObject weatherJson = list.at(0).toObject();
        weatherJson.insert(QStringLiteral("statusValue"), 0.45);
        list.replace(0, weatherJson);
        list.append(factorJson(QStringLiteral("K:1.health"), QStringLiteral("state"), 0.1));
        root.insert(QStringLiteral("factors"), list);
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), compact(root));
        f.cycle();
        QCOMPARE(area->factors().size(), 3);
        QCOMPARE(area->factors().at(0), weather.data());
        QCOMPARE(weather->statusValue(), 0.45);
        QCOMPARE(childChanged.count(), 1);
        QCOMPARE(childInserted.count(), 1);
        QCOMPARE(children.rowCount(), 3);
    }

    // Children that a later answer no longer lists leave the screen, and a
    // path into one of them ends at the area.
    void gone_children_leave()
    {
        Fixture f;
        serveChamWithWaterSignal(f);
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        QPointer<Factor> weather = area->factors().at(0);
        QPointer<Factor> water = area->factors().at(1);
        runToEnd(f.service->addFactorToStack(water));
        FactorListModel children;
        children.setRecord(area);
        QCOMPARE(children.rowCount(), 2);

        // Drops the water entry (index 1) and adds health, so the area keeps two children with
        // different members.
        QJsonObject root = QJsonDocument::fromJson(rootWithChildren(QStringLiteral("K:1"))).object();
        QJsonArray list = root.value(QStringLiteral("factors")).toArray();
        list.removeAt(1);
        list.append(factorJson(QStringLiteral("K:1.health"), QStringLiteral("state"), 0.1));
        root.insert(QStringLiteral("factors"), list);
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), compact(root));
        // Water's own request no longer has a body, so the opened path into it cannot be kept.
        f.api->factorBodies.remove(QStringLiteral("K:1.water"));
        f.cycle();
        // Needed before the QPointer check, because removed factors are deleted through the
        // deferred-delete queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(area->factors().size(), 2);
        QCOMPARE(area->factors().at(0), weather.data());
        QCOMPARE(area->factors().at(1)->canonicalName(), QStringLiteral("K:1.health"));
        QVERIFY(!water);
        QCOMPARE(children.rowCount(), 2);
        QVERIFY(f.service->factorStack().isEmpty());
        QVERIFY(!f.service->isLoading());
    }

    // Covers pushing onto the stack, ancestors, signal sorting, pushing the top factor again, and
    // popping more than the stack holds.
    void factor_stack()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.api->factorBodies.insert(QStringLiteral("K:1.weather"),
            compact(QJsonDocument::fromJson(rootWithChildren(QStringLiteral("K:1")))
                        .object()
                        .value(QStringLiteral("factors"))
                        .toArray()
                        .at(0)
                        .toObject()));
        // Served as id 2 (value 12) before id 1 (value 3.5); after sorting by id, index 0 has id
        // "1" and index 1 has value 12.
        f.api->signalBodies.insert(QStringLiteral("K:1.weather.heat"),
            j("[{'signalId':'b','signalData':{'id':'2','value':12}},{'signalId':'a','signalData':{'id':'1','"
              "value':3.5}}]"));
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        Factor *weather = area->factors().at(0);
        QVERIFY(f.service->getSelectedFactorAncestors().isEmpty()); // area selected, stack empty

        QSignalSpy notified(f.service.get(), &SituationService::changed);
        runToEnd(f.service->addFactorToStack(weather));
        QCOMPARE(f.service->getSelectedFactor(), weather);
        Factor *heat = weather->factors().at(0);
        runToEnd(f.service->addFactorToStack(heat));
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ weather, heat }));
        // Ancestors of heat are the area and weather; the selected factor itself is not included.
        QCOMPARE(f.service->getSelectedFactorAncestors(), QList<SituationData *>({ area, weather }));
        const FactorSignalDataList heatSignals
            = f.service->getFactorSignalData(QStringLiteral("K:1.weather.heat"));
        QCOMPARE(heatSignals.size(), 2);
        QCOMPARE(heatSignals.at(0)->id, QStringLiteral("1")); // sorted by id
        QCOMPARE(static_cast<const FactorSignalDataMeasurement &>(*heatSignals.at(1)).value, 12.0);

        // The same factor again: fetched, not pushed, not announced at the end.
        f.api->signalCalls.clear();
        notified.clear();
        runToEnd(f.service->addFactorToStack(heat));
        QCOMPARE(f.service->factorStack().size(), 2);
        QCOMPARE(f.api->signalCalls, QStringList({ "K:1.weather.heat" }));
        QCOMPARE(notified.count(), 2); // only the loading flag of the fetch

        // Five from a stack of two: empty, and nothing to refresh.
        f.api->factorCalls.clear();
        // Asking for 5 from a stack of 2 empties it. No factor request is made, because the area
        // is shown again.
        runToEnd(f.service->removeFactorsFromStack(5));
        QVERIFY(f.service->factorStack().isEmpty());
        QVERIFY(f.api->factorCalls.isEmpty());
        // Zero on an empty stack leaves it empty.
        runToEnd(f.service->removeFactorsFromStack(0));
        QVERIFY(f.service->factorStack().isEmpty());
    }

    // Water is opened and a signal "s1" is selected. K:1.water has no body in this fake, so the
    // next cycle's request for it fails, and the stack and the selected signal must both be
    // cleared.
    void factor_gone_empties_stack()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.startFirst();
        Factor *water = f.service->getSelectedArea()->factors().at(1);
        runToEnd(f.service->addFactorToStack(water));
        f.service->setSelectedSignalID(nullptr);
        // A bare event signal whose only field set is signalId; setSelectedSignalID is checked
        // here through that id alone.
        auto signal = std::make_shared<FactorSignalDataEvent>();
        signal->signalId = QStringLiteral("s1");
        f.service->setSelectedSignalID(signal.get(), false);
        QCOMPARE(f.service->selectedSignalID(), QStringLiteral("s1"));
        // The next cycle asks for the selected factor: 404.
        f.cycle();
        QVERIFY(f.api->factorCalls.contains(QStringLiteral("K:1.water")));
        QVERIFY(f.service->factorStack().isEmpty());
        QVERIFY(!f.service->selectedSignalID());
    }

    // A cycle's answer for weather is held back. Meanwhile the user goes back to the area and
    // opens water. When the held answer arrives, the path must still be just water.
    void stale_factor_answer_discarded()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.startFirst();
        Area *area = f.service->getSelectedArea();
        Factor *weather = area->factors().at(0);
        Factor *water = area->factors().at(1);
        runToEnd(f.service->addFactorToStack(weather));
        // The answer for the weather group (404) arrives after the user went back
        // and opened another factor; it must not reset the new path.
        CallGate gate;
        // Set only around the refresh() call, so the stack changes that follow are not held at
        // this gate.
        f.api->factorGate = &gate;
        auto pending = f.service->refresh();
        f.api->factorGate = nullptr;
        runToEnd(f.service->removeLastFactorFromStack());
        runToEnd(f.service->addFactorToStack(water));
        gate.release();
        runToEnd(std::move(pending));
        QCOMPARE(f.service->factorStack(), QList<Factor *>({ water }));
    }

    // Selecting the current area again clears the stack, announces once and records no previous
    // area. setAndFocusSelectedArea to K:2 asks for focus at once, loads K:2's factors later, and
    // records K:1 as previous.
    void select_area()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        f.api->factorBodies.insert(QStringLiteral("K:2.root"), rootWithChildren(QStringLiteral("K:2")));
        f.startFirst();
        Area *home = f.service->getSelectedArea();
        runToEnd(f.service->addFactorToStack(home->factors().at(0)));
        QSignalSpy notified(f.service.get(), &SituationService::changed);
        // The selected one again: stack and signal cleared, announced.
        runToEnd(f.service->setSelectedArea(home));
        QVERIFY(f.service->factorStack().isEmpty());
        QCOMPARE(notified.count(), 1);
        QVERIFY(!f.service->getPreviousArea());

        Area *other = f.service->getAreaByCN(QStringLiteral("K:2"));
        QVERIFY(other->factors().isEmpty());
        f.service->setAndFocusSelectedArea(other);
        QVERIFY(f.service->focusRequested());
        // setAndFocusSelectedArea returns nothing to await, so QTRY_COMPARE spins the loop until
        // K:2's two children arrive.
        QTRY_COMPARE(other->factors().size(), 2);
        QCOMPARE(f.service->getSelectedArea(), other);
        QCOMPARE(f.service->getPreviousArea(), home);
        QVERIFY(!f.service->isLoading());
    }

    // Each start requests the areas, so two starts make two calls but one timer and one start log
    // line. The timer fires at 60 s: at 59 s there is no call, at 60 s a third, and 120 s later
    // two more, five in all. Reset stops it, leaving no active timers and no calls for 600 s.
    void timer_and_reset()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        m_log->mark();
        f.service->start();
        f.service->start(); // one timer only
        QTRY_VERIFY(!f.service->isLoading());
        QCOMPARE(f.api->areasCalls, 2);
        QCOMPARE(
            m_log->text().count(QStringLiteral("Starting situation refresh background refresh task")), 1);
        f.time.clock.advance(59s);
        QCOMPARE(f.api->areasCalls, 2);
        f.time.clock.advance(1s);
        QCOMPARE(f.api->areasCalls, 3);
        f.time.clock.advance(120s);
        QCOMPARE(f.api->areasCalls, 5);

        auto signal = std::make_shared<FactorSignalDataMeasurement>();
        f.service->reset();
        QVERIFY(m_log->text().contains(QStringLiteral("Stopping situation refresh background refresh task")));
        QVERIFY(f.service->getAreas().isEmpty());
        QVERIFY(!f.service->selectedAreaCN());
        QCOMPARE(f.time.clock.activeTimers(), 0);
        f.time.clock.advance(600s);
        QCOMPARE(f.api->areasCalls, 5);
    }

    // After a lost connection the cycles come 5, 10, 20 and 40 s apart, then every 60 s, each
    // pause counted from the failure; the first success brings back the 60-s cycle from there.
    void retry_after_a_loss_data()
    {
        // "drop" makes the areas request fail to connect, "503" answers with that status, and
        // "elsewhere" marks the loss on the system service without an areas failure.
        QTest::addColumn<QString>("loss"); // how the loss shows: dropped areas request, 503, another request
        QTest::addColumn<int>("failures"); // failing cycles before one succeeds
        QTest::addColumn<QList<int>>("calls"); // seconds after the loss at which the areas are asked for
        // Worked row: the failing call is at 0 and the retry at 5 succeeds, so the 60-s cycle
        // resumes from 5, giving 65 and 125. With two failures the calls are 0 and 5 failing, 15
        // succeeding, then 75 and 135.
        QTest::newRow("one failure") << "drop" << 1 << QList<int> { 0, 5, 65, 125 };
        QTest::newRow("two failures") << "drop" << 2 << QList<int> { 0, 5, 15, 75, 135 };
        QTest::newRow("five failures: then every 60 s")
            << "drop" << 5 << QList<int> { 0, 5, 15, 35, 75, 135, 195 };
        QTest::newRow("seven failures") << "drop" << 7 << QList<int> { 0, 5, 15, 35, 75, 135, 195, 255, 315 };
        QTest::newRow("error answers count as a loss") << "503" << 3 << QList<int> { 0, 5, 15, 35, 95 };
        // A loss reported by another request brings the first areas call 5 s later, and that call
        // succeeds.
        QTest::newRow("a loss seen by another request") << "elsewhere" << 0 << QList<int> { 5, 65, 125 };
    }
    void retry_after_a_loss()
    {
        QFETCH(QString, loss);
        QFETCH(int, failures);
        QFETCH(QList<int>, calls);
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        // With reportsTo set, the fake itself marks the loss on the system service.
        f.api->reportsTo = &f.system;
        f.startFirst();
        f.time.clock.advance(30s);
        // After the first load and a 30 s advance, the next tick is 30 s away; that tick is the
        // failing call, counted as second 0. For "elsewhere" the loss is the setConnectionLost
        // call made now.
        const qint64 lossMs = f.time.clock.nowMs() + (loss == QLatin1String("elsewhere") ? 0 : 30'000);
        f.api->areasCallTimes.clear();
        m_log->mark();

        auto fail = [&](bool on) {
            if (loss == QLatin1String("503"))
                f.api->areasStatus = on ? 503 : 200;
            else
                f.api->areasConnectionFails = on;
        };
        if (loss == QLatin1String("elsewhere"))
            f.system.setConnectionLost(true);
        else
            fail(true);
        // One second at a time, so that the failures end right after the last failing call.
        for (int second = 0; second < calls.last() + 31; ++second) {
            f.time.clock.advance(1s);
            QTRY_VERIFY(!f.service->isLoading());
            if (f.api->areasCallTimes.size() >= failures)
                fail(false);
        }
        QList<int> seen;
        for (qint64 at : std::as_const(f.api->areasCallTimes))
            seen << int((at - lossMs) / 1000);
        QCOMPARE(seen, calls);
        QCOMPARE(f.service->retryAttempt(), 0);
        QVERIFY(!f.system.connectionLost());
        QCOMPARE(m_log->text().count(QStringLiteral("Situation refresh works again")), 1);
        // "elsewhere" has no failing call, yet its one scheduled retry still logs once, hence
        // max(1, failures).
        QCOMPARE(m_log->text().count(QStringLiteral("next situation refresh in")), std::max(1, failures));
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:2", "K:3" }));
    }

    // The cycle is held at the root factor request, the user signs out, and then the cycle's
    // answer is released. Nothing from it may appear in the reset service.
    void reset_during_a_cycle()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->factorBodies.insert(QStringLiteral("K:1.root"), rootWithChildren(QStringLiteral("K:1")));
        CallGate gate;
        f.api->factorGate = &gate;
        f.service->start();
        // The outlines are read on a worker first; then the cycle waits at the gate.
        QTRY_COMPARE(f.api->factorCalls, QStringList({ "K:1.root" }));
        // Sign-out while the cycle waits: its result must not come back.
        f.service->reset();
        f.api->factorGate = nullptr;
        gate.release();
        QTRY_VERIFY(!f.service->isLoading());
        // The released cycle resumes through queued events; this lets it finish before the empty
        // state is checked.
        finishReleasedWork();
        QVERIFY(f.service->getAreas().isEmpty());
        QVERIFY(!f.service->selectedAreaCN());
    }

    // Thousands of records take longer than a frame: a first load makes them a slice at a time
    // with the event loop in between, and shows them together; a sign-out in between keeps none.
    void first_load_in_slices_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("whole load") << false;
        QTest::newRow("signed out in between") << true;
    }
    // 640 areas arrive with a zero slice, which per the comment above means a turn every 64
    // records, so ten slices. A zero-interval timer observes each event-loop turn during loading
    // and records how many areas are visible.
    void first_load_in_slices()
    {
        QFETCH(bool, signOut);
        const std::chrono::nanoseconds slice = SituationService::firstLoadSlice;
        SituationService::firstLoadSlice = std::chrono::nanoseconds(0); // a turn every 64 records
        // Restores the static value even when a failed QVERIFY returns from the test early, so
        // later tests keep the normal slice.
        const auto restore = qScopeGuard([slice] { SituationService::firstLoadSlice = slice; });
        Fixture f;
        QJsonArray many;
        // Zero-padded to four digits (7 gives "G:0007"), so the first and last names are fixed
        // strings.
        for (int i = 0; i < 640; ++i)
            many.append(areaJson(QStringLiteral("G:%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("Ort %1").arg(i), 0.3));
        f.api->areasBody = areasDocument(many);

        int turnsWhileLoading = 0;
        QList<qsizetype> shownWhileLoading;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            if (!f.service->isLoading())
                return;
            ++turnsWhileLoading;
            shownWhileLoading << f.service->getAreas().size();
            // Signing out on the third observed turn lands in the middle of the slices.
            if (signOut && turnsWhileLoading == 3)
                f.service->reset();
        });
        turns.start();
        f.service->start();
        QTRY_VERIFY(!f.service->isLoading());
        turns.stop();
        finishReleasedWork();

        // Requires enough turns to prove that the loop ran between slices: at least 5 for the
        // whole load, at least 3 when signed out on the third turn.
        QVERIFY2(turnsWhileLoading >= (signOut ? 3 : 5), qPrintable(QString::number(turnsWhileLoading)));
        // None or all of them, never a part.
        for (qsizetype shown : std::as_const(shownWhileLoading))
            QVERIFY2(shown == 0 || shown == 640, qPrintable(QString::number(shown)));
        if (signOut) {
            QVERIFY(f.service->getAreas().isEmpty());
            QVERIFY(!f.service->selectedAreaCN());
            return;
        }
        const QList<Area *> areas = f.service->getAreas();
        QCOMPARE(areas.size(), 640);
        QCOMPARE(areas.first()->canonicalName(), QStringLiteral("G:0000"));
        QCOMPARE(areas.last()->canonicalName(), QStringLiteral("G:0639"));
        QCOMPARE(f.service->areaModel()->rowCount(), 640);
    }

    // A cycle waits for a slow areas answer while the timer ticks and the user
    // presses refresh: no second cycle starts; ticks are dropped, presses are
    // served by one cycle after it, and each press completes only then.
    void one_cycle_at_a_time_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("cyclesAfter");
        QTest::newRow("tick") << 1 << 0 << 0;
        QTest::newRow("two ticks") << 2 << 0 << 0;
        QTest::newRow("refresh") << 0 << 1 << 1;
        QTest::newRow("three refreshes and a tick") << 1 << 3 << 1;
    }
    // The held cycle is started by the 60 s tick; the areasCalls count of 2 is the first load plus
    // that tick. Further ticks are each dropped with a log line. Presses wait for the held cycle,
    // and one cycle after it completes all of them. The timer then runs on.
    void one_cycle_at_a_time()
    {
        QFETCH(int, ticks);
        QFETCH(int, refreshes);
        QFETCH(int, cyclesAfter);
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.startFirst();
        CallGate gate;
        f.api->areasGate = &gate;
        f.time.clock.advance(60s);
        QCOMPARE(f.api->areasCalls, 2);
        QVERIFY(f.service->isRefreshing());
        m_log->mark();

        int completed = 0;
        std::vector<QCoro::Task<void>> presses;
        for (int i = 0; i < refreshes; ++i)
            presses.push_back([](SituationService *service, int &done) -> QCoro::Task<void> {
                co_await service->refresh();
                ++done;
            }(f.service.get(), completed));
        // 60 s per tick; with ticks at 0 the clock does not move.
        f.time.clock.advance(60s * ticks);
        QCOMPARE(f.api->areasCalls, 2);
        QCOMPARE(completed, 0);
        QCOMPARE(m_log->text().count(QStringLiteral("the periodic refresh waits for the next tick")), ticks);

        f.api->areasGate = nullptr;
        gate.release();
        QTRY_VERIFY(!f.service->isRefreshing());
        // One follow-up cycle when there were presses, none for ticks alone.
        QCOMPARE(f.api->areasCalls, 2 + cyclesAfter);
        QCOMPARE(completed, refreshes);
        QVERIFY(!f.service->isLoading());
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:2", "K:3" }));
        // The timer goes on as before.
        f.time.clock.advance(60s);
        QTRY_COMPARE(f.api->areasCalls, 3 + cyclesAfter);
    }

    // A cycle of an ended session still waiting for its answer holds up
    // nothing of the next session, and its late answer changes nothing.
    void new_session_not_held_up()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        CallGate gate;
        f.api->areasGate = &gate;
        f.service->start();
        // start() reaches the areas request before it returns, so one call is counted and that
        // request is held at the gate.
        QCOMPARE(f.api->areasCalls, 1);
        f.service->reset();
        QVERIFY(!f.service->isRefreshing());
        f.api->areasGate = nullptr;
        f.api->areasBody
            = areasDocument(QJsonArray { areaJson(QStringLiteral("K:2"), QStringLiteral("Amberg")) });
        f.service->start();
        QCOMPARE(f.api->areasCalls, 2);
        QTRY_VERIFY(!f.service->isLoading());
        QCOMPARE(keys(*f.service), QStringList({ "K:2" }));

        gate.release();
        QTRY_VERIFY(!f.service->isRefreshing());
        finishReleasedWork();
        QCOMPARE(keys(*f.service), QStringList({ "K:2" }));
        QCOMPARE(f.api->areasCalls, 2);
        QVERIFY(!f.service->isLoading());
    }

    // Changing the locale code must bring one more areas request; QTRY_COMPARE waits for it.
    void language_change_refreshes()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas());
        f.startFirst();
        const int calls = f.api->areasCalls;
        f.system.setLocaleCode(QStringLiteral("de"));
        QTRY_COMPARE(f.api->areasCalls, calls + 1);
    }

    // K:9 carries a threshold given as text instead of a number. The test expects it listed under
    // the key "K:9 2" in its list position, kept as the same object over two cycles with no
    // insertions, and still found by getAreaByCN("K:9").
    void placeholders_stay_single()
    {
        Fixture f;
        QJsonArray list = threeAreas();
        QJsonObject bad = areaJson(QStringLiteral("K:9"), QStringLiteral("Fehler"));
        bad.insert(QStringLiteral("statusThresholdYellow"), QStringLiteral("0.4"));
        list.insert(1, bad);
        f.api->areasBody = areasDocument(list);
        f.startFirst();
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:9 2", "K:2", "K:3" }));
        QPointer<Area> placeholder = f.service->areas().at(1);
        QSignalSpy inserted(f.service->areaModel(), &QAbstractItemModel::rowsInserted);
        f.cycle();
        f.cycle();
        QCOMPARE(keys(*f.service), QStringList({ "K:1", "K:9 2", "K:2", "K:3" }));
        QCOMPARE(f.service->areas().at(1), placeholder.data());
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(f.service->getAreaByCN(QStringLiteral("K:9")), placeholder.data());
    }

    // A SignalListModel follows factor "L". It fills only when updateFactorSignals runs. A change
    // in one signal's state gives one dataChanged at that row, and an equal answer stays quiet.
    void signal_rows()
    {
        Fixture f;
        f.api->areasBody = areasDocument(threeAreas(), QStringLiteral("K:1"));
        f.api->signalBodies.insert(QStringLiteral("L"),
            j("[{'signalId':'a','signalData':{'id':'1','state':'ok'}},{'signalId':'b','signalData':{'id':'2',"
              "'state':'ok'}}]"));
        f.startFirst();
        SignalListModel model(f.service.get());
        // "L" is not a factor of any loaded area; the model reads the list the service keeps under
        // that name.
        model.setFactorCanonicalName(QStringLiteral("L"));
        QCOMPARE(model.rowCount(), 0);
        runToEnd(f.service->updateFactorSignals(QStringLiteral("L"), FactorClass::state));
        QCOMPARE(model.rowCount(), 2);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        f.api->signalBodies.insert(QStringLiteral("L"),
            j("[{'signalId':'a','signalData':{'id':'1','state':'ok'}},{'signalId':'b','signalData':{'id':'2',"
              "'state':'down'}}]"));
        runToEnd(f.service->updateFactorSignals(QStringLiteral("L"), FactorClass::state));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // Only "b", at row 1, changed state, so only that row is reported.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model.data(model.index(1), SignalListModel::StateRole).toString(), QStringLiteral("down"));
        // Nothing new: quiet.
        runToEnd(f.service->updateFactorSignals(QStringLiteral("L"), FactorClass::state));
        QCOMPARE(changed.count(), 1);

        // Without a connection the stored list stays.
        f.api->signalConnectionFails = true;
        runToEnd(f.service->updateFactorSignals(QStringLiteral("L"), FactorClass::state));
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("L")).size(), 2);
        // A body that is not a list keeps them too; the loading flag is cleared.
        f.api->signalConnectionFails = false;
        f.api->signalBodies.insert(QStringLiteral("L"), j("{'signalId':'a'}"));
        runToEnd(f.service->updateFactorSignals(QStringLiteral("L"), FactorClass::state));
        QCOMPARE(f.service->getFactorSignalData(QStringLiteral("L")).size(), 2);
        QVERIFY(!f.service->isLoading());
    }
};

// Creates the application object that the event-loop checks need and runs each private slot in
// declaration order, feeding each test its _data rows. The .moc include that follows provides the
// meta-object code for the class declared in this .cpp.
QTEST_MAIN(TestSituationService)
#include "tst_situation_service.moc"
