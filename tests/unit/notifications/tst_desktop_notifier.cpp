// Desktop notifications through the freedesktop notification service, here a recorder on a private
// session bus of the test's own (run under dbus-run-session).
#include "src/notifications/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;

namespace {

// Bus name the recorder registers; the recorder also uses it as the interface name of the
// ActionInvoked signals it emits.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// What a notification service on the bus receives, on a connection of its own.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // What one Notify call carried, kept in the order the calls arrived.
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;

    // Keeps the connection so invoke() emits from the same connection that owns the service name.
    explicit NotificationRecorder(QDBusConnection bus)
        : m_bus(bus)
    {
    }

    void invoke(uint id, const QString &action)
    {
        // ActionInvoked carries the notification id and the action key, in that order.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

public slots:
    // Slot with the freedesktop Notify signature, exported by ExportAllSlots; only summary, body
    // and the action list are kept.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &, int)
    {
        shown.append({ summary, body, actions });
        // Ids run 41, 42, …, so the second notification of a test gets id 42.
        return uint(shown.size()) + 40;
    }

private:
    QDBusConnection m_bus;
};

class TestDesktopNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (ctest runs it under dbus-run-session)");
    }

    // Shown with the action "Show"; picking it hands back the key of that notification only.
    void show_action_hands_back_the_key()
    {
        // A second, named connection plays the service, apart from the default session connection.
        QDBusConnection bus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recorder"));
        NotificationRecorder recorder(bus);
        QVERIFY(bus.registerObject(kPath, &recorder, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kService));
        // Unregisters on every way out of the test, including a failed check, so the next test
        // finds the name free.
        const auto cleanup = qScopeGuard([&bus] {
            bus.unregisterService(kService);
            bus.unregisterObject(kPath);
        });

        FreedesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::showRequested);
        // The third argument is the key that showRequested is expected to hand back.
        notifier.notify(QStringLiteral("München: Red (0.81)"), QString(), QStringLiteral("DE-BY-09162"));
        notifier.notify(QStringLiteral("Cham: Yellow (0.55)"), QString(), QStringLiteral("DE-BY-09372"));
        // D-Bus calls arrive asynchronously, so this waits until both Notify calls are recorded.
        QTRY_COMPARE(recorder.shown.size(), 2);
        QCOMPARE(recorder.shown.at(0).summary, QStringLiteral("München: Red (0.81)"));
        // Actions come in key/label pairs: key "show", label "Show".
        QCOMPARE(
            recorder.shown.at(0).actions, QStringList({ QStringLiteral("show"), QStringLiteral("Show") }));

        // Other applications' notifications and other actions are not ours.
        recorder.invoke(7, QStringLiteral("show"));
        // Id 42 is the second notification, but "default" is not the show action, so nothing is
        // expected.
        recorder.invoke(42, QStringLiteral("default"));
        recorder.invoke(42, QStringLiteral("show"));
        QTRY_COMPARE(shown.size(), 1);
        // The first signal argument is the key given with notification 42.
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("DE-BY-09372"));
        // Gives late signals time to arrive, so a second emission would still be caught.
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);
    }

    // Without a notification service nothing fails: the notification is dropped.
    void no_service_drops_the_notification()
    {
        // Holds only if the previous test's guard released the name.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
        FreedesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::showRequested);
        notifier.notify(QStringLiteral("München: Red (0.81)"), QString(), QStringLiteral("DE-BY-09162"));
        notifier.notify(QStringLiteral("München: Green (0.10)"), QString(), QStringLiteral("DE-BY-09162"));
        // Leaves time for the failed call to come back; it must neither throw nor emit.
        QTest::qWait(200);
        QCOMPARE(shown.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
