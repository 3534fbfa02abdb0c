// The briefing of a county against the dev stack's test profile: the PDF read back with poppler
// (pdftotext, pdfinfo) holds what the view shows, in the user's language, on A4.
#include "authentication/authentication_service.h"
#include "common/dialog.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "pages/situation/briefing_controller.h"
#include "pages/situation/signal_presentation.h"
#include "request_test_support.h"
#include "situation_test_support.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"
#include "token_provider.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;

namespace {

// The signed-in account; the briefing is later expected to print this same value, so the sign-in
// and the check must use one constant.
const QString kDemo = QStringLiteral("demo@vantra.test");
// Canonical name the selected area must carry after startService; every later expectation in
// county_with_measurements is about this area.
const QString kCounty = QStringLiteral("K:09162");

// Wraps a preset answer in a coroutine task so controller()'s chooser can hand back a path without
// any dialog; std::nullopt makes the choice look cancelled, which cancelled_choice_writes_nothing
// relies on.
QCoro::Task<std::optional<QString>> answer(std::optional<QString> path)
{
    co_return path;
}

// One space for every run of white space: table cells wrap where the page needs it.
QString flat(const QString &text)
{
    return text.simplified();
}

// Only standard output is read. A run that is still going after 30 s or exits non-zero gives an
// empty string, which the callers check with isEmpty to catch a missing or failing poppler tool.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Depth-first flattening: each factor comes before its own children, so a group with children a
// and b gives [group, a, b]. Only children already present in factors() are reached.
QList<Factor *> loadedFactors(const QList<Factor *> &factors)
{
    QList<Factor *> all;
    for (Factor *factor : factors)
        all << factor << loadedFactors(factor->factors());
    return all;
}

// Hidden files are listed too, so a leftover hidden temporary file would break the comparisons;
// NoDotAndDotDot keeps "." and ".." out.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The dev stack, the token provider and the fake UI port live for the whole run (initTestCase);
// the services and the German translator are rebuilt by each test and torn down in cleanup().
class TestBriefingIntegration : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<DevstackFixture> m_devstack;
    // Handed to AuthenticationService::installInstance in initTestCase; the services built later
    // use that installed instance.
    testing::TokenProvider *m_provider = nullptr;
    std::unique_ptr<FakeUiPort> m_ui;
    std::unique_ptr<SystemService> m_system;
    std::unique_ptr<SituationService> m_service;
    // Set only for German rows; cleanup() removes it from the application before destroying it, so
    // the application never keeps a pointer to a deleted translator.
    std::unique_ptr<QTranslator> m_german;

    // The preferences are applied before the SituationService is built on this SystemService, so
    // the API starts with the dev stack's base URL and the row's locale. The wait lasts up to 20 s
    // and ends only when loading is over and an area is selected, which every test reads right
    // after.
    void startService(const QString &locale)
    {
        m_system = std::make_unique<SystemService>();
        m_system->applyStoredPreferences({ { QStringLiteral("APIBaseURL"), m_devstack->baseUrl() },
            { QStringLiteral("Locale"), locale } });
        m_service = std::make_unique<SituationService>(std::make_unique<QelSituationApi>(m_system.get()));
        m_service->setSystemService(m_system.get());
        m_service->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isLoading() && m_service->getSelectedArea(), 20000);
    }

    // The county with its weather group and the heat measurements open, as a user leaves it.
    Factor *openMeasurements()
    {
        Area *county = m_service->getSelectedArea();
        // The first factor of the county is taken as the weather group, so the county must have at
        // least one factor.
        Factor *weather = county->factors().at(0);
        // The group goes on the stack first; only then are its children searched for a measurement
        // factor. The first such child is opened and returned, and nullptr comes back when there
        // is none, which the callers QVERIFY.
        runToEnd(m_service->addFactorToStack(weather));
        for (Factor *factor : weather->factors()) {
            if (factor->factorClass() == FactorClass::measurement) {
                runToEnd(m_service->addFactorToStack(factor));
                return factor;
            }
        }
        return nullptr;
    }

    std::unique_ptr<BriefingController> controller(std::optional<QString> target)
    {
        // Each call builds a new controller wired to the current services; the chooser ignores the
        // suggested name it gets and always answers with target.
        auto result = std::make_unique<BriefingController>();
        result->setServices(m_service.get(), m_system.get());
        result->setChooser([target](QString) { return answer(target); });
        return result;
    }

