/*
 * Tests the styling layer: label and number formatting under the date and decimal formats a
 * SystemService derives from a language preference, the colour helpers of Styles (badge hue,
 * contrast raising, custom colour roles) and the contrast of theme colours, measured with the
 * contrast.h helpers. Formatting rows build a throwaway SystemService per locale through
 * formatsFor, so they share no state. The last test registers an in-memory secure store, awaits
 * the SystemService singleton and changes its locale and theme to show that Styles reads them
 * live. initTestCase must run first: it redirects LOCALAPPDATA and the instance address and checks
 * the time zone the date rows assume.
 */
#include "common/safeplatformaccess.h"
#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "contrast.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "src/system/system_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace vantra;

namespace {

// The formats the preferences give for a language preference.
LabelFormats formatsFor(const QString &locale)
{
    // A fresh service per call, so a locale set for one row never leaks into the next.
    SystemService service;
    service.setLocaleCode(locale);
    return LabelFormats { service.getDateFormat(), service.getDecimalFormat() };
}

// Writes the singleton into *out once getInstance completes; the caller keeps the returned task
// and polls the pointer with QTRY_VERIFY, which runs the event loop meanwhile.
QCoro::Task<void> fetchInstance(SystemService **out)
{
    *out = co_await SystemService::getInstance();
}

// A default QVariant is invalid, which format_label turns into std::nullopt, meaning no prefix or
// no suffix.
const QVariant none;

} // namespace

