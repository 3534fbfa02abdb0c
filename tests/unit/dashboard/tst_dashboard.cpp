// The dashboard's rules (layout, area list, second card, area choice) and the
// area choice page (filter, order, selection).

#include "display_test_support.h"
#include "pages/all_areas/all_areas_page.h"
#include "pages/dashboard/dashboard_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <qcoro/qcorotimer.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Turns areas into their display names so QCOMPARE and QTEST compare plain string lists; a null
// pointer becomes "<gone>" instead of being dereferenced, so an area that vanished shows up as a
// readable mismatch.
QStringList namesOf(const QList<Area *> &areas)
{
    QStringList names;
    for (const Area *area : areas)
        names << (area ? area->displayName() : QStringLiteral("<gone>"));
    return names;
}

// Areas Bonn, aachen, Köln, Zell, Essen; "home" marks the home area.
QByteArray fiveAreas(const QString &home = {})
{
    // The five names give the order and filter tests one lower-case initial ("aachen") and one
    // non-ASCII letter ("Köln"). With no home the argument stays empty and is passed on to
    // areasDocument as it is.
    return areasDocument({ areaJson(QStringLiteral("K:bonn"), QStringLiteral("Bonn")),
                             areaJson(QStringLiteral("K:aachen"), QStringLiteral("aachen")),
                             areaJson(QStringLiteral("K:koeln"), QStringLiteral("K\u00f6ln")),
                             areaJson(QStringLiteral("K:zell"), QStringLiteral("Zell")),
                             areaJson(QStringLiteral("K:essen"), QStringLiteral("Essen")) },
        home);
}

} // namespace

