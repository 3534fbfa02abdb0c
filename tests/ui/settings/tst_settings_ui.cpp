// The local settings page offscreen in the running application: each control writes through,
// the whole application follows language and colour scheme, and both survive a restart.

#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "pages/settings/settings_page.h"
#include "running_app.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace vantra;
using namespace vantra::testing;

// Runs one ordered scenario against an application started once in initTestCase. The single test
// slot starts from the seeded state (English, light, both value-change options on) and changes it
// step by step, so later checks depend on the steps before them.
class TestSettingsUi : public QObject {
    Q_OBJECT

private:
    // Working directory handed to useDevstack; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    // The application reads its preferences from this store and writes changes back to it, so
    // stored() can check that each control writes through.
    platform::MemorySecureStore m_store;
    // Owned here and deleted in cleanupTestCase; the driver keeps the same pointer.
    QQuickView *m_view = nullptr;
    UiDriver m_ui;

    // A missing key reads as "<absent>", so a removed entry can be compared as a string, as after
    // choosing the system language.
    QString stored(const QString &key) { return m_store.entries().value(key, QStringLiteral("<absent>")); }

    void expand(const QString &key)
    {
        // Clicks the entry, then waits until an item named after it with "_Summary" can be found.
        m_ui.click(m_ui.find(key));
        QTRY_VERIFY(m_ui.find(key + QStringLiteral("_Summary")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool);
        // Seeded before startApp so the first summaries read "English", "Light" and "Pulse, Bold
        // type, 10 min".
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        m_store.write(QStringLiteral("SituationAnimateValueChanges"), QStringLiteral("true"));
        m_store.write(QStringLiteral("SituationBoldValueChanges"), QStringLiteral("true"));
        // The driver gets the view before start, so every later find, click and screenshot works
        // on this scene.
        m_view = new QQuickView;
        m_ui.view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        // Startup against the dev stack may take longer than the default retry time, hence the 20
        // s limit.
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void application_follows()
    {
        SystemService *system = SystemService::instanceIfReady();
        QVERIFY(system);
        // Taken before the push so its busy flag can show when the page transition has ended.
        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        QVERIFY(Navigator::instance()->push(Route::Settings));
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Key_Title"), QStringLiteral("Local settings"));
        // Positions measured later are only final once the transition is over.
        QTRY_VERIFY(!navigator->property("busy").toBool());
        QCOMPARE(m_ui.textOf("SettingsPage_Dropdown_Language_Summary"), QStringLiteral("English"));
        QCOMPARE(m_ui.textOf("SettingsPage_Switch_Theme_Summary"), QStringLiteral("Light"));
        QCOMPARE(m_ui.textOf("SettingsPage_Switch_ValueChange_Summary"),
            QStringLiteral("Pulse, Bold type, 10 min"));
        // A fresh store: both state-change options on, 30 minutes.
        QCOMPARE(m_ui.textOf("SettingsPage_Switch_StateChange_Summary"),
            QStringLiteral("Color, Bold type, 30 min"));
        // Opens all four entries so their switches and sliders exist to find and show in the
        // screenshot.
        for (const char *key : { "SettingsPage_Dropdown_Language", "SettingsPage_Switch_Theme",
                 "SettingsPage_Switch_StateChange", "SettingsPage_Switch_ValueChange" })
            expand(QString::fromLatin1(key));
        QTRY_VERIFY(m_ui.find("SettingsPage_Slider_ValueChange_Duration"));
        m_ui.screenshot("settings_light");

        // "Duration" starts where the switch labels above it start.
        for (const char *group : { "StateChange", "ValueChange" }) {
            QQuickItem *title = m_ui.find(QStringLiteral("SettingsPage_Slider_%1_Duration_Title").arg(group));
            QQuickItem *option = m_ui.find(QStringLiteral("SettingsPage_Switch_%1_Bold").arg(group));
            QVERIFY(title && option);
            // Compares against the switch's contentItem, its label, not the switch's own left
            // edge.
            auto *label = option->property("contentItem").value<QQuickItem *>();
            QVERIFY(label);
            QTRY_COMPARE(title->mapToScene(QPointF()).x(), label->mapToScene(QPointF()).x());
        }

        // The state-change slider stops only at multiples of 5; the label and summary follow.
        QQuickItem *slider = m_ui.find("SettingsPage_Slider_StateChange_Duration");
        QVERIFY(slider);
        QList<int> seen;
        // Fraction 0.0 must land on the minimum 5 and 1.0 on the maximum 60 (checked after the
        // loop); the others only need to land on a multiple of 5.
        for (double fraction : { 0.0, 0.13, 0.41, 0.58, 0.77, 1.0 }) {
            m_ui.scrollIntoView(slider);
            // The entries above may still be unfolding: click once the slider stays put.
            for (int still = 0; still < 3;) {
                const QPointF before = slider->mapToScene(QPointF());
                QTest::qWait(50);
                still = slider->mapToScene(QPointF()) == before ? still + 1 : 0;
            }
            // Scrolled again, since the slider may have moved while the entries above settled.
            m_ui.scrollIntoView(slider);
            // Lays out and draws a frame, so the slider's geometry is the one the click meets.
            m_view->grabWindow();
            // Clicks along the track at leftPadding + fraction × availableWidth, vertically
            // centred; e.g. with padding 6 and width 300, fraction 0.41 clicks at x = 6 + 123 =
            // 129.
            const QPointF at = slider->mapToScene(QPointF(slider->property("leftPadding").toReal()
                    + fraction * slider->property("availableWidth").toReal(),
                slider->height() / 2));
            QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            // The stored string must match the service's value, which proves the click went
            // through to the store.
            QTRY_COMPARE(
                stored("SituationStateChangeDuration"), QString::number(system->stateChangeDuration()));
            const int minutes = system->stateChangeDuration();
            // Every stop lies between 5 and 60 minutes in steps of 5.
            QVERIFY2(minutes % 5 == 0 && minutes >= 5 && minutes <= 60, qPrintable(QString::number(minutes)));
            QTRY_COMPARE(m_ui.textOf("SettingsPage_Slider_StateChange_Duration_Label"),
                QStringLiteral("%1 min").arg(minutes));
            seen << minutes;
        }
        // The lowest and highest ends of the track map to the range limits.
        QCOMPARE(seen.first(), 5);
        QCOMPARE(seen.last(), 60);
        QVERIFY(seen.size() > 3);

        // Switches write through and the summary follows.
        m_ui.click(m_ui.find("SettingsPage_Switch_ValueChange_Animate"));
        // Turning the animation off drops "Pulse" from the summary.
        QTRY_COMPARE(stored("SituationAnimateValueChanges"), QStringLiteral("false"));
        QTRY_COMPARE(
            m_ui.textOf("SettingsPage_Switch_ValueChange_Summary"), QStringLiteral("Bold type, 10 min"));
        m_ui.click(m_ui.find("SettingsPage_Switch_ValueChange_Bold"));
        QTRY_COMPARE(stored("SituationBoldValueChanges"), QStringLiteral("false"));
        // With both options off the summary reads "No", without the duration.
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Switch_ValueChange_Summary"), QStringLiteral("No"));
        // Both are switched back on so the German summary later still reads "Pulsieren,
        // Fettschrift, 10 Min.".
        m_ui.click(m_ui.find("SettingsPage_Switch_ValueChange_Animate"));
        m_ui.click(m_ui.find("SettingsPage_Switch_ValueChange_Bold"));
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Switch_ValueChange_Summary"),
            QStringLiteral("Pulse, Bold type, 10 min"));

        // Dark: the whole frame switches after its fade.
        QQuickItem *frame = m_ui.find("MyApp");
        QVERIFY(frame);
        // The frame's own flag lags the service, since it changes only after the fade; it is
        // awaited separately below.
        QCOMPARE(frame->property("appliedDark").toBool(), false);
        m_ui.click(m_ui.find("SettingsPage_Switch_Theme_Dark"));
        QTRY_VERIFY(system->isDarkTheme());
        // Read straight after the service reports dark, without waiting.
        QCOMPARE(stored("UiTheme"), QStringLiteral("dark"));
        QTRY_VERIFY(frame->property("appliedDark").toBool());
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Switch_Theme_Summary"), QStringLiteral("Dark"));
        m_ui.screenshot("settings_dark");

        // German: this page, the dialogs and every other text of the application.
        m_ui.click(m_ui.find("SettingsPage_Language_German"));
        // The title is the sign that the new language is in place; the other texts are then
        // compared without waiting.
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Key_Title"), QStringLiteral("Lokale Einstellungen"));
        QCOMPARE(stored("Locale"), QStringLiteral("de_DE"));
        QCOMPARE(m_ui.textOf("SettingsPage_Dropdown_Language_Summary"), QStringLiteral("Deutsch"));
        QCOMPARE(m_ui.textOf("SettingsPage_Switch_Theme_Summary"), QStringLiteral("Dunkel"));
        QCOMPARE(m_ui.textOf("SettingsPage_Switch_ValueChange_Summary"),
            QStringLiteral("Pulsieren, Fettschrift, 10 Min."));
        QCOMPARE(m_ui.textOf("SettingsPage_Language_System"), QStringLiteral("Systemsprache"));
        // The installed translation also covers a context outside this page.
        QCOMPARE(QCoreApplication::translate("DialogHost", "Cancel"), QStringLiteral("Abbrechen"));
        m_ui.screenshot("settings_german");

        // Both survive a restart.
        SystemService restarted;
        // A fresh service fed the stored entries stands in for a restart: it must come up dark,
        // German, and with the duration 60 left by the last slider click at fraction 1.0.
        restarted.applyStoredPreferences(m_store.entries());
        QVERIFY(restarted.isDarkTheme());
        QCOMPARE(restarted.localeCode(), QStringLiteral("de_DE"));
        QCOMPARE(restarted.stateChangeDuration(), 60);

        // Light in German, for the picture; then back to the system's language.
        m_ui.click(m_ui.find("SettingsPage_Switch_Theme_Light"));
        QTRY_VERIFY(!frame->property("appliedDark").toBool());
        m_ui.screenshot("settings_german_light");
        // Choosing the system language removes the Locale key rather than storing a code.
        m_ui.click(m_ui.find("SettingsPage_Language_System"));
        QTRY_COMPARE(stored("Locale"), QStringLiteral("<absent>"));
        QVERIFY(!system->localePreference());
        // The expected texts depend on the host's own language.
        const bool systemGerman = QLocale::system().language() == QLocale::German;
        QTRY_COMPARE(m_ui.textOf("SettingsPage_Key_Title"),
            systemGerman ? QStringLiteral("Lokale Einstellungen") : QStringLiteral("Local settings"));
        QCOMPARE(m_ui.textOf("SettingsPage_Dropdown_Language_Summary"),
            systemGerman ? QStringLiteral("Systemsprache") : QStringLiteral("System language"));

        // Leaves the navigator as it was found, without the settings page.
        Navigator::instance()->pop();
        QTRY_VERIFY(!m_ui.find("SettingsPage"));
    }
};

QTEST_MAIN(TestSettingsUi)
#include "tst_settings_ui.moc"