class TestStyling : public QObject {
    Q_OBJECT

private:
    // Kept for the whole run so the LOCALAPPDATA override points at a folder that still exists.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Port 9 on loopback, so any request the service makes fails at once instead of reaching a
        // server.
        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), m_dir.path() },
            { QStringLiteral("VANTRA_INSTANCE_URL"), QStringLiteral("https://127.0.0.1:9") } });
        // Noon local time on this winter date must be UTC+1; the date rows expect 13:07:55 UTC to
        // print as 14:07:55 and a summer time to move by two hours.
        QCOMPARE(QDateTime(QDate(2025, 3, 3), QTime(12, 0)).offsetFromUtc(), 3600); // TZ from the environment
    }

    void format_label_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("prefix"); // invalid: none
        QTest::addColumn<QVariant>("suffix");
        QTest::addColumn<bool>("parenthesis");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Wraps text in a string QVariant, so a value such as "12.5" reaches formatLabel as text,
        // not as a number.
        auto text = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        const QDateTime utc(QDate(2025, 3, 3), QTime(13, 7, 55), QTimeZone::utc());

        // German decimals use a comma; the suffix follows after one space.
        QTest::newRow("12.5 mm de") << QVariant(12.5) << none << text("mm") << false << "de_DE"
                                    << "12,5 mm";
        // With parenthesis set the suffix is wrapped in round brackets.
        QTest::newRow("12.5 (mm) de") << QVariant(12.5) << none << text("mm") << true << "de_DE"
                                      << "12,5 (mm)";
        QTest::newRow("12.5 mm en") << QVariant(12.5) << none << text("mm") << false << "en_US"
                                    << "12.5 mm";
        // When value, prefix and suffix are all a dash, a single dash remains.
        QTest::newRow("dash value, dash prefix and suffix")
            << text("-") << text("-") << text("-") << false << "de_DE"
            << "-";
        QTest::newRow("other text between dashes")
            << text("n/a") << text("-") << text("-") << false << "de_DE"
            << "- n/a -";
        // A text value equal to the suffix is not followed by it a second time, and parenthesis
        // then has no effect.
        QTest::newRow("text equal to the suffix only")
            << text("mm") << text("ca.") << text("mm") << true << "en_US"
            << "ca. mm";
        // Text values are not reparsed, so German rules leave "12.5" with its point.
        QTest::newRow("text stays as it is") << text("12.5") << none << none << false << "de_DE"
                                             << "12.5";
        QTest::newRow("integer de") << QVariant(1234567) << none << none << false << "de_DE"
                                    << "1.234.567";
        QTest::newRow("integer en") << QVariant(1234567) << none << none << false << "en_US"
                                    << "1,234,567";
        // A 64-bit integer gets the same grouping as an int.
        QTest::newRow("64-bit integer de") << QVariant(qint64(1234567)) << none << none << false << "de_DE"
                                           << "1.234.567";
        // A double without a fraction prints with no decimal separator.
        QTest::newRow("whole double de") << QVariant(1234567.0) << none << none << false << "de_DE"
                                         << "1.234.567";
        QTest::newRow("negative de") << QVariant(-1234.5) << none << none << false << "de_DE"
                                     << "-1.234,5";
        // Fractions are rounded to three digits: 1.23456 becomes 1,235.
        QTest::newRow("three fraction digits at most")
            << QVariant(1.23456) << none << none << false << "de_DE"
            << "1,235";
        QTest::newRow("small fraction en") << QVariant(0.05) << none << none << false << "en_US"
                                           << "0.05";
        QTest::newRow("prefix and number") << QVariant(42) << text("ca.") << text("%") << false << "en_US"
                                           << "ca. 42 %";
        // The prefix is kept even when its text equals the formatted number.
        QTest::newRow("number equal to the prefix text keeps it")
            << QVariant(5) << text("5") << none << false << "en_US"
            << "5 5";
        // 13:07:55 UTC is shown in local time, one hour later, in the German date order.
        QTest::newRow("date de") << QVariant(utc) << none << none << false << "de_DE"
                                 << "03.03.2025 14:07:55";
        QTest::newRow("date en") << QVariant(utc) << none << none << false << "en_US"
                                 << "2025-03-03 14:07:55";
        // 22:30 UTC in summer is two hours later locally, so the day rolls over and the time reads
        // 00:30.
        QTest::newRow("date in summer time de")
            << QVariant(QDateTime(QDate(2025, 7, 1), QTime(22, 30, 0), QTimeZone::utc())) << none << none
            << false << "de_DE"
            << "02.07.2025 00:30:00";
        // Values of any other type print their QVariant text, here that of a bool.
        QTest::newRow("other values: their text") << QVariant(true) << none << none << false << "de_DE"
                                                  << "true";
    }

    void format_label()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, prefix);
        QFETCH(QVariant, suffix);
        QFETCH(bool, parenthesis);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Invalid variants stand for an absent prefix or suffix; valid ones are passed on as their
        // text.
        auto optional
            = [](const QVariant &v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
        QCOMPARE(formatLabel(value, optional(prefix), optional(suffix), parenthesis, formatsFor(locale)),
            expected);
    }

    void format_number_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("en");
        QTest::newRow("zero") << 0.0 << "0"
                              << "0";
        // 0.9999 rounds to 1.000 at three digits, and the trailing zeros are dropped.
        QTest::newRow("rounds up") << 0.9999 << "1"
                                   << "1";
        // Three fraction digits survive in full, with grouping and decimal marks swapped between
        // the two locales.
        QTest::newRow("thousands with fraction") << 9876.125 << "9.876,125"
                                                 << "9,876.125";
        QTest::newRow("trailing zeros dropped") << 2.5 << "2,5"
                                                << "2.5";
    }

    void format_number()
    {
        QFETCH(double, value);
        QFETCH(QString, de);
        QFETCH(QString, en);
        QCOMPARE(formatNumber(value, formatsFor(QStringLiteral("de_DE")).decimal), de);
        QCOMPARE(formatNumber(value, formatsFor(QStringLiteral("en_US")).decimal), en);
    }

    void badge_color()
    {
        // Blue 500 (#2196F3) turned half way round the hue circle: an orange.
        const QColor badge = Styles::badgeColor();
        // The exact ARGB of the result, so any change to the rotation shows here.
        QCOMPARE(badge.name(QColor::HexArgb), QStringLiteral("#fff37e21"));
        const QColor blue = Styles::seedColor();
        // Hues are compared in degrees modulo 360: the seed's hue of about 206.6 plus 180 is
        // 386.6, which wraps to 26.6, the badge's hue.
        QVERIFY(qAbs(badge.hslHueF() * 360 - std::fmod(blue.hslHueF() * 360 + 180, 360)) < 0.5);
        // Only the hue moves; saturation and lightness stay within 0.01 of the seed's.
        QVERIFY(qAbs(badge.hslSaturationF() - blue.hslSaturationF()) < 0.01);
        QVERIFY(qAbs(badge.lightnessF() - blue.lightnessF()) < 0.01);
    }

    // A status glyph too pale for its background keeps its hue and gets dark (or light) enough.
    void legible_colors_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("amber on the light page")
            << StatusColors::statusYellow << QColor("#fafafa") << 3.0 << false;
        QTest::newRow("amber on white, for text")
            << StatusColors::statusYellow << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("amber on the dark page")
            << StatusColors::statusYellow << QColor("#303030") << 3.0 << true;
        // A dark blue on dark grey misses 4.5 and has to be lightened rather than darkened.
        QTest::newRow("blue 800 on dark grey") << QColor("#1565c0") << QColor("#303030") << 4.5 << false;
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 4.5 << true;
    }

    void legible_colors()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        QFETCH(bool, unchanged);
        // legible hands back the colour itself or a shade of it that reaches ratio against
        // background.
        const QColor result = Styles::legible(colour, background, ratio);
        QVERIFY2(testing::contrastRatio(result, background) >= ratio, qPrintable(result.name()));
        // Compared with the RGB form, so a colour given in another colour spec still counts as
        // unchanged.
        QCOMPARE(result == colour.toRgb(), unchanged);
        // Greys have no defined hue, so the hue check applies only to saturated inputs; 0.01 is a
        // fraction of the full circle.
        if (!unchanged && colour.hslSaturation() > 0)
            QVERIFY(qAbs(result.toHsl().hslHueF() - colour.toHsl().hslHueF()) < 0.01);
    }

    // The theme's own colours for text read at 4.5:1 on the surfaces they are drawn on.
    void readable_roles_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        // The page and card surfaces the two themes draw text on.
        const QColor lightPage("#fafafa"), darkPage("#303030"), darkCard = QColor::fromRgba(0xFF424242);
        QTest::newRow("title bar") << QColor(Qt::white) << Styles::primaryColor();
        QTest::newRow("accent on light page") << Styles::accentColorFor(false) << lightPage;
        QTest::newRow("accent on dark page") << Styles::accentColorFor(true) << darkPage;
        QTest::newRow("accent on dark card") << Styles::accentColorFor(true) << darkCard;
        QTest::newRow("white on light accent") << QColor(Qt::white) << Styles::accentColorFor(false);
        // Black at alpha 0xDD as text over the dark theme's accent.
        QTest::newRow("dark text on dark accent")
            << QColor::fromRgba(0xDD000000) << Styles::accentColorFor(true);
        // Secondary text is translucent: black at alpha 153 on light surfaces, white at alpha 179
        // on dark ones.
        QTest::newRow("secondary on light page") << QColor(0, 0, 0, 153) << lightPage;
        QTest::newRow("secondary on dark card") << QColor(255, 255, 255, 179) << darkCard;
        QTest::newRow("white on dark card") << QColor(Qt::white) << darkCard;
        QTest::newRow("amber word on dark card") << StatusColors::statusYellow << darkCard;
        // A card freshly tinted by a status change (the strongest tint, alpha 100).
        for (const QColor &status : { StatusColors::statusGreen, StatusColors::statusYellow,
                 StatusColors::statusRed, StatusColors::statusNotAvaliable }) {
            // Each status colour at alpha 100, composited over the dark card and over white, gives
            // a freshly tinted card; the row names carry the status hex so they stay unique.
            QColor tint = status;
            tint.setAlpha(100);
            QTest::newRow(qPrintable(QStringLiteral("white on dark tint ") + status.name()))
                << QColor(Qt::white) << testing::composite(tint, darkCard);
            QTest::newRow(qPrintable(QStringLiteral("text on light tint ") + status.name()))
                << QColor::fromRgba(0xDD000000) << testing::composite(tint, QColor(Qt::white));
        }
    }

    void readable_roles()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        // The text is composited first, so translucent text is measured by the colour it leaves on
        // the surface.
        const double ratio = testing::contrastRatio(testing::composite(text, background), background);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }

    void custom_colors_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("selectionBorder")
            << "selectionBorder" << QColor::fromRgba(0xFF90CAF9) << QColor(Qt::white);
        // Scanners need dark modules on a light field in both themes.
        QTest::newRow("qrForeground") << "qrForeground" << QColor(Qt::black) << QColor(Qt::black);
        // Dividers are translucent: black at alpha 80 in the light theme, white at alpha 80 in the
        // dark one.
        QTest::newRow("tableDivider") << "tableDivider" << QColor(0, 0, 0, 80) << QColor(255, 255, 255, 80);
        QTest::newRow("areaOutline") << "areaOutline" << QColor(Qt::white) << QColor::fromRgba(0xFF9E9E9E);
        QTest::newRow("subtleForeground")
            << "subtleForeground" << QColor(0, 0, 0, 160) << QColor(255, 255, 255, 160);
    }

    void custom_colors()
    {
        QFETCH(QString, role);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // Maps the row's role name to the matching field of a CustomColors set; an unknown name
        // would yield an invalid QColor and fail the comparison.
        auto pick = [&role](const CustomColors &c) {
            const QHash<QString, QColor> roles { { QStringLiteral("selectionBorder"), c.selectionBorder },
                { QStringLiteral("qrForeground"), c.qrForeground },
                { QStringLiteral("tableDivider"), c.tableDivider },
                { QStringLiteral("areaOutline"), c.areaOutline },
                { QStringLiteral("subtleForeground"), c.subtleForeground } };
            return roles.value(role);
        };
        QCOMPARE(pick(CustomColors::light()), light);
        QCOMPARE(pick(CustomColors::dark()), dark);
        // of must choose the same set as the named factories: false for light, true for dark.
        QCOMPARE(pick(CustomColors::of(false)), light);
        QCOMPARE(pick(CustomColors::of(true)), dark);
    }

    void styles_follow_service()
    {
        // The QML side: formats and colours come from the running preferences.
        platform::MemorySecureStore store({ { QStringLiteral("Locale"), QStringLiteral("de_DE") },
            { QStringLiteral("UiTheme"), QStringLiteral("light") } });
        // Registered before the singleton is first requested, so its start-up reads these values.
        platform::PlatformPlugins::instance().registerSecureStore(&store);
        SystemService *service = nullptr;
        auto task = fetchInstance(&service);
        // Waits, spinning the event loop, until the coroutine has delivered the instance.
        QTRY_VERIFY(service);
        Styles *styles = Styles::instance();

        // QVariant() stands for no prefix; the German decimals come from the store's Locale entry.
        QCOMPARE(styles->formatLabel(12.5, QVariant(), QStringLiteral("mm")), QStringLiteral("12,5 mm"));
        QCOMPARE(
            styles->formatLabel(12.5, QVariant(), QStringLiteral("mm"), true), QStringLiteral("12,5 (mm)"));
        QCOMPARE(styles->formatLabel(1234567), QStringLiteral("1.234.567"));
        // The next call already shows the new locale, with no signal to wait for.
        service->setLocaleCode(QStringLiteral("en_US"));
        QCOMPARE(styles->formatLabel(1234567), QStringLiteral("1,234,567"));

        QVERIFY(!styles->dark());
        QCOMPARE(styles->selectionBorder(), QColor::fromRgba(0xFF90CAF9));
        // The status colours are captured before the theme switch, to compare with those read
        // afterwards.
        const QList<QColor> status { styles->statusGreen(), styles->statusYellow(), styles->statusRed(),
            styles->statusNotAvaliable(), styles->statusNeutral(), styles->stateWarning(),
            styles->stateError() };
        // The spy is created before the switch so its emission is counted.
        QSignalSpy themeChanged(styles, &Styles::themeChanged);
        service->setThemeMode(SystemService::ThemeMode::Dark);
        // At least one emission is required; more than one is allowed.
        QVERIFY(themeChanged.size() >= 1);
        QVERIFY(styles->dark());
        // Every role swaps at once; the status colours stay.
        QCOMPARE(styles->selectionBorder(), QColor(Qt::white));
        QCOMPARE(styles->qrForeground(), QColor(Qt::black));
        QCOMPARE(styles->tableDivider(), QColor(255, 255, 255, 80));
        QCOMPARE(styles->areaOutline(), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(styles->subtleForeground(), QColor(255, 255, 255, 160));
        QCOMPARE(styles->dividerColor(), QColor(255, 255, 255, 80));
        const QList<QColor> statusAfter { styles->statusGreen(), styles->statusYellow(), styles->statusRed(),
            styles->statusNotAvaliable(), styles->statusNeutral(), styles->stateWarning(),
            styles->stateError() };
        QCOMPARE(statusAfter, status);
        // The first status entry, green, has this exact ARGB value.
        QCOMPARE(status.first(), QColor::fromRgba(0xFF4CAF50));
        // The store lives on this stack frame, so it is unregistered before the test returns.
        platform::PlatformPlugins::instance().registerSecureStore(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestStyling)
#include "tst_styling.moc"