// Each slot builds its own ServiceRig, loads areas with rig.cycle() and only then attaches a
// DashboardController or AllAreasPageController through setService, so every controller starts
// from an area list that is already loaded.
class TestDashboard : public QObject {
    Q_OBJECT

private slots:
    void layout_switch_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        // The threshold is 560 and 559.5 must still be narrow, so the rule compares the raw width:
        // rounding to the nearest whole number would turn 559.5 into 560 and make it wide.
        QTest::newRow("559: bottom bar") << 559.0 << false;
        QTest::newRow("559.5: bottom bar") << 559.5 << false;
        QTest::newRow("560: side panel") << 560.0 << true;
        QTest::newRow("1280: side panel") << 1280.0 << true;
        // A NaN width, as before any width is known, gives the wide layout.
        QTest::newRow("unknown width: side panel") << qQNaN() << true;
    }

    // Checks that the static rule and a live controller agree for the same width.
    void layout_switch()
    {
        QFETCH(double, width);
        QTEST(DashboardController::isWideLayout(width), "wide");
        ServiceRig rig;
        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        // A fresh controller is wide before any width is set, which is the same answer as the NaN
        // row.
        QVERIFY(dashboard.wide());
        QSignalSpy changed(&dashboard, &DashboardController::changed);
        dashboard.setWidth(width);
        QTEST(dashboard.wide(), "wide");
        // Since the controller starts wide, setWidth only emits changed when it turns the layout
        // narrow: one signal for the narrow rows, none for the wide ones.
        QCOMPARE(changed.count(), dashboard.wide() ? 0 : 1);
    }

    // Columns are the home CN, the favourite CNs, the selected CN and the side panel's expected
    // names. A selected non-favourite is pinned first, while a selected favourite keeps its sorted
    // place. The sort compares code units, so "Zell" comes before "aachen", and the home area is
    // never listed, even as a selected favourite.
    void area_list_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("selected non-favourite first") << "" << QStringList { "K:zell", "K:bonn" } << "K:koeln"
                                                      << QStringList { "K\u00f6ln", "Bonn", "Zell" };
        QTest::newRow("selected favourite at its place")
            << "" << QStringList { "K:zell", "K:bonn", "K:essen" } << "K:essen"
            << QStringList { "Bonn", "Essen", "Zell" };
        QTest::newRow("code unit order: capitals first")
            << "" << QStringList { "K:aachen", "K:zell" } << "K:zell" << QStringList { "Zell", "aachen" };
        QTest::newRow("home that is a favourite and selected: never listed")
            << "K:bonn" << QStringList { "K:bonn", "K:zell" } << "K:bonn" << QStringList { "Zell" };
        QTest::newRow("home selected, not a favourite")
            << "K:bonn" << QStringList { "K:essen" } << "K:bonn" << QStringList { "Essen" };
        QTest::newRow("nothing but the selection")
            << "" << QStringList {} << "K:essen" << QStringList { "Essen" };
    }

    void area_list()
    {
        QFETCH(QString, home);
        QFETCH(QStringList, favourites);
        QFETCH(QString, selected);
        // Favourites are seeded before the areas load, through the FavoriteAreas setting as one
        // comma-separated string of CNs.
        ServiceRig rig({ { QStringLiteral("FavoriteAreas"), favourites.join(QLatin1Char(',')) } });
        rig.api->areasBody = fiveAreas(home);
        rig.cycle();
        runToEnd(rig.service->setSelectedArea(rig.service->getAreaByCN(selected)));
        // The static composeAreaList and the model of a controller attached afterwards must both
        // yield the row's list, so each is checked against the same column.
        QTEST(namesOf(DashboardController::composeAreaList(*rig.service)), "listed");

        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        QTEST(namesOf(dashboard.areaList()->entries()), "listed");
        QCOMPARE(dashboard.homeArea(), rig.service->getHomeArea());
    }

    // The side panel follows favourites and selection row by row, never by a reset.
    void area_list_follows_changes()
    {
        // Starts with only Zell as a favourite and no pinned selection, so the panel holds one
        // row.
        ServiceRig rig({ { QStringLiteral("FavoriteAreas"), QStringLiteral("K:zell") } });
        rig.api->areasBody = fiveAreas();
        rig.cycle();
        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        DashboardAreaListModel *model = dashboard.areaList();
        QCOMPARE(namesOf(model->entries()), QStringList { "Zell" });
        // The spies count how the model reports each change: resets must stay at zero, and moves
        // and dataChanged are checked against exact numbers below.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

        // Selecting Essen, which is not a favourite, pins it at row 0 with IsFavoriteRole false.
        runToEnd(rig.service->setSelectedArea(rig.service->getAreaByCN(QStringLiteral("K:essen"))));
        QCOMPARE(namesOf(model->entries()), (QStringList { "Essen", "Zell" }));
        QCOMPARE(model->data(model->index(0), DashboardAreaListModel::IsFavoriteRole), QVariant(false));

        // Making the selected Essen a favourite leaves the order alone (Essen sorts before Zell
        // anyway), so one dataChanged flips its flag and no row moves.
        rig.service->addFavorite(QStringLiteral("K:essen"));
        QCOMPARE(namesOf(model->entries()), (QStringList { "Essen", "Zell" }));
        QCOMPARE(model->data(model->index(0), DashboardAreaListModel::IsFavoriteRole), QVariant(true));
        QCOMPARE(changes.count(), 1);

        // Bonn is inserted at its sorted place, before Essen.
        rig.service->addFavorite(QStringLiteral("K:bonn"));
        QCOMPARE(namesOf(model->entries()), (QStringList { "Bonn", "Essen", "Zell" }));
        // Removing Essen's favourite while it is selected moves it from row 1 back to the top.
        // This is the single rowsMoved counted below.
        rig.service->removeFavorite(QStringLiteral("K:essen"));
        // Still selected: back to the top, with the pin.
        QCOMPARE(namesOf(model->entries()), (QStringList { "Essen", "Bonn", "Zell" }));
        QCOMPARE(model->data(model->index(0), DashboardAreaListModel::IsFavoriteRole), QVariant(false));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moves.count(), 1);
        // The stored favourites keep the order they were added in, and the removed Essen is
        // dropped from them.
        QCOMPARE(rig.system->getFavoriteAreas(), (QStringList { "K:zell", "K:bonn" }));
    }

    // card holds the int value of DashboardController::SecondCard; area is the display name of
    // secondCardArea, empty when it is null.
    void second_card_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("selections"); // in order
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("area");

        const int previous = int(DashboardController::SecondCard::PreviousArea);
        const int choose = int(DashboardController::SecondCard::SelectArea);
        const int selected = int(DashboardController::SecondCard::SelectedArea);
        // The rows trace the rule. Home selected with nothing before gives SelectArea and no area.
        // Zell then Bonn gives PreviousArea with Zell. Zell alone gives SelectedArea with Zell.
        // With no home and no selection call, the service's selection is Bonn.
        QTest::newRow("home selected, nothing before: choose") << "K:bonn" << QStringList {} << choose << "";
        QTest::newRow("home selected again after another: the previous one")
            << "K:bonn" << QStringList { "K:zell", "K:bonn" } << previous << "Zell";
        QTest::newRow("another area selected: that one")
            << "K:bonn" << QStringList { "K:zell" } << selected << "Zell";
        QTest::newRow("no home: the selected area") << "" << QStringList {} << selected << "Bonn";
    }

    // Selections are applied in order before the controller attaches, so the card reflects the
    // service's current and previous area at that moment.
    void second_card()
    {
        QFETCH(QString, home);
        QFETCH(QStringList, selections);
        ServiceRig rig;
        rig.api->areasBody = fiveAreas(home);
        rig.cycle();
        for (const QString &name : selections)
            runToEnd(rig.service->setSelectedArea(rig.service->getAreaByCN(name)));
        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        QTEST(int(dashboard.secondCard()), "card");
        // secondCardArea is cast to Area; a null result, as for the choose card, maps to an empty
        // name so it matches the row.
        auto *area = qobject_cast<Area *>(dashboard.secondCardArea());
        QTEST(area ? area->displayName() : QString(), "area");
    }

    // Empty text lists all five in code-unit order, capitals before "aachen". Matching ignores
    // case, Ö and ö included, and finds the text anywhere in the name, as "e" in "Zell" shows.
    void area_filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty: all, by name")
            << "" << QStringList { "Bonn", "Essen", "K\u00f6ln", "Zell", "aachen" };
        QTest::newRow("capitals find lower case") << "AACH" << QStringList { "aachen" };
        QTest::newRow("case folding beyond ASCII") << "K\u00d6" << QStringList { "K\u00f6ln" };
        QTest::newRow("inside the name") << "e" << QStringList { "Essen", "Zell", "aachen" };
        QTest::newRow("no match: empty list") << "xyz" << QStringList {};
    }

    void area_filter()
    {
        QFETCH(QString, filter);
        ServiceRig rig;
        rig.api->areasBody = fiveAreas();
        rig.cycle();
        AllAreasPageController page;
        page.setService(rig.service.get());
        page.load();
        // Rows leave and come back one run at a time, never by a reset: a list still creating
        // delegates would cancel them by rows a reset no longer has.
        QAbstractItemModelTester tester(page.areas(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(page.areas(), &QAbstractItemModel::modelReset);
        // Filtering by "n" first means the row's filter is applied to an already filtered list, so
        // moves between two filtered sets are tested, not only moves from the full list.
        page.setFilterText(QStringLiteral("n"));
        page.setFilterText(filter);
        QTEST(page.areas()->displayNames(), "listed");
        // rowCount must agree with displayNames, so the names do not hold rows the model no longer
        // reports.
        QCOMPARE(page.areas()->rowCount(), page.areas()->displayNames().size());
        page.setFilterText(QString());
        QCOMPARE(
            page.areas()->displayNames(), (QStringList { "Bonn", "Essen", "K\u00f6ln", "Zell", "aachen" }));
        // Zero resets across all three filter changes; the model tester attached above checks each
        // insert and remove signal it sees.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(AllAreasPageController::filterHint(), QStringLiteral("Filter areas..."));
        Language german(true);
        // filterHint is static yet gives a different text after the language switch, so it is
        // looked up on each call rather than kept from an earlier one.
        QCOMPARE(AllAreasPageController::filterHint(), QStringLiteral("Gebiete filtern..."));
    }

    // Type-ahead in the list: the first row from the given one on (wrapping round) whose name
    // starts with what was typed, whatever the case.
    void area_type_ahead_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row");
        // Rows: Bonn, Essen, Köln, Zell, aachen.
        QTest::newRow("first match") << "e" << 0 << 1;
        QTest::newRow("case ignored") << "A" << 0 << 4;
        QTest::newRow("beyond ASCII") << "k\u00d6" << 0 << 2;
        QTest::newRow("from the row itself") << "ess" << 1 << 1;
        QTest::newRow("wraps round") << "b" << 2 << 0;
        QTest::newRow("inside a name is no match") << "ssen" << 0 << -1;
        QTest::newRow("nothing typed") << "" << 0 << -1;
    }

    void area_type_ahead()
    {
        QFETCH(QString, prefix);
        QFETCH(int, from);
        ServiceRig rig;
        rig.api->areasBody = fiveAreas();
        rig.cycle();
        AllAreasPageController page;
        page.setService(rig.service.get());
        page.load();
        // rowStartingWith returns a row index of the list as currently shown, or -1 when nothing
        // matches.
        QTEST(page.areas()->rowStartingWith(prefix, from), "row");
        // Within the filtered rows.
        page.setFilterText(QStringLiteral("n"));
        QCOMPARE(page.areas()->displayNames(), (QStringList { "Bonn", "Essen", "K\u00f6ln", "aachen" }));
        // After the filter, "aachen" is row 3 rather than 4, which shows that row numbers count
        // only the rows still shown.
        QCOMPARE(page.areas()->rowStartingWith(QStringLiteral("a"), 0), 3);
    }

    // The dashboard's choice: home first, favourites next, then the rest, each by name.
    void area_choice_order()
    {
        // Home is Köln, favourites are Zell and Essen, so the expected order is Köln, then Essen
        // and Zell by name, then Bonn and aachen by code unit.
        ServiceRig rig({ { QStringLiteral("FavoriteAreas"), QStringLiteral("K:zell,K:essen") } });
        rig.api->areasBody = fiveAreas(QStringLiteral("K:koeln"));
        rig.cycle();
        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        // createAreaChoice returns a page the caller owns; the unique_ptr deletes it when the test
        // ends.
        std::unique_ptr<AllAreasPageController> choice(dashboard.createAreaChoice(nullptr));
        QCOMPARE(choice->title(), QStringLiteral("Select area"));
        QVERIFY(choice->selectable());
        QCOMPARE(choice->areas()->displayNames(),
            (QStringList { "K\u00f6ln", "Essen", "Zell", "Bonn", "aachen" }));

        // Equal comparator results fall back to the names; excluded areas are matched as objects.
        AllAreasPageController page;
        page.setService(rig.service.get());
        // A comparator that calls every pair equal leaves only the name order: Essen, Köln, Zell,
        // aachen, with Bonn excluded.
        page.setComparator([](const Area *, const Area *) { return 0; });
        page.setExcludedAreas({ rig.service->getAreaByCN(QStringLiteral("K:bonn")) });
        page.load();
        QCOMPARE(page.areas()->displayNames(), (QStringList { "Essen", "K\u00f6ln", "Zell", "aachen" }));
        // This page has no select action, so selectable is false; the dashboard's choice page
        // above has one.
        QVERIFY(!page.selectable());

        // Stars change the favourite flag at once, and the panel follows.
        dashboard.toggleFavorite(rig.service->getAreaByCN(QStringLiteral("K:bonn")));
        QVERIFY(rig.service->getAreaByCN(QStringLiteral("K:bonn"))->isFavorite());
        QVERIFY(namesOf(dashboard.areaList()->entries()).contains(QStringLiteral("Bonn")));
        dashboard.toggleFavorite(rig.service->getAreaByCN(QStringLiteral("K:zell")));
        QVERIFY(!namesOf(dashboard.areaList()->entries()).contains(QStringLiteral("Zell")));
        // The home area may be a favourite; its icon stays the home glyph.
        dashboard.toggleFavorite(rig.service->getAreaByCN(QStringLiteral("K:koeln")));
        QVERIFY(rig.service->getAreaByCN(QStringLiteral("K:koeln"))->isFavorite());
        // The glyph and colour depend only on the two flags given. With the first flag true, the
        // glyph differs from both of the cases below.
        QCOMPARE(dashboard.trailingGlyph(true, true), QString(QChar(0xe88a)));
        QCOMPARE(dashboard.trailingGlyph(false, true), QString(QChar(0xe838)));
        QCOMPARE(dashboard.trailingGlyph(false, false), QString(QChar(0xe83a)));
        QCOMPARE(dashboard.trailingColor(true, false), QColor::fromRgba(0xFFFFC107));
        QCOMPARE(dashboard.trailingColor(false, false), QColor::fromRgba(0xFF607D8B));
        // The list of an open page is not re-sorted.
        QCOMPARE(choice->areas()->displayNames(),
            (QStringList { "K\u00f6ln", "Essen", "Zell", "Bonn", "aachen" }));
    }

    // Choosing from the dashboard's page selects without the map's focus request and closes the page.
    void area_choice_select()
    {
        // Home is Bonn and is selected after the cycle, so choosing Essen makes Bonn the previous
        // area.
        ServiceRig rig;
        rig.api->areasBody = fiveAreas(QStringLiteral("K:bonn"));
        rig.cycle();
        DashboardController dashboard;
        dashboard.setService(rig.service.get());
        std::unique_ptr<AllAreasPageController> choice(dashboard.createAreaChoice(nullptr));
        QSignalSpy closed(choice.get(), &AllAreasPageController::closeRequested);
        bool sawBusy = false;
        // Records whether busy was ever true at a changed signal, so the busy phase while the
        // select runs is seen even though it has ended by the time selectTask finishes.
        connect(choice.get(), &AllAreasPageController::changed, this,
            [&] { sawBusy = sawBusy || choice->busy(); });
        runToEnd(choice->selectTask(rig.service->getAreaByCN(QStringLiteral("K:essen"))));
        QVERIFY(sawBusy);
        QVERIFY(!choice->busy());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(rig.service->selectedAreaCN(), QStringLiteral("K:essen"));
        QCOMPARE(rig.service->previousAreaCN(), QStringLiteral("K:bonn"));
        // Choosing from this page sets the selection without raising the service's focus request.
        QVERIFY(!rig.service->focusRequested());

        // A page no longer shown does not close itself again.
        choice->setShown(false);
        runToEnd(choice->selectTask(rig.service->getAreaByCN(QStringLiteral("K:zell"))));
        QCOMPARE(closed.count(), 1);
    }

    void area_choice_failure_and_no_action()
    {
        ServiceRig rig;
        rig.api->areasBody = fiveAreas();
        rig.cycle();
        AllAreasPageController page;
        page.setService(rig.service.get());
        page.load();
        QSignalSpy closed(&page, &AllAreasPageController::closeRequested);
        // Without an action rows cannot be chosen.
        page.select(rig.service->getAreaByCN(QStringLiteral("K:zell")));
        QCOMPARE(closed.count(), 0);
        QVERIFY(!page.busy());

        // The action suspends for a millisecond and then throws, so the failure arrives after
        // selectTask has already set the page busy.
        page.setOnSelect([](Area *) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("no");
        });
        runToEnd(page.selectTask(rig.service->getAreaByCN(QStringLiteral("K:zell"))));
        // After the failed action busy is cleared again and the page stays open.
        QVERIFY(!page.busy());
        QCOMPARE(closed.count(), 0);
    }

    // Areas a refresh adds are not listed; areas it removes leave the list.
    void areas_after_opening()
    {
        ServiceRig rig;
        rig.api->areasBody = fiveAreas();
        rig.cycle();
        AllAreasPageController page;
        page.setService(rig.service.get());
        page.load();
        // The refreshed document drops Köln and adds Neustadt.
        rig.api->areasBody = areasDocument({ areaJson(QStringLiteral("K:bonn"), QStringLiteral("Bonn")),
            areaJson(QStringLiteral("K:aachen"), QStringLiteral("aachen")),
            areaJson(QStringLiteral("K:zell"), QStringLiteral("Zell")),
            areaJson(QStringLiteral("K:essen"), QStringLiteral("Essen")),
            areaJson(QStringLiteral("K:neu"), QStringLiteral("Neustadt")) });
        rig.cycle();
        // Runs pending deleteLater deletions so the list is compared only after any objects the
        // refresh scheduled for deletion are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(page.areas()->displayNames(), (QStringList { "Bonn", "Essen", "Zell", "aachen" }));
        page.setFilterText(QStringLiteral("n"));
        // Neustadt contains "n" yet stays out after the filter is reapplied, so the page filters
        // only the areas it loaded, minus those removed.
        QCOMPARE(page.areas()->displayNames(), (QStringList { "Bonn", "Essen", "aachen" }));
    }
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
