// The navigator as the one way pages come and go: every route has a page file that loads, a push
// is a request carrying its route and properties, a controller handed over with it goes with the
// page the root opens, and a pop names the page that leaves.

#include "pages/all_areas/all_areas_page.h"
#include "pages/manage_account/manage_account_page.h"
#include "src/account/account_service.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"

#include <QMetaEnum>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;

namespace {

// Stands in for the root StackView: opens a plain item per request, or nothing when told to fail.
class FakeRoot : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem *currentItem READ currentItem NOTIFY currentItemChanged)

public:
    // When set, the root sees the request but opens nothing and leaves currentItem as it was; the
    // test rows expect push to return false in that case.
    bool fail = false;
    // Routes this root opened, in request order; push_asks_the_root expects either exactly the one
    // pushed route or an empty list.
    QList<Route> opened;

    FakeRoot()
    {
        // Attaching makes this item the root the Navigator asks; the lambda below runs
        // synchronously during push, since sender and receiver share a thread, so a new current
        // item exists before push returns.
        Navigator::instance()->attach(this);
        connect(
            Navigator::instance(), &Navigator::pushRequested, this, [this](Route route, const QVariantMap &) {
                if (fail)
                    return;
                opened << route;
                // Each opened page is a child of this root, so it is deleted with the root at the
                // end of a test row.
                m_current = new QQuickItem(this);
                emit currentItemChanged();
            });
    }
    // Detaching in the destructor keeps later rows, including those with no root at all, from
    // reaching a deleted root.
    ~FakeRoot() override { Navigator::instance()->detach(this); }
    QQuickItem *currentItem() const { return m_current; }

signals:
    void currentItemChanged();

private:
    QQuickItem *m_current = nullptr;
};

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void every_route_has_a_page_data()
    {
        QTest::addColumn<Route>("route");
        // One row per key of the Route enum, named after the key, so a route added without a
        // loadable page fails here.
        const QMetaEnum routes = QMetaEnum::fromType<Route>();
        for (int i = 0; i < routes.keyCount(); ++i)
            QTest::newRow(routes.key(i)) << Route(routes.value(i));
    }

    void every_route_has_a_page()
    {
        QFETCH(Route, route);
        const QUrl url = Navigator::instance()->pageUrl(route);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("qrc"));
        QQmlEngine engine;
        // Page files import their QML modules from resources, so the engine must search qrc:/ for
        // them.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent page(&engine, url, QQmlComponent::PreferSynchronous);
        QVERIFY2(page.isReady(), qPrintable(page.errorString()));
    }

    void push_asks_the_root_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("opened");
        QTest::newRow("no root navigator yet") << false << false << false;
        QTest::newRow("the root opens the page") << true << false << true;
        QTest::newRow("the root could not open it") << true << true << false;
    }

    void push_asks_the_root()
    {
        QFETCH(bool, root);
        QFETCH(bool, fails);
        QFETCH(bool, opened);
        // A null pointer here means no root is attached, which is the first data row.
        std::unique_ptr<FakeRoot> stack(root ? new FakeRoot : nullptr);
        if (stack)
            stack->fail = fails;
        // The request signal is emitted even with no root attached, so every row expects exactly
        // one emission carrying the same route and properties.
        QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
        QObject owner;
        auto *owned = new QObject(&owner);
        const QVariantMap properties { { "title", "x" }, { "service", QVariant::fromValue(owned) } };
        QCOMPARE(Navigator::instance()->push(Route::Settings, properties), opened);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.first().at(0).value<Route>(), Route::Settings);
        QCOMPARE(pushed.first().at(1).toMap(), properties);
        // An object with an owner stays where it is.
        QCOMPARE(owned->parent(), &owner);
        if (stack)
            QCOMPARE(stack->opened, opened ? QList<Route> { Route::Settings } : QList<Route>());
    }

    void handed_over_objects_go_with_the_page_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("fails");
        QTest::newRow("opened: the page owns it") << true << false;
        QTest::newRow("not opened: deleted") << true << true;
        QTest::newRow("no root navigator: deleted") << false << false;
    }

    void handed_over_objects_go_with_the_page()
    {
        QFETCH(bool, root);
        QFETCH(bool, fails);
        std::unique_ptr<FakeRoot> stack(root ? new FakeRoot : nullptr);
        if (stack)
            stack->fail = fails;
        // QPointer becomes null when the controller is deleted, which is how the test observes
        // where it went.
        QPointer<AllAreasPageController> controller = new AllAreasPageController;
        const QVariantMap properties { { "controller", QVariant::fromValue(controller.data()) } };
        // For example, root=true and fails=false expects true; the other two rows expect false.
        QCOMPARE(Navigator::instance()->push(Route::AllAreas, properties), root && !fails);
        if (root && !fails) {
            // The controller now belongs to the page the root just opened, so deleting that page
            // must delete the controller as well.
            QCOMPARE(controller->parent(), stack->currentItem());
            delete stack->currentItem();
            QVERIFY(!controller);
            return;
        }
        // The controller still exists right after a failed push; QTRY_VERIFY runs the event loop
        // until it is gone, so its deletion is deferred rather than immediate.
        QVERIFY(controller);
        QTRY_VERIFY(!controller);
    }

    void pop_asks_the_root()
    {
        QSignalSpy popped(Navigator::instance(), &Navigator::popRequested);
        QQuickItem page;
        // A pop without a page is emitted with nullptr; a pop naming a page carries that page.
        Navigator::instance()->pop();
        Navigator::instance()->pop(&page);
        QCOMPARE(popped.count(), 2);
        QCOMPARE(popped.at(0).at(0).value<QQuickItem *>(), nullptr);
        QCOMPARE(popped.at(1).at(0).value<QQuickItem *>(), &page);
    }

    // "set it now" of the home-area message.
    void set_it_now_opens_the_account()
    {
        // The ManageAccount instance is created before the account signal is emitted; the test
        // then expects exactly one push of Route::ManageAccount with no properties.
        ManageAccount::instance();
        QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
        emit AccountService::getInstance()->openManageAccountPageRequested();
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.first().at(0).value<Route>(), Route::ManageAccount);
        QVERIFY(pushed.first().at(1).toMap().isEmpty());
    }
};

// QTEST_MAIN sets up a GUI application, which the QQuickItem, the QQmlEngine and the event loop
// behind QTRY_VERIFY need.
QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
