// What a screen reader is told of refreshes: a change of the selected area's status, once; nothing
// of other areas, of the first data or of choosing an area.

#include "situation_test_support.h"
#include "src/accessibility/status_announcer.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

// Makes AlertStatus usable as a metatype, so QList of it can serve as a test data column.
Q_DECLARE_METATYPE(vantra::AlertStatus)

namespace {

using S = AlertStatus;

// One accessibility event as record saw it: the object, the event type and the interface's name at
// that moment.
struct Heard {
    QObject *object;
    QAccessible::Event type;
    QString name;
};
// Global because the update handler is a plain function with no context of its own.
QList<Heard> g_heard;

void record(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    // Events without an accessible interface are recorded with an empty name.
    g_heard.append({ event->object(), event->type(), iface ? iface->text(QAccessible::Name) : QString() });
}

// A situation service on a fake API, wired to a system service of its own.
struct Situation {
    SystemService system;
    FakeSituationApi *api = nullptr;
    std::unique_ptr<SituationService> service;

    Situation()
    {
        auto fake = std::make_unique<FakeSituationApi>();
        // Kept before ownership moves into the service, so serve() can change the fake's answers
        // later.
        api = fake.get();
        service = std::make_unique<SituationService>(std::move(fake));
        service->setSystemService(&system);
    }
    ~Situation()
    {
        // The service is destroyed first and deferred deletions are flushed, so objects it
        // scheduled for deletion are gone before the next test.
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Cham (K:1, home), Amberg (K:2) and Bamberg (K:3) with these indexes; thresholds 0.4 and 0.7.
    void serve(std::optional<double> cham, std::optional<double> amberg, std::optional<double> bamberg)
    {
        // With thresholds 0.4 and 0.7, 0.2 reads green, 0.5 yellow, 0.8 and 0.9 red; no value
        // gives no index. K:1 is passed as the home area.
        api->areasBody
            = areasDocument(QJsonArray { areaJson(QStringLiteral("K:1"), QStringLiteral("Cham"), cham),
                                areaJson(QStringLiteral("K:2"), QStringLiteral("Amberg"), amberg),
                                areaJson(QStringLiteral("K:3"), QStringLiteral("Bamberg"), bamberg) },
                QStringLiteral("K:1"));
    }
    // One refresh, run to its end before the test continues.
    void cycle() { runToEnd(service->refresh()); }
};

} // namespace

class TestStatusAnnouncer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    void which_looks_are_announced_data()
    {
        QTest::addColumn<QStringList>("areas");
        QTest::addColumn<QList<S>>("statuses");
        // One character per update: x for announced, - for silent.
        QTest::addColumn<QString>("told"); // x: this look is announced
        const QString a = QStringLiteral("K:1");
        const QString b = QStringLiteral("K:2");
        QTest::newRow("first sight says nothing") << QStringList { a } << QList<S> { S::red } << "-";
        QTest::newRow("a change once")
            << QStringList { a, a, a } << QList<S> { S::green, S::red, S::red } << "-x-";
        QTest::newRow("each change") << QStringList { a, a, a } << QList<S> { S::green, S::yellow, S::green }
                                     << "-xx";
        // A refresh without an index does not reset the last status, so green after the gap is
        // silent and red is news.
        QTest::newRow("a gap keeps the last status")
            << QStringList { a, a, a, a } << QList<S> { S::green, S::unknown, S::green, S::red } << "---x";
        // The first index after none is a first sight too.
        QTest::newRow("from no index to the first one")
            << QStringList { a, a } << QList<S> { S::unknown, S::red } << "--";
        QTest::newRow("another area chosen")
            << QStringList { a, b, b } << QList<S> { S::green, S::red, S::yellow } << "--x";
        // Only the last area is remembered, so returning to the first one starts afresh.
        QTest::newRow("back to the first area is a first sight")
            << QStringList { a, b, a } << QList<S> { S::green, S::green, S::red } << "---";
    }
    void which_looks_are_announced()
    {
        QFETCH(QStringList, areas);
        QFETCH(QList<S>, statuses);
        QFETCH(QString, told);
        // A fresh set of rules per row, so rows do not affect each other.
        StatusAnnouncementRules rules;
        QString heard;
        for (int i = 0; i < areas.size(); ++i)
            heard += rules.update(areas[i], statuses[i]) ? QLatin1Char('x') : QLatin1Char('-');
        QCOMPARE(heard, told);
    }

