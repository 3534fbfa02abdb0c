// What the tray shows of the followed areas, and which of its entries work outside a session.
#include "platform/platform_plugins.h"
#include "src/notifications/desktop_alerts.h"
#include "src/notifications/desktop_notifier.h"
#include "src/notifications/tray_status.h"

#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;

// Lets AlertStatus serve as a single data column and in QFETCH.
Q_DECLARE_METATYPE(vantra::AlertStatus)

namespace {

using S = AlertStatus;

// Discards every notification, so the tray test depends only on the tray.
class SilentNotifier : public DesktopNotifier {
public:
    void notify(const QString &, const QString &, const QString &) override { }
};

// Records every call made to the tray; the test plays the user by calling the base's callbacks
// onMessageClicked and onAction, which the code under test sets.
class FakeTray : public platform::StatusTray {
public:
    void setIcon(const QIcon &icon) override
    {
        // Counts drawings so the test can tell that a language change does not redraw the icon.
        ++icons;
        lastIcon = icon;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setMenu(const Menu &m) override { menu = m; }
    // Title and text joined by '|', so an empty body leaves a trailing '|'.
    void showMessage(const QString &title, const QString &text) override { messages << title + u'|' + text; }

    int icons = 0;
    QIcon lastIcon;
    QString toolTip;
    Menu menu;
    QStringList messages;
};

// The colour at the dot's centre of a 32-pixel icon.
QColor dotPixel(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    // 32 - 32 * 0.55 / 2 = 23.2, so the pixel read is (23, 23).
    return image.pixelColor(int(32 - 32 * 0.55 / 2), int(32 - 32 * 0.55 / 2));
}

} // namespace

class TestTrayStatus : public QObject {
    Q_OBJECT

private slots:
    void summary_of_followed_areas_data()
    {
        QTest::addColumn<QList<AlertStatus>>("statuses");
        QTest::addColumn<AlertStatus>("worst");
        QTest::addColumn<QList<int>>("counts"); // red, yellow, green, unknown
        // With nothing followed, the worst status is unknown and every count is zero.
        QTest::newRow("none followed") << QList<S> {} << S::unknown << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("no index yet") << QList<S> { S::unknown } << S::unknown << QList<int> { 0, 0, 0, 1 };
        QTest::newRow("all green") << QList<S> { S::green, S::green } << S::green
                                   << QList<int> { 0, 0, 2, 0 };
        QTest::newRow("yellow over green and unknown")
            << QList<S> { S::green, S::unknown, S::yellow } << S::yellow << QList<int> { 0, 1, 1, 1 };
        // The rows rank red over yellow over green over unknown; unknown entries are still
        // counted.
        QTest::newRow("one red is enough")
            << QList<S> { S::green, S::red, S::yellow, S::green } << S::red << QList<int> { 1, 1, 2, 0 };
    }
    void summary_of_followed_areas()
    {
        QFETCH(QList<AlertStatus>, statuses);
        QFETCH(AlertStatus, worst);
        QFETCH(QList<int>, counts);
        QHash<QString, AlertStatus> followed;
        // Keys K:0, K:1, … are distinct, so no status overwrites another in the hash.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            followed.insert(QStringLiteral("K:%1").arg(i), statuses[i]);
        const FollowedSummary summary = FollowedSummary::of(followed);
        QCOMPARE(summary.worst, worst);
        // The extra parentheses keep the braced list's commas from splitting the macro arguments.
        QCOMPARE((QList<int> { summary.red, summary.yellow, summary.green, summary.unknown }), counts);
    }

    void tooltip_in_both_languages()
    {
        FollowedSummary summary;
        summary.worst = S::red;
        summary.red = 1;
        summary.yellow = 2;
        summary.green = 3;
        // With false the tooltip is the name alone, whatever the counts.
        QCOMPARE(TrayStatus::toolTipOf(false, summary), QStringLiteral("Vantra"));
        QCOMPARE(
            TrayStatus::toolTipOf(true, summary), QStringLiteral("Vantra\nRed: 1 · Yellow: 2 · Green: 3"));
        // A default summary gives the "No areas followed" line instead of counts.
        QCOMPARE(TrayStatus::toolTipOf(true, {}), QStringLiteral("Vantra\nNo areas followed"));
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        // The translator is removed before the comparisons, so a failing QCOMPARE cannot leave
        // German installed for later tests.
        QCoreApplication::installTranslator(&german);
        const QString translated = TrayStatus::toolTipOf(true, summary);
        const QString none = TrayStatus::toolTipOf(true, {});
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(translated, QStringLiteral("Vantra\nRot: 1 · Gelb: 2 · Grün: 3"));
        QCOMPARE(none, QStringLiteral("Vantra\nKeine Gebiete verfolgt"));
    }