private slots:
    void initTestCase()
    {
        // The order matters: the dev stack must run before anything reads its CA path, geocoder
        // URL or a token from it.
        m_log = std::make_unique<LogCapture>();
        m_devstack = std::make_unique<DevstackFixture>();
        QVERIFY2(m_devstack->start(), qPrintable(m_devstack->lastError()));
        // Adding the dev stack's CA to the default TLS configuration lets HTTPS requests to the
        // stack pass certificate checks.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_devstack->caPath()));
        QSslConfiguration::setDefaultConfiguration(tls);
        // The geocoder URL is injected through the environment override, since the app reads it
        // from there and not from preferences.
        auto env = SafePlatform::environment();
        env.insert(QStringLiteral("VANTRA_GEOCODER_URL"), m_devstack->geocoderUrl());
        SafePlatform::overrideEnvironmentForTesting(env);
        m_provider = new testing::TokenProvider();
        // An empty token means the stack refused the sign-in; the test stops here instead of
        // failing later with authentication errors.
        const QByteArray token = m_devstack->signIn(kDemo);
        QVERIFY(!token.isEmpty());
        m_provider->signInSilently(kDemo, token);
        AuthenticationService::installInstance(m_provider);
        // The fake port records every snackbar, which the tests read back to check what the user
        // was told.
        m_ui = std::make_unique<FakeUiPort>();
        UiPort::install(m_ui.get());
    }

    // Uninstalls the port so no global pointer to m_ui outlives it.
    void cleanupTestCase() { UiPort::install(nullptr); }

    void cleanup()
    {
        // The translator is removed first, so later tests see English source strings again.
        if (m_german) {
            QCoreApplication::removeTranslator(m_german.get());
            m_german.reset();
        }
        m_service.reset();
        // Objects queued with deleteLater are destroyed now, while m_system still exists; m_system
        // is reset only afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_system.reset();
        // Each test counts snackbars from zero.
        m_ui->snackbars.clear();
    }

    void county_with_measurements_data()
    {
        // Each row supplies the locale, the three status words in green, yellow, red order, the
        // printed area type, the snackbar text and action label, and the page footer with %1 for
        // the total page count.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("words"); // green, yellow, red
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("page");
        QTest::newRow("English") << "en_US" << QStringList { "Green", "Yellow", "Red" } << "County"
                                 << "Briefing saved"
                                 << "Open"
                                 << "Page 1 of %1";
        QTest::newRow("German") << "de_DE" << QStringList { "Grün", "Gelb", "Rot" } << "Kreis"
                                << "Lagebericht gespeichert"
                                << "Öffnen"
                                << "Seite 1 von %1";
    }
    void county_with_measurements()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, words);
        QFETCH(QString, type);
        QFETCH(QString, saved);
        QFETCH(QString, open);
        QFETCH(QString, page);
        // German rows load the compiled translation from resources before the service starts, so
        // the strings the service and the briefing produce are already translated.
        if (locale.startsWith(QStringLiteral("de"))) {
            m_german = std::make_unique<QTranslator>();
            QVERIFY(m_german->load(QStringLiteral(":/i18n/vantra_de.qm")));
            QCoreApplication::installTranslator(m_german.get());
        }
        startService(locale);
        Area *county = m_service->getSelectedArea();
        QCOMPARE(county->canonicalName(), kCounty);
        Factor *measurements = openMeasurements();
        QVERIFY(measurements);
        const FactorSignalDataList signalList = m_service->getFactorSignalData(measurements->canonicalName());
        QVERIFY(!signalList.isEmpty());

        // The directory and the PDF in it are removed when the test returns.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("briefing.pdf"));
        auto briefing = controller(path);
        // exportBriefingTask is driven to completion; its result tells success, the error text and
        // the page count.
        const BriefingFileResult result = runToEnd(briefing->exportBriefingTask(nullptr));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!briefing->busy());
        // Only the finished file: the temporary one was renamed into place.
        QCOMPARE(filesIn(folder.path()), QStringList { QStringLiteral("briefing.pdf") });
        // Exactly one snackbar must appear, with the row's text and an action label to open the
        // file.
        QCOMPARE(m_ui->snackbars.size(), 1);
        QCOMPARE(m_ui->snackbars.first().text, saved);
        QCOMPARE(m_ui->snackbars.first().actionLabel, open);

        // An empty reply means pdfinfo is missing or could not parse the file.
        const QString info = run(QStringLiteral("pdfinfo"), { path });
        QVERIFY2(!info.isEmpty(), "pdfinfo (poppler-utils) did not read the file");
        // A4 at 72 points per inch is 210 × 297 mm, about 595.3 × 841.9 pt, so the pattern allows
        // a height of 841 or 842 with optional decimals.
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
            qPrintable(info));
        const QRegularExpressionMatch pages
            = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY(pages.hasMatch());
        // The page count reported by the export must match the file; the footer check at the end
        // builds its text from result.pages.
        QCOMPARE(pages.captured(1).toInt(), result.pages);
        QVERIFY(result.pages >= 1);

        // "-" makes pdftotext write to standard output; the flattened text lets phrases match
        // across wrapped table cells.
        const QString text = flat(run(QStringLiteral("pdftotext"),
            { QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-") }));
        QVERIFY(!text.isEmpty());
        // On a miss the whole extracted text goes into the failure message so the difference can
        // be read off; the needle is flattened the same way as the text.
        const auto expect = [&text](const QString &needle) {
            if (!text.contains(flat(needle)))
                QTest::qFail(qPrintable(QStringLiteral("Not in the PDF: \"%1\"\n%2").arg(needle, text)),
                    __FILE__, __LINE__);
            return text.contains(flat(needle));
        };
        QVERIFY(expect(county->displayName()));
        QVERIFY(expect(type));
        QVERIFY(expect(kDemo));
        // The printed status word is derived from the index the same way as the thresholds: with
        // yellow at 2 and red at 4, an index of 3 picks words[1], and an index of exactly 4 picks
        // words[2].
        const double index = *county->statusValue();
        const QString word = index >= county->thresholdRed()
            ? words[2]
            : (index >= county->thresholdYellow() ? words[1] : words[0]);
        QVERIFY(expect(word));
        // Every factor in the county's tree must be named in the briefing, including the weather
        // group and the measurements opened earlier.
        for (const Factor *factor : loadedFactors(county->factors()))
            QVERIFY(expect(factor->displayName()));
        // Each table row the presentation builds for a signal, with its label and every value,
        // must appear in the PDF text.
        for (const FactorSignalDataPtr &signal : signalList) {
            for (const SignalPresentation::Row &row :
                SignalPresentation::tableRows(*signal, FactorClass::measurement)) {
                QVERIFY(expect(row.label));
                for (const QString &value : row.values)
                    QVERIFY(expect(value));
            }
        }
        // The map excerpt carries its attribution; the footer the page numbers and the version.
        QVERIFY(expect(QStringLiteral("GeoBasis-DE / BKG")));
        QVERIFY(expect(QStringLiteral("Vantra ") + m_system->appVersion()));
        // With 3 pages the English footer reads "Page 1 of 3".
        QVERIFY(expect(page.arg(result.pages)));
    }

    // Nothing can be written where the target's folder is a file (whoever runs the test, root
    // included): the user is told why, and no file is left.
    void unwritable_target_leaves_no_file()
    {
        startService(QStringLiteral("en_US"));
        QTemporaryDir folder;
        // A plain empty file stands where the target's folder should be, so creating or writing
        // anything beneath it fails.
        const QString notAFolder = folder.filePath(QStringLiteral("plain-file"));
        QFile plain(notAFolder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        auto briefing = controller(notAFolder + QStringLiteral("/briefing.pdf"));
        const BriefingFileResult result = runToEnd(briefing->exportBriefingTask(nullptr));
        QVERIFY(!result.ok);
        // Only the plain file remains and it is still 0 bytes, so no partial or temporary output
        // was left beside it or written into it.
        QCOMPARE(filesIn(folder.path()), QStringList { QStringLiteral("plain-file") });
        QCOMPARE(QFileInfo(notAFolder).size(), 0);
        QCOMPARE(m_ui->snackbars.size(), 1);
        // The folder named to the user is the plain file's path in native separators; no action
        // label is offered since there is nothing to open.
        QCOMPARE(m_ui->snackbars.first().text,
            QStringLiteral("Briefing not saved. The folder %1 is not writable.")
                .arg(QDir::toNativeSeparators(notAFolder)));
        QVERIFY(m_ui->snackbars.first().actionLabel.isEmpty());
        QVERIFY(!briefing->busy());
    }

    // The page is printed on white with the light map's colours, whatever the app's theme: the
    // same data gives the same pages in the light and the dark theme. With VANTRA_TEST_KEEP_DIR
    // set, the files and their first pages stay there for a look.
    void same_pages_in_either_theme()
    {
        startService(QStringLiteral("en_US"));
        QVERIFY(openMeasurements());
        QTemporaryDir folder;
        // With the variable set, the output goes to that folder, which QTemporaryDir does not
        // clean up.
        const QString keep = qEnvironmentVariable("VANTRA_TEST_KEEP_DIR");
        const QString out = keep.isEmpty() ? folder.path() : keep;
        QStringList images;
        for (const auto mode : { SystemService::ThemeMode::Light, SystemService::ThemeMode::Dark }) {
            m_system->setThemeMode(mode);
            QCOMPARE(m_system->isDarkTheme(), mode == SystemService::ThemeMode::Dark);
            const QString name
                = mode == SystemService::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QString path = QDir(out).filePath(name + QStringLiteral(".pdf"));
            auto briefing = controller(path);
            // A fixed clock makes any printed time the same in both exports, so only the theme
            // could make the pages differ.
            briefing->setClock([] { return qint64(1'800'000'000'000); });
            const BriefingFileResult result = runToEnd(briefing->exportBriefingTask(nullptr));
            QVERIFY2(result.ok, qPrintable(result.error));
            const QString prefix = QDir(out).filePath(name);
            QProcess render;
            // Each PDF is rendered to PNG at 50 dpi under a prefix named after its theme.
            render.start(QStringLiteral("pdftoppm"),
                { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), path, prefix });
            QVERIFY(render.waitForFinished(60000));
            QCOMPARE(render.exitCode(), 0);
            // pdftoppm pads the page number to the width of the page count, so a file with 10 or
            // more pages names its first page name-01.png.
            images << QDir(out).filePath(
                name + (result.pages > 9 ? QStringLiteral("-01.png") : QStringLiteral("-1.png")));
        }
        const QImage light(images[0]);
        const QImage dark(images[1]);
        QVERIFY(!light.isNull());
        QCOMPARE(light.size(), dark.size());
        // The top-left corner and the bottom middle of the light page must be white; since the
        // dark page must equal it, the same holds for the dark theme.
        QCOMPARE(light.pixelColor(3, 3), QColor(Qt::white));
        QCOMPARE(light.pixelColor(light.width() / 2, light.height() - 3), QColor(Qt::white));
        // QImage equality compares the pixel data, so any colour difference between the themes
        // fails here.
        QVERIFY(light == dark);
    }

    void cancelled_choice_writes_nothing()
    {
        startService(QStringLiteral("en_US"));
        // A cancelled choice (std::nullopt) must end with ok false and an empty error, which tells
        // it apart from a failed write; no snackbar is shown and busy is cleared.
        auto briefing = controller(std::nullopt);
        const BriefingFileResult result = runToEnd(briefing->exportBriefingTask(nullptr));
        QVERIFY(!result.ok);
        QVERIFY(result.error.isEmpty());
        QVERIFY(m_ui->snackbars.isEmpty());
        QVERIFY(!briefing->busy());
    }
};

// QTEST_MAIN provides main() and the application object that the translator, the event loop behind
// QTRY and the image checks need.
QTEST_MAIN(TestBriefingIntegration)
#include "tst_briefing_integration.moc"