    void only_the_selected_area_once()
    {
        Situation s;
        // All three areas green at start.
        s.serve(0.2, 0.2, 0.2);
        s.service->start();
        // Waits for the first load to finish; the home area K:1 must then be selected.
        QTRY_VERIFY(!s.service->isLoading());
        QCOMPARE(s.service->selectedAreaCN(), QStringLiteral("K:1"));

        StatusAnnouncer announcer;
        QSignalSpy told(&announcer, &StatusAnnouncer::announced);
        // Attached after the first data, so the next refresh is a first sight and says nothing.
        announcer.setSituation(s.service.get());
        s.cycle();
        QCOMPARE(told.count(), 0);

        // Amberg turns red: not the selected area.
        s.serve(0.2, 0.9, 0.2);
        s.cycle();
        QCOMPARE(told.count(), 0);

        // Cham turns yellow: told once, however often the service reports changes.
        s.serve(0.5, 0.9, 0.2);
        // Two refreshes with the same data still give one announcement.
        s.cycle();
        s.cycle();
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("Cham: Yellow"));
        QCOMPARE(announcer.text(), QStringLiteral("Cham: Yellow"));

        // A refresh without Cham's index, then the same index again: nothing new.
        s.serve(std::nullopt, 0.9, 0.2);
        s.cycle();
        s.serve(0.5, 0.9, 0.2);
        s.cycle();
        QCOMPARE(told.count(), 1);

        // Bamberg chosen: its status is on screen, not news; its next change is.
        runToEnd(s.service->setSelectedArea(s.service->getAreaByCN(QStringLiteral("K:3"))));
        s.cycle();
        QCOMPARE(told.count(), 1);
        // Bamberg at 0.8 is above 0.7, hence red.
        s.serve(0.5, 0.9, 0.8);
        s.cycle();
        QCOMPARE(told.count(), 2);
        QCOMPARE(told.at(1).at(0).toString(), QStringLiteral("Bamberg: Red"));
    }

    void reaches_the_accessibility_bridge()
    {
        // Needs an active accessibility bridge; the failure message names the script that provides
        // one.
        QTRY_VERIFY2_WITH_TIMEOUT(
            QAccessible::isActive(), "accessibility is not active: run through atspi_session.sh", 20000);
        // As the dashboard holds it: in a window, in the alert role, named by its text.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // Built as the dashboard holds it: alert role, named by its own text.
        component.setData("import QtQuick\nimport Vantra\nStatusAnnouncer { id: a; Accessible.role: "
                          "Accessible.AlertMessage; Accessible.name: a.text }",
            QUrl());
        QQuickWindow window;
        std::unique_ptr<QObject> object(component.create());
        auto *announcer = qobject_cast<StatusAnnouncer *>(object.get());
        QVERIFY2(announcer, qPrintable(component.errorString()));
        // Placed in a window so it has an accessible place to report from.
        announcer->setParentItem(window.contentItem());

        // The handler is installed only around announce() and the previous one restored, so only
        // that call's events are recorded.
        QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(record);
        g_heard.clear();
        announcer->announce(QStringLiteral("Cham: Red"));
        QAccessible::installUpdateHandler(previous);

        QList<QAccessible::Event> types;
        for (const Heard &h : std::as_const(g_heard))
            if (h.object == announcer) {
                types << h.type;
                QCOMPARE(h.name, QStringLiteral("Cham: Red"));
            }
        // Exactly one show and one alert per announcement.
        QCOMPARE(types.count(QAccessible::ObjectShow), 1);
        QCOMPARE(types.count(QAccessible::Alert), 1);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(announcer);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
    }
};

QTEST_MAIN(TestStatusAnnouncer)
#include "tst_status_announcer.moc"
