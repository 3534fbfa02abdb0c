// The local settings page's rules without a window: summary lines in both languages, the
// sliders' values and what each control writes to the store.

#include "pages/settings/settings_page.h"
#include "platform/platform_plugins.h"
#include "request_test_support.h"
#include "src/system/system_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;

class TestSettingsPage : public QObject {
    Q_OBJECT

private:
    MemoryStore m_store;
    std::unique_ptr<SystemService> m_system;
    std::unique_ptr<SettingsPageController> m_controller;

    // Lets the detached store writes finish.
    static void settle() { QCoreApplication::processEvents(); }

private slots:
    void initTestCase() { platform::PlatformPlugins::instance().registerSecureStore(&m_store); }

    void init()
    {
        m_store.values.clear();
        m_system = std::make_unique<SystemService>();
        m_controller = std::make_unique<SettingsPageController>();
        m_controller->setSystemService(m_system.get());
    }

    void cleanup()
    {
        m_controller.reset();
        m_system.reset();
    }

    void summaries_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("stateEntry"); // false: value-change entry
        QTest::addColumn<bool>("first"); // colour or pulse
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("value both en") << false << false << true << true << 10 << "Pulse, Bold type, 10 min";
        QTest::newRow("value both de")
            << true << false << true << true << 10 << "Pulsieren, Fettschrift, 10 Min.";
        QTest::newRow("value none en") << false << false << false << false << 10 << "No";
        QTest::newRow("value none de") << true << false << false << false << 15 << "Nein";
        QTest::newRow("value bold only") << false << false << false << true << 1 << "Bold type, 1 min";
        QTest::newRow("state both en") << false << true << true << true << 30 << "Color, Bold type, 30 min";
        QTest::newRow("state colour de") << true << true << true << false << 60 << "Farbig, 60 Min.";
        QTest::newRow("state none en") << false << true << false << false << 45 << "No";
        QTest::newRow("state bold de") << true << true << false << true << 5 << "Fettschrift, 5 Min.";
    }

    void summaries()
    {
        QFETCH(bool, german);
        QFETCH(bool, stateEntry);
        QFETCH(bool, first);
        QFETCH(bool, bold);
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        QTranslator translator;
        if (german) {
            QVERIFY(translator.load(QStringLiteral(":/i18n/vantra_de.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        const QString summary = stateEntry
            ? SettingsPageController::stateChangeSummaryFor(first, bold, minutes)
            : SettingsPageController::valueChangeSummaryFor(first, bold, minutes);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(summary, expected);

        // The page reads the same from the stored values.
        if (stateEntry) {
            m_system->setColorStateChanges(first);
            m_system->setBoldStateChanges(bold);
            m_system->setStateChangeDuration(minutes);
        } else {
            m_system->setAnimateValueChanges(first);
            m_system->setBoldValueChanges(bold);
            m_system->setValueChangeDuration(minutes);
        }
        if (german)
            QCoreApplication::installTranslator(&translator);
        const QString shown
            = stateEntry ? m_controller->stateChangeSummary() : m_controller->valueChangeSummary();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(shown, expected);
    }

    void language_and_theme_texts()
    {
        QCOMPARE(m_controller->languageSummary(), QStringLiteral("System language"));
        m_controller->chooseLanguage(QStringLiteral("de_DE"));
        QCOMPARE(m_controller->languageChoice(), QStringLiteral("de_DE"));
        QCOMPARE(m_controller->languageSummary(), QStringLiteral("Deutsch"));
        m_controller->chooseLanguage(QStringLiteral("en_US"));
        QCOMPARE(m_controller->languageSummary(), QStringLiteral("English"));

        m_controller->chooseDark(true);
        QCOMPARE(m_controller->themeSummary(), QStringLiteral("Dark"));
        m_controller->chooseDark(false);
        QCOMPARE(m_controller->themeSummary(), QStringLiteral("Light"));

        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&translator);
        const QString light = m_controller->themeSummary();
        m_controller->chooseDark(true);
        const QString dark = m_controller->themeSummary();
        m_controller->chooseLanguage(QString());
        const QString system = m_controller->languageSummary();
        const QString english = SettingsPageController::languageSummaryFor(QStringLiteral("en_US"));
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(light, QStringLiteral("Hell"));
        QCOMPARE(dark, QStringLiteral("Dunkel"));
        QCOMPARE(system, QStringLiteral("Systemsprache"));
        QCOMPARE(english, QStringLiteral("English"));
    }

    void state_slider_multiples_of_five_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("minutes");
        QTest::newRow("lowest") << 5.0 << 5;
        QTest::newRow("highest") << 60.0 << 60;
        QTest::newRow("between, down") << 12.4 << 10;
        QTest::newRow("between, up") << 12.6 << 15;
        QTest::newRow("below the range") << 0.0 << 5;
        QTest::newRow("above the range") << 75.0 << 60;
        QTest::newRow("not a number") << qQNaN() << 5;
    }

    void state_slider_multiples_of_five()
    {
        QFETCH(double, position);
        QFETCH(int, minutes);
        QCOMPARE(SettingsPageController::stateChangeMinutes(position), minutes);
        m_controller->moveStateChangeSlider(position);
        settle();
        QCOMPARE(m_system->stateChangeDuration(), minutes);
        QCOMPARE(m_store.values.value(QStringLiteral("SituationStateChangeDuration"), QStringLiteral("30")),
            QString::number(minutes));

        // Wherever the slider stops, the stored value is one of 5, 10, ..., 60.
        for (double p = -3; p <= 70; p += 0.37) {
            const int m = SettingsPageController::stateChangeMinutes(p);
            QVERIFY2(m % 5 == 0 && m >= 5 && m <= 60, qPrintable(QString::number(p)));
        }
    }

    void value_slider_whole_minutes()
    {
        QCOMPARE(SettingsPageController::valueChangeMinutes(1.0), 1);
        QCOMPARE(SettingsPageController::valueChangeMinutes(7.49), 7);
        QCOMPARE(SettingsPageController::valueChangeMinutes(7.5), 8);
        QCOMPARE(SettingsPageController::valueChangeMinutes(0.2), 1);
        QCOMPARE(SettingsPageController::valueChangeMinutes(99), 15);
        m_controller->moveValueChangeSlider(3.2);
        settle();
        QCOMPARE(m_system->valueChangeDuration(), 3);
        QCOMPARE(m_store.values.value(QStringLiteral("SituationValueChangeDuration")), QStringLiteral("3"));
        QCOMPARE(m_controller->valueChangeDurationText(), QStringLiteral("3 min"));
    }

    void system_language_deletes_stored_language()
    {
        QSignalSpy localeChanges(m_system.get(), &SystemService::localePreferenceChanged);
        m_controller->chooseLanguage(QStringLiteral("de_DE"));
        settle();
        QCOMPARE(m_store.values.value(QStringLiteral("Locale")), QStringLiteral("de_DE"));
        QCOMPARE(m_system->getEffectiveLocale().language(), QLocale::German);

        m_controller->chooseLanguage(QString());
        settle();
        QVERIFY(!m_store.values.contains(QStringLiteral("Locale")));
        QVERIFY(!m_system->localePreference());
        QCOMPARE(m_controller->languageChoice(), QString());
        QCOMPARE(m_system->getEffectiveLocale().name(), QLocale::system().name());
        // Server texts depend on the language: the situation asks for a refresh each time.
        QCOMPARE(localeChanges.count(), 2);

        // A fresh start with this store follows the operating system again.
        SystemService restarted;
        restarted.applyStoredPreferences(m_store.values);
        QVERIFY(!restarted.localePreference());
    }

    void controls_write_through()
    {
        // The switches start from the values the service holds and write their key at once.
        QSignalSpy changes(m_controller.get(), &SettingsPageController::changed);
        struct Step {
            std::function<void()> act;
            QString key;
            QString value;
        };
        const QList<Step> steps {
            { [&] { m_controller->setColorStateChanges(true); }, "SituationColorStateChanges", "true" },
            { [&] { m_controller->setBoldStateChanges(true); }, "SituationBoldStateChanges", "true" },
            { [&] { m_controller->setAnimateValueChanges(true); }, "SituationAnimateValueChanges", "true" },
            { [&] { m_controller->setBoldValueChanges(true); }, "SituationBoldValueChanges", "true" },
            { [&] { m_controller->setBoldValueChanges(false); }, "SituationBoldValueChanges", "false" },
            { [&] { m_controller->chooseDark(true); }, "UiTheme", "dark" },
            { [&] { m_controller->chooseLanguage("en_US"); }, "Locale", "en_US" },
        };
        int expectedChanges = 0;
        for (const Step &step : steps) {
            step.act();
            settle();
            QCOMPARE(m_store.values.value(step.key), step.value);
            QCOMPARE(changes.count(), ++expectedChanges);
        }
        QVERIFY(m_controller->colorStateChanges());
        QVERIFY(m_controller->boldStateChanges());
        QVERIFY(m_controller->animateValueChanges());
        QVERIFY(!m_controller->boldValueChanges());
        QVERIFY(m_controller->dark());
        QCOMPARE(m_controller->stateChangeSummary(), QStringLiteral("Color, Bold type, 30 min"));
        QCOMPARE(m_controller->valueChangeSummary(), QStringLiteral("Pulse, 10 min"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