    void icon_carries_the_worst_colour()
    {
        // Each known status's colour must appear at the dot of the icon drawn with it.
        for (S status : { S::red, S::yellow, S::green }) {
            const QColor expected = TrayStatus::colorOf(status);
            QCOMPARE(dotPixel(TrayStatus::iconWith(expected)), expected);
        }
        // Unknown has no colour; the icon drawn with an invalid colour must show none of the three
        // status colours at the dot.
        QVERIFY(!TrayStatus::colorOf(S::unknown).isValid());
        const QColor plain = dotPixel(TrayStatus::iconWith(QColor()));
        for (S status : { S::red, S::yellow, S::green })
            QVERIFY(plain != TrayStatus::colorOf(status));
    }

    // Where the tray's messages stand in for notifications, clicking one asks to show the area of
    // the last message.
    void tray_messages_stand_in()
    {
        // The tray outlives the notifier, so the test can check what is left behind on the tray.
        FakeTray tray;
        {
            TrayMessageNotifier notifier(&tray);
            QSignalSpy shown(&notifier, &DesktopNotifier::showRequested);
            // A click before any message asks for nothing.
            tray.onMessageClicked();
            QCOMPARE(shown.size(), 0);
            notifier.notify(QStringLiteral("München: Red (0.81)"), QString(), QStringLiteral("K:09162"));
            // Both messages have empty bodies, hence the trailing '|' in each.
            notifier.notify(QStringLiteral("Bayern: Yellow (0.52)"), QString(), QStringLiteral("B:09"));
            QCOMPARE(tray.messages,
                QStringList(
                    { QStringLiteral("München: Red (0.81)|"), QStringLiteral("Bayern: Yellow (0.52)|") }));
            // The click reports the key of the most recent message, "B:09", not the earlier one.
            tray.onMessageClicked();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("B:09"));
        }
        // Gone with the notifier: a late click reaches nothing.
        QVERIFY(!tray.onMessageClicked);
    }

    // Signed out, the tray has the plain icon, the name as its tooltip, and only "Show" and "Quit".
    void outside_a_session()
    {
        DesktopAlerts alerts(new SilentNotifier);
        FakeTray tray;
        QStringList ran;
        TrayStatus::Actions actions;
        actions.show = [&] { ran << QStringLiteral("show"); };
        actions.refresh = [&] { ran << QStringLiteral("refresh"); };
        actions.logOut = [&] { ran << QStringLiteral("log out"); };
        actions.quit = [&] { ran << QStringLiteral("quit"); };
        // Constructing the status draws the icon once and sets tooltip and menu for the signed-out
        // state.
        TrayStatus status(&tray, &alerts, actions);
        QCOMPARE(tray.icons, 1);
        QVERIFY(!status.dotColor().isValid());
        QCOMPARE(tray.toolTip, QStringLiteral("Vantra"));
        QVERIFY(!tray.menu.signedIn);
        QCOMPARE(tray.menu.show, QStringLiteral("Show Vantra"));
        QCOMPARE(tray.menu.quit, QStringLiteral("Quit"));
        // All four actions are fired; signed out, refresh and log out must not run.
        for (auto action : { platform::StatusTray::Action::Show, platform::StatusTray::Action::Refresh,
                 platform::StatusTray::Action::LogOut, platform::StatusTray::Action::Quit })
            tray.onAction(action);
        QCOMPARE(ran, QStringList({ QStringLiteral("show"), QStringLiteral("quit") }));

        // The menu follows a change of language.
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        // The menu is rebuilt from the language change event, which arrives through the event
        // loop, hence the wait.
        QTRY_COMPARE(tray.menu.show, QStringLiteral("Vantra anzeigen"));
        QCOMPARE(tray.menu.refresh, QStringLiteral("Jetzt aktualisieren"));
        QCOMPARE(tray.menu.logOut, QStringLiteral("Abmelden"));
        QCOMPARE(tray.menu.quit, QStringLiteral("Beenden"));
        QCoreApplication::removeTranslator(&german);
        // Removing the translator brings the English texts back the same way.
        QTRY_COMPARE(tray.menu.show, QStringLiteral("Show Vantra"));
        // The icon is not drawn again for a change of language.
        QCOMPARE(tray.icons, 1);
    }
};

// A full application object, unlike the GUI-less notifier test, since the icons are drawn into
// pixmaps.
QTEST_MAIN(TestTrayStatus)
#include "tst_tray_status.moc"
