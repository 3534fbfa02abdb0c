// Situation cards (change highlighting, details dialog), status indicators,
// signal cards and tables, and the rules of the situation view.

#include "common/dialog.h"
#include "common/styling/styles.h"
#include "common/widgets/situation_card.h"
#include "common/widgets/status_indicators.h"
#include "display_test_support.h"
#include "pages/situation/signal_presentation.h"
#include "pages/situation/situation_view_controller.h"
#include "src/situation/factor_signal_data.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Separator between an old and a new value in the details rows: an arrow with a non-breaking space
// on each side, so a pair such as "0.65 → 0.75" cannot be split at the spaces.
const QString kArrow = QStringLiteral("\u00a0\u2192\u00a0");

// Records the dialogs the logic asks for and closes them at once.
class RecordingUi : public UiPort {
public:
    // The request is answered at once with false, so the task awaiting the dialog can go on
    // without any user input. The spec is copied before finish() is called, so the record does not
    // depend on the request object afterwards.
    void presentDialog(DialogRequest *request) override
    {
        specs << request->spec();
        request->finish(QVariant(false));
    }
    // Snackbars are reported as shown but not recorded; only dialogs end up in specs.
    bool presentSnackbar(const SnackbarSpec &, QObject *) override { return true; }
    bool hasRootMessenger() const override { return true; }
    // One entry per presentDialog call; the tests check its size to prove exactly one dialog was
    // asked for.
    QList<DialogRequest::Spec> specs;
};

// Parses ISO text with milliseconds. All strings passed here end in Z, so the results are UTC and
// do not depend on the TZ setting; text that does not parse yields an invalid QDateTime.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Builds a measurement signal with only the identifying fields set; everything else keeps its
// default. Passing std::nullopt for id or value exercises the "no id" and "missing value" paths.
// The unit defaults to "mm", which is why the card test expects "12.5 mm".
std::shared_ptr<FactorSignalDataMeasurement> measurement(const QString &signalId, std::optional<QString> id,
    std::optional<double> value, std::optional<QString> unit = QStringLiteral("mm"))
{
    auto signal = std::make_shared<FactorSignalDataMeasurement>();
    signal->signalId = signalId;
    signal->id = id;
    signal->value = value;
    signal->unit = unit;
    return signal;
}

// Labels in row order, so a comparison with an expected list checks the order as well as the set.
QStringList labelsOf(const QList<SignalPresentation::Row> &rows)
{
    QStringList labels;
    for (const auto &row : rows)
        labels << row.label;
    return labels;
}

// Values of the first row with that label. When no row matches, a one-entry sentinel list comes
// back instead of an empty one, so an expected empty list (as for "flags") cannot pass by accident
// when the row is missing.
QStringList valuesOf(const QList<SignalPresentation::Row> &rows, const QString &label)
{
    for (const auto &row : rows) {
        if (row.label == label)
            return row.values;
    }
    return { QStringLiteral("<no such row>") };
}

// Display names in stack order; descend compares them with the expected path.
QStringList namesOf(const QList<Factor *> &factors)
{
    QStringList names;
    for (const Factor *factor : factors)
        names << factor->displayName();
    return names;
}

} // namespace

// Qt Test suite. Each private slot is a test function, and a slot named X_data supplies the rows
// for X. StillClock, Language and ServiceRig objects are created per test function, so the clock,
// locale and services are set up fresh each time.
class TestSituationDisplay : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. TZ must be set before any time is formatted, so the expected
    // texts with times of day hold on any machine. Motion is switched on here; the reduced-motion
    // test switches it on for its own part and then back.
    void initTestCase()
    {
        // Timestamps in the expected texts are UTC.
        qputenv("TZ", "UTC");
        MotionPreference::overrideForTesting(false);
    }

    // --- change highlighting ---

    void highlighting_data()
    {
        // Preferences are strings because ServiceRig stores them as text, the way stored
        // preferences arrive. The expected results are bools and an alpha.
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("bold");
        // -1 means no state-change timestamp. Any other negative value puts the stamp ahead of the
        // clock.
        QTest::addColumn<qint64>("changedAgoMs"); // -1: no timestamp
        QTest::addColumn<bool>("stateChanged");
        QTest::addColumn<bool>("tinted");
        // -1 skips the tint colour checks for rows where no tint is drawn.
        QTest::addColumn<int>("tintAlpha"); // -1: no tint
        QTest::addColumn<bool>("nameBold");

        // All rows use a 30-minute state-change duration. The expected alphas fall with whole
        // elapsed minutes: 0 gives 100, 10 gives 73, 15 gives 60 and 29 gives 22. At 30 the
        // highlight is over.
        const qint64 minute = 60'000;
        QTest::newRow("0 minutes") << "true"
                                   << "true" << 0LL << true << true << 100 << true;
        QTest::newRow("15 minutes") << "true"
                                    << "true" << 15 * minute << true << true << 60 << true;
        // 30 × 60 000 − 1000 ms is 29 min 59 s. The minutes are truncated to 29, which is still
        // inside the 30-minute window, so the card stays tinted with alpha 22.
        QTest::newRow("29:59 counts as 29") << "true"
                                            << "true" << 30 * minute - 1000 << true << true << 22 << true;
        QTest::newRow("30 minutes") << "true"
                                    << "true" << 30 * minute << false << false << -1 << false;
        // Each preference acts on its own: colour off removes only the tint, bold off removes only
        // the bold name.
        QTest::newRow("colour off, bold on") << "false"
                                             << "true" << 10 * minute << true << false << -1 << true;
        QTest::newRow("colour on, bold off") << "true"
                                             << "false" << 10 * minute << true << true << 73 << false;
        QTest::newRow("both off") << "false"
                                  << "false" << 0LL << false << false << -1 << false;
        QTest::newRow("no timestamp") << "true"
                                      << "true" << -1LL << false << false << -1 << false;
        // A stamp five minutes in the future counts as a change that just happened: full tint
        // alpha 100 and a bold name.
        QTest::newRow("stamped ahead of this clock") << "true"
                                                     << "true" << -5 * minute << true << true << 100 << true;
    }

    void highlighting()
    {
        QFETCH(QString, colour);
        QFETCH(QString, bold);
        QFETCH(qint64, changedAgoMs);
        StillClock time;
        // Only these three preferences are stored on top of the locale that systemWith always
        // adds. The durations are in minutes, as text.
        ServiceRig rig({ { QStringLiteral("SituationColorStateChanges"), colour },
            { QStringLiteral("SituationBoldStateChanges"), bold },
            { QStringLiteral("SituationStateChangeDuration"), QStringLiteral("30") } });
        // The value 0.5 lies between the yellow (0.4) and red (0.7) thresholds, so every row
        // expects the yellow status colour and a yellow tint.
        Area area(QStringLiteral("K:1"), QStringLiteral("Area"), QStringLiteral("K:1"), { 0.4, 0.7 }, 0.5,
            std::nullopt, std::nullopt);
        // Skips only the -1 sentinel. Zero and positive ages put the stamp in the past; the -5
        // minute row gives now + 300 000 ms, a stamp ahead of the clock.
        if (changedAgoMs >= 0 || changedAgoMs < -1)
            area.setStatusLastColorChangeTimestamp(
                QDateTime::fromMSecsSinceEpoch(time.now() - changedAgoMs, Qt::UTC));
        // The services are set before the record, so the card already has the preferences when it
        // first evaluates the area.
        SituationCardController card;
        card.setServices(rig.service.get(), rig.system.get());
        card.setRecord(&area);

        QTEST(card.stateChanged(), "stateChanged");
        QTEST(card.tinted(), "tinted");
        QFETCH(int, tintAlpha);
        // The tint colour is checked only where a tint exists; then it must be yellow with the
        // row's alpha.
        if (tintAlpha >= 0) {
            QCOMPARE(card.tintColor().alpha(), tintAlpha);
            QCOMPARE(card.tintColor().rgb(), StatusColors::statusYellow.rgb());
        }
        QTEST(card.nameBold(), "nameBold");
        // The label is bold whenever the name is (no value change here).
        QCOMPARE(card.labelBold(), card.nameBold());
        // The gradient's top alpha is 160 in every row, whether or not any highlighting is on.
        QCOMPARE(card.gradientTopColor().alpha(), 160);
        QCOMPARE(card.statusColor(), StatusColors::statusYellow);
    }

    // Value-change highlighting with a 10-minute duration: bold acts on the status label,
    // animation on the pulse, and each preference works on its own.
    void value_change_data()
    {
        QTest::addColumn<QString>("animate");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<qint64>("changedAgoMs");
        QTest::addColumn<bool>("labelBold");
        QTest::addColumn<bool>("pulse");

        QTest::newRow("bold only") << "false"
                                   << "true" << 60'000LL << true << false;
        QTest::newRow("pulse only") << "true"
                                    << "false" << 60'000LL << false << true;
        // 599 000 ms is 9 min 59 s, still under the 10-minute duration. 600 000 ms is exactly 10
        // minutes, and both effects stop there.
        QTest::newRow("9:59 is recent") << "true"
                                        << "true" << 599'000LL << true << true;
        QTest::newRow("10 minutes is not") << "true"
                                           << "true" << 600'000LL << false << false;
        QTest::newRow("both off") << "false"
                                  << "false" << 0LL << false << false;
    }

    void value_change()
    {
        QFETCH(QString, animate);
        QFETCH(QString, bold);
        QFETCH(qint64, changedAgoMs);
        StillClock time;
        ServiceRig rig({ { QStringLiteral("SituationAnimateValueChanges"), animate },
            { QStringLiteral("SituationBoldValueChanges"), bold },
            { QStringLiteral("SituationValueChangeDuration"), QStringLiteral("10") } });
        Area area(QStringLiteral("K:1"), QStringLiteral("Area"), QStringLiteral("K:1"), { 0.4, 0.7 }, 0.5,
            std::nullopt, std::nullopt);
        // Every row sets a value-change stamp; the age alone decides the result.
        area.setStatusLastValueChangeTimestamp(
            QDateTime::fromMSecsSinceEpoch(time.now() - changedAgoMs, Qt::UTC));
        SituationCardController card;
        card.setServices(rig.service.get(), rig.system.get());
        card.setRecord(&area);
        QTEST(card.labelBold(), "labelBold");
        QTEST(card.pulse(), "pulse");
        // A value change never emboldens the name.
        QVERIFY(!card.nameBold());
    }

    // The card follows the clock only when something notifies, and then only announces real changes.
    void highlighting_fades_on_redraw()
    {
        // Starts with a state change stamped at the current instant, so the tint alpha is 100. The
        // value 0.8 is above the red threshold.
        StillClock time;
        ServiceRig rig;
        Area area(QStringLiteral("K:1"), QStringLiteral("Area"), QStringLiteral("K:1"), { 0.4, 0.7 }, 0.8,
            std::nullopt, std::nullopt);
        area.setStatusLastColorChangeTimestamp(QDateTime::fromMSecsSinceEpoch(time.now(), Qt::UTC));
        SituationCardController card;
        card.setServices(rig.service.get(), rig.system.get());
        card.setRecord(&area);
        // The spy is attached after setRecord, so only changes caused by the later steps are
        // counted.
        QSignalSpy changed(&card, &SituationCardController::changed);
        QCOMPARE(card.tintColor().alpha(), 100);
        // Moving the manual clock by itself does not refresh the tint: the alpha stays 100 until
        // the service notifies.
        time.clock.advance(std::chrono::minutes(15));
        QCOMPARE(card.tintColor().alpha(), 100);
        // After the notification the card recomputes at 15 minutes (alpha 60) and announces one
        // change. The second notification finds nothing new and adds no signal.
        emit rig.service->changed();
        QCOMPARE(card.tintColor().alpha(), 60);
        QCOMPARE(changed.count(), 1);
        emit rig.service->changed();
        QCOMPARE(changed.count(), 1);
        // A preference change takes effect at once.
        rig.system->setColorStateChanges(false);
        QVERIFY(!card.tinted());
        QVERIFY(card.nameBold());
    }

    // A card is drawn as selected only when the record's canonical name equals the canonical name
    // of the area the service has selected.
    void selection_data()
    {
        QTest::addColumn<QString>("canonicalName");
        QTest::addColumn<bool>("selected");
        QTest::newRow("the selected area") << "K:1" << true;
        QTest::newRow("another area") << "K:2" << false;
    }

    void selection()
    {
        QFETCH(QString, canonicalName);
        ServiceRig rig;
        // Two areas and no home. After the first cycle the service has selected K:1, the first
        // area, as the next check confirms.
        rig.api->areasBody = areasDocument({ areaJson(QStringLiteral("K:1"), QStringLiteral("Alpha")),
            areaJson(QStringLiteral("K:2"), QStringLiteral("Beta")) });
        rig.cycle();
        QCOMPARE(rig.service->selectedAreaCN(), QStringLiteral("K:1"));
        // A factor is drawn as selected only when it carries the selected area's canonical name.
        std::unique_ptr<Factor> factor(
            makeFactor(canonicalName, QStringLiteral("Factor"), FactorClass::measurement));
        SituationCardController card;
        card.setServices(rig.service.get(), rig.system.get());
        card.setRecord(factor.get());
        QTEST(card.selected(), "selected");
        // The expected glyph for a measurement factor built with Factor::defaultIcon, the same in
        // both rows.
        QCOMPARE(card.iconGlyph(), QString(QChar(0xe26b)));
    }

    // An area with no status value and the parser error code: the label reads "Not available",
    // there is no index, and the not-available colour is used.
    void card_texts()
    {
        StillClock time;
        ServiceRig rig;
        Area area(QStringLiteral("K:1"), QStringLiteral("Area"), QStringLiteral("K:1"), { 0.4, 0.7 },
            std::nullopt, QStringLiteral("error.parser"), std::nullopt);
        // The evaluation is 179 × 60 000 ms old, which the card shows as "179 min": whole minutes,
        // with no conversion to hours.
        area.setEvaluationTimestamp(QDateTime::fromMSecsSinceEpoch(time.now() - 179 * 60'000, Qt::UTC));
        SituationCardController card;
        card.setServices(rig.service.get(), rig.system.get());
        card.setRecord(&area);
        QCOMPARE(card.statusLabel(), QStringLiteral("Not available"));
        QVERIFY(!card.hasIndex());
        QCOMPARE(card.statusColor(), StatusColors::statusNotAvaliable);
        QCOMPARE(card.lastUpdated(), QStringLiteral("179 min"));
        QCOMPARE(card.iconGlyph(), QString(QChar(0xe0c8)));
        QVERIFY(card.hasStatusInfo());
        // An icon override replaces the computed glyph, and hiding the last-updated text leaves an
        // empty string rather than the age.
        card.setIconOverride(QString(QChar(0xe88a)));
        QCOMPARE(card.iconGlyph(), QString(QChar(0xe88a)));
        card.setHideLastUpdated(true);
        QCOMPARE(card.lastUpdated(), QString());
    }

    // The age moves on between the service's notifications, and the details say the same.
    void card_age_ticks()
    {
        StillClock time;
        // No services are set: the age ticks from the installed manual clock alone.
        Area area(QStringLiteral("K:1"), QStringLiteral("Area"), QStringLiteral("K:1"), { 0.4, 0.7 },
            std::nullopt, std::nullopt, std::nullopt);
        // 55 s old reads "0 min". After 10 more seconds it is 65 s, which reads "1 min", and the
        // card emits exactly one change when the minute rolls over.
        area.setEvaluationTimestamp(QDateTime::fromMSecsSinceEpoch(time.now() - 55'000, Qt::UTC));
        SituationCardController card;
        card.setRecord(&area);
        QCOMPARE(card.lastUpdated(), QStringLiteral("0 min"));
        QSignalSpy changed(&card, &SituationCardController::changed);
        time.clock.advance(std::chrono::seconds(10));
        QCOMPARE(card.lastUpdated(), QStringLiteral("1 min"));
        QCOMPARE(changed.count(), 1);
        // Nothing else changes while the minute lasts: no notification.
        time.clock.advance(std::chrono::seconds(40));
        QCOMPARE(changed.count(), 1);
        time.clock.advance(std::chrono::seconds(20));
        QCOMPARE(card.lastUpdated(), QStringLiteral("2 min"));

        // Between two ticks the details and the card agree.
        time.clock.setNowMs(time.now() + 56'000);
        RecordingUi ui;
        // The previous port is saved and put back after the task, so later tests see the UI port
        // they had before.
        UiPort *previous = UiPort::current();
        UiPort::install(&ui);
        runToEnd(card.showDetailsTask());
        UiPort::install(previous);
        QCOMPARE(ui.specs.size(), 1);
        // The age is the last key-value row of the details dialog.
        QCOMPARE(ui.specs[0].keyValues.last().second, QStringLiteral("3 min"));
        QCOMPARE(card.lastUpdated(), QStringLiteral("3 min"));

        // Without a record there is nothing to tick.
        card.setRecord(nullptr);
        // With the record cleared, the card leaves no running timer on the manual clock.
        QCOMPARE(time.clock.activeTimers(), 0);
    }

    // --- details dialog ---

    void details_rows_data()
    {
        // Key-value rows of the details dialog in English and German, with and without a status
        // history.
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        // The state word depends on the value and the locale, so it is filled in at run time from
        // the area's own status label.
        QTest::addColumn<QStringList>("values"); // %STATE% stands for the record's status word

        const QStringList english { "Situation state", "Last state change", "Situation index",
            "Last value change", "Evaluation message", "Last evaluation" };
        const QStringList german { "Lagestatus", "Letzter Status\u00fcbergang", "Lageindex",
            "Letzte Wert\u00e4nderung", "Auswertungsmeldung", "Letzte Auswertung" };
        // With history: the old colour and the old value each appear before an arrow, followed by
        // the current ones. The clock stands 12 minutes after the last evaluation, hence "12 min".
        QTest::newRow("english, with history")
            << false << true << "Details for M\u00fcnchen" << english
            << QStringList { "%STATE%", "2027-01-15 08:00:00 (Yellow" + kArrow + "%STATE%)", "0.75",
                   "2027-01-15 08:05:00 (0.65" + kArrow + "0.75)",
                   "At least one child factor is missing. They are ignored in this situation index "
                   "calculation.",
                   "12 min" };
        // Without history every row falls back to a placeholder, and the last evaluation shows a
        // dash. In German the placeholder follows the noun's gender: "<keiner>" for state change
        // and index, "<keine>" for value change and message.
        QTest::newRow("english, without anything")
            << false << false << "Details for M\u00fcnchen" << english
            << QStringList { "%STATE%", "<none>", "<none>", "<none>", "<none>", "\u2013" };
        QTest::newRow("german, without anything")
            << true << false << "Details zu M\u00fcnchen" << german
            << QStringList { "%STATE%", "<keiner>", "<keiner>", "<keine>", "<keine>", "\u2013" };
    }

    void details_rows()
    {
        QFETCH(bool, german);
        QFETCH(bool, history);
        // The German rows are worthless unless the translation actually loaded, hence the check
        // that follows.
        Language language(german);
        QVERIFY(!german || language.loaded());
        // Fixes the clock at a known instant so the age in the last row is exact.
        StillClock time(
            QDateTime::fromString(QStringLiteral("2027-01-15T08:17:30Z"), Qt::ISODate).toMSecsSinceEpoch());
        Area area(QStringLiteral("K:09162"), QStringLiteral("M\u00fcnchen"), QStringLiteral("K:09162"),
            { 0.4, 0.7 }, std::nullopt, std::nullopt, std::nullopt);
        // The area starts with no value, no info and no timestamps. The history rows set all of
        // these so that every row has content.
        if (history) {
            area.setStatusValue(0.75);
            area.setStatusLastColor(QStringLiteral("yellow"));
            area.setStatusLastColorChangeTimestamp(utc("2027-01-15T08:00:00.000Z"));
            area.setStatusLastValue(0.65);
            area.setStatusLastValueChangeTimestamp(utc("2027-01-15T08:05:00.000Z"));
            area.setStatusInfo(QStringLiteral("error.childFactorMissing"));
            area.setEvaluationTimestamp(utc("2027-01-15T08:05:30.000Z"));
        }
        QFETCH(QStringList, values);
        // Puts the area's status label into the %STATE% placeholders, under the locale active in
        // this row.
        for (QString &value : values)
            value.replace(QStringLiteral("%STATE%"), area.getStatusLabel(false));

        // The card has no services here; the details dialog needs only the record, the clock and
        // the UI port.
        RecordingUi ui;
        UiPort *previous = UiPort::current();
        UiPort::install(&ui);
        SituationCardController card;
        card.setRecord(&area);
        runToEnd(card.showDetailsTask());
        UiPort::install(previous);

        QCOMPARE(ui.specs.size(), 1);
        // The dialog is a key-value dialog; its keys and values are split into two lists so they
        // can be compared separately.
        QCOMPARE(ui.specs[0].kind, DialogRequest::Kind::KeyValue);
        QTEST(ui.specs[0].title, "title");
        QStringList labels;
        QStringList shown;
        for (const auto &[key, value] : ui.specs[0].keyValues) {
            labels << key;
            shown << value;
        }
        QTEST(labels, "labels");
        QCOMPARE(shown, values);
        // Below the rows: the area's index trend of the session.
        QCOMPARE(ui.specs[0].contentUrl, QUrl(QStringLiteral("qrc:/Vantra/common/widgets/SessionTrend.qml")));
        // The embedded trend receives the area's canonical name as its "areaCN" property.
        QCOMPARE(ui.specs[0].contentProperties.value(QStringLiteral("areaCN")),
            QVariant(QStringLiteral("K:09162")));

        // A factor has no trend.
        std::unique_ptr<Factor> factor(makeFactor(
            QStringLiteral("K:09162.weather"), QStringLiteral("Weather"), FactorClass::factorGroup));
        UiPort::install(&ui);
        card.setRecord(factor.get());
        runToEnd(card.showDetailsTask());
        UiPort::install(previous);
        QCOMPARE(ui.specs.size(), 2);
        QVERIFY(ui.specs[1].contentUrl.isEmpty());
    }

    // Maps a stored old colour word to display text. Only the four exact lowercase words are
    // translated. Any other word, including a capitalised "Red", is shown as it is, and no colour
    // gives an empty string.
    void old_status_colour_data()
    {
        QTest::addColumn<QVariant>("word");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("green") << QVariant("green") << "Green"
                               << "Gr\u00fcn";
        QTest::newRow("yellow") << QVariant("yellow") << "Yellow"
                                << "Gelb";
        QTest::newRow("red") << QVariant("red") << "Red"
                             << "Rot";
        QTest::newRow("grey") << QVariant("grey") << "Not available"
                              << "Nicht verf\u00fcgbar";
        QTest::newRow("other word verbatim") << QVariant("purple") << "purple"
                                             << "purple";
        QTest::newRow("capitals are another word") << QVariant("Red") << "Red"
                                                   << "Red";
        QTest::newRow("none") << QVariant() << ""
                              << "";
    }

    void old_status_colour()
    {
        QFETCH(QVariant, word);
        // An invalid QVariant row stands for "no colour" and becomes std::nullopt.
        const std::optional<QString> colour = word.isValid() ? std::optional(word.toString()) : std::nullopt;
        QTEST(SituationCardController::oldStatusColorText(colour), "english");
        // German stays active until the function ends; the Language destructor restores en_US for
        // the next row.
        Language german(true);
        QTEST(SituationCardController::oldStatusColorText(colour), "german");
    }

    // --- status indicators ---

    void status_info_data()
    {
        // For each info code: its message in both languages, the same English text from the card's
        // helper, and the icon's element key, colour and glyph.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QColor>("colour");

        // ARGB values of the blue, amber and grey icon colours. The info code gets blue, the
        // parser error grey, and every other code amber.
        const QColor blue = QColor::fromRgba(0xFF2196F3);
        const QColor amber = QColor::fromRgba(0xFFFFC107);
        const QColor grey = QColor::fromRgba(0xFF9E9E9E);
        const QString info = "FactorStatusInfoIconWithTooltip_Icon_Info";
        const QString error = "FactorStatusInfoIconWithTooltip_Icon_Error";
        QTest::newRow("group without children")
            << "info.factorGroupWithoutChildFactors"
            << "There are no child factors in this factor group. Situation index calculation not possible."
            << "Die Faktorgruppe besitzt keine untergeordneten Faktoren. Die Ermittlung eines Lageindex ist "
               "nicht "
               "m\u00f6glich."
            << info << blue;
        QTest::newRow("child missing")
            << "error.childFactorMissing"
            << "At least one child factor is missing. They are ignored in this situation index calculation."
            << "Ein oder mehrere untergeordnete Faktoren fehlen. Diese wurden bei der Ermittlung des "
               "Lageindex "
               "ignoriert."
            << error << amber;
        QTest::newRow("child invalid") << "error.childFactorInvalid"
                                       << "The situation index calculation of at least one child factor "
                                          "could not be fetched. They are ignored "
                                          "in this situation index calculation."
                                       << "Der Lageindex von einem oder mehreren untergeordneten Faktoren "
                                          "konnte nicht ermittelt werden. Diese "
                                          "wurden bei der Ermittlung des Lageindex ignoriert."
                                       << error << amber;
        QTest::newRow("all children missing or invalid")
            << "error.allChildrenFactorsMissingOrInvalid"
            << "All child factors are missing or have an invalid situation index. Situation index "
               "calculation is "
               "not possible."
            << "Alle untergeordneten Faktoren fehlen oder haben einen ung\u00fcltigen Lageindex. Die "
               "Ermittlung "
               "eines "
               "Lageindex ist nicht m\u00f6glich."
            << error << amber;
        QTest::newRow("measurement id missing")
            << "error.measurementIdMissing"
            << "MeasurementId is missing. Situation index calculation is not possible."
            << "Der im Faktor verwendete Messwert (measurementId) ist nicht verf\u00fcgbar. Die Ermittlung "
               "eines "
               "Lageindex ist nicht m\u00f6glich."
            << error << amber;
        // The English message contains two spaces in a row, and the comparison keeps them.
        QTest::newRow("measurement id not unique (two spaces)")
            << "error.measurementIdNotUnique"
            << "There are multiple entries  with this measurementId. Situation index calculation is not "
               "possible."
            << "Es existieren mehrere Messwerte f\u00fcr diesen Faktor. Die Ermittlung eines Lageindex ist "
               "nicht "
               "m\u00f6glich."
            << error << amber;
        QTest::newRow("evaluation failed")
            << "error.evaluationFailed"
            << "Situation index calculation is not possible. There is probably a configuration error e.g. "
               "regarding "
               "the FilterExpression or EvaluationExpression."
            << "Die Ermittlung eines Lageindex ist nicht m\u00f6glich. Vermutlich handelt es sich um einen "
               "Konfigurationsfehler z. B. bez\u00fcglich FilterExpression oder EvaluationExpression."
            << error << amber;
        QTest::newRow("parser")
            << "error.parser"
            << "Parser error: Area could not be parsed correctly. Please check logs for more information."
            << "Parser-Error: Gebiet konnte nicht korrekt geparst werden. F\u00fcr weitere Informationen "
               "bitte Logs "
               "anschauen."
            << error << grey;
        // Unknown codes are shown as their own message and get the error icon in amber. The match
        // is case-sensitive, so "Error.parser" counts as unknown.
        QTest::newRow("unknown code is its own message") << "error.somethingNew"
                                                         << "error.somethingNew"
                                                         << "error.somethingNew" << error << amber;
        QTest::newRow("codes compare exactly") << "Error.parser"
                                               << "Error.parser"
                                               << "Error.parser" << error << amber;
    }

    void status_info()
    {
        QFETCH(QString, code);
        QTEST(StatusInfo::message(code), "english");
        QTEST(SituationCardController::statusInfoText(code), "english");
        const StatusInfo::Icon icon = StatusInfo::icon(code);
        QTEST(icon.elementKey, "key");
        QTEST(icon.color, "colour");
        // The info code has its own glyph; every other code, known or not, shares the error glyph.
        QCOMPARE(icon.glyph,
            QString(QChar(code == QLatin1String("info.factorGroupWithoutChildFactors") ? 0xe88e : 0xf083)));
        Language german(true);
        QTEST(StatusInfo::message(code), "german");
    }

    // Clockwise tick angles from the top of the ring. The expected values lie just under position
    // × 360: 0.3 gives about 107.997 rather than 108, and 1.0 stops short of a full turn.
    void status_circle_ticks_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("degrees");
        QTest::newRow("zero points up") << 0.0 << 0.0;
        QTest::newRow("yellow 0.3") << 0.3 << 107.9967;
        QTest::newRow("red 0.7") << 0.7 << 251.9923;
        QTest::newRow("full circle falls short of 360") << 1.0 << 359.9894;
    }

    void status_circle_ticks()
    {
        QFETCH(double, position);
        QFETCH(double, degrees);
        // Allows 0.001° of tolerance. On failure the actual angle is printed with six decimals.
        QVERIFY2(std::abs(StatusCircleGauge::tickAngleDegrees(position) - degrees) < 1e-3,
            qPrintable(QString::number(StatusCircleGauge::tickAngleDegrees(position), 'f', 6)));
    }

    // Value 0.5 with thresholds 0.3 and 0.7: half a ring, gaps at the ticks, a yellow dot.
    void status_circle_drawing()
    {
        // 50 × 50 gauge with distinct colours for ring, track and ticks, so each sampled pixel
        // identifies which part is drawn there.
        StatusCircleGauge gauge;
        gauge.setSize(QSizeF(50, 50));
        const QColor ring(0, 0, 0);
        const QColor track(0, 0, 255);
        const QColor tick(255, 255, 255);
        gauge.setRingColor(ring);
        gauge.setTrackColor(track);
        gauge.setTickColor(tick);
        gauge.setDotColor(StatusColors::statusYellow);
        gauge.setYellow(0.3);
        gauge.setRed(0.7);

        // With no value set, painting draws nothing at all: every pixel keeps alpha 0.
        QImage empty(50, 50, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        {
            QPainter painter(&empty);
            gauge.paint(&painter);
        }
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                QCOMPARE(qAlpha(empty.pixel(x, y)), 0);

        gauge.setValue(0.5);
        QImage image(50, 50, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            gauge.paint(&painter);
        }
        // Reads the pixel at a clockwise angle from the top and a radius from the centre. Pixel y
        // grows downward, so y uses minus cosine. The −0.5 before rounding picks the pixel whose
        // centre is nearest; for example, at(90, 15) reads pixel (40, 25).
        auto at = [&](double clockwiseDegrees, double radius) {
            const double radians = clockwiseDegrees * M_PI / 180;
            return QColor(image.pixel(qRound(25 + radius * std::sin(radians) - 0.5),
                qRound(25 - radius * std::cos(radians) - 0.5)));
        };
        // The centre pixel holds the status dot in yellow.
        QCOMPARE(QColor(image.pixel(25, 25)), StatusColors::statusYellow);
        // Value 0.5 fills the ring up to about 180°. The samples at 90° and 160° fall on the
        // filled part, and those at 200° and 270° on the track.
        QCOMPARE(at(90, 15), ring);
        QCOMPARE(at(160, 15), ring);
        QCOMPARE(at(200, 15), track);
        QCOMPARE(at(270, 15), track);
        // Tick gaps sit at 0° and at the threshold angles: about 108° for 0.3 and about 252° for
        // 0.7.
        QCOMPARE(at(0, 15), tick);
        QCOMPARE(at(108, 15), tick);
        QCOMPARE(at(252, 15), tick);
        // Tick marks reach beyond the ring, to 25 units from the centre.
        QCOMPARE(at(0, 22), tick);
    }

    // Pulse scale over time: it rises to 1.05 at 150 ms, falls back to 1.0 at 300 ms and stays
    // there; the points halfway up and halfway down are 1.025.
    void pulse_curve_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("scale");
        QTest::newRow("start") << 0.0 << 1.0;
        QTest::newRow("half way up") << 75.0 << 1.025;
        QTest::newRow("peak at 150 ms") << 150.0 << 1.05;
        QTest::newRow("half way down") << 225.0 << 1.025;
        QTest::newRow("back at 300 ms") << 300.0 << 1.0;
        QTest::newRow("after the end") << 400.0 << 1.0;
    }

    void pulse_curve()
    {
        QFETCH(double, ms);
        QFETCH(double, scale);
        QVERIFY(std::abs(PulseDriver::scaleAt(ms) - scale) < 1e-9);
    }

    void pulse_once_and_reduced_motion()
    {
        PulseDriver pulse;
        // Activating starts a pulse. Seeking moves it along the same curve that scaleAt describes.
        pulse.setActive(true);
        QVERIFY(pulse.running());
        pulse.seek(150);
        QVERIFY(std::abs(pulse.scale() - 1.05) < 1e-6);
        pulse.seek(225);
        QVERIFY(std::abs(pulse.scale() - 1.025) < 1e-6);
        // Waits, with QTRY's timeout, for the pulse to end on its own; the scale then rests at
        // exactly 1.0.
        QTRY_VERIFY(!pulse.running());
        QCOMPARE(pulse.scale(), 1.0);

        // Staying active does not pulse again.
        QTest::qWait(50);
        QVERIFY(!pulse.running());

        // With reduced motion on, activating neither runs the pulse nor emits scaleChanged. The
        // override is switched off again so later tests animate.
        MotionPreference::overrideForTesting(true);
        PulseDriver still;
        QSignalSpy scaled(&still, &PulseDriver::scaleChanged);
        still.setActive(true);
        QVERIFY(!still.running());
        QCOMPARE(still.scale(), 1.0);
        QCOMPARE(scaled.count(), 0);
        MotionPreference::overrideForTesting(false);
    }

    // --- signal cards and tables ---

    void card_columns_data()
    {
        // Signal card title and left and right columns for each kind. The factor class given as
        // text is parsed, and a signal whose kind the class does not require gets empty columns.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("factorClass");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");

        // An impact of "-" is shown as it is, while another impact is framed as "- high -". An end
        // time adds a second entry to the right column.
        QTest::newRow("event, impact '-'")
            << "event-dash"
            << "event"
            << "Storm" << QStringList { "Marienplatz", "-" } << QStringList { "2027-01-15 08:00:00" };
        QTest::newRow("event, other impact") << "event-high"
                                             << "event"
                                             << "Storm" << QStringList { "Marienplatz", "- high -" }
                                             << QStringList { "2027-01-15 08:00:00", "2027-01-15 09:00:00" };
        QTest::newRow("measurement with unit")
            << "measurement"
            << "measurement"
            << "Station 4" << QStringList { "12.5 mm" } << QStringList { "2027-01-15 08:10:00" };
        // A state whose display text differs from its raw state shows both, as "on (Normal
        // operation)". When the two are equal, the raw state is shown once.
        QTest::newRow("state, other display state")
            << "state-other"
            << "state"
            << "Grid" << QStringList { "on (Normal operation)" } << QStringList {};
        QTest::newRow("state, same display state") << "state-same"
                                                   << "state"
                                                   << "Grid" << QStringList { "on" } << QStringList {};
        // A measurement signal shown for a state factor keeps its title but loses both columns.
        QTest::newRow("kind the class does not require") << "measurement"
                                                         << "state"
                                                         << "Station 4" << QStringList {} << QStringList {};
        // With no title and no id the title is empty. With only an id, the id becomes the title.
        QTest::newRow("no title, no id") << "untitled"
                                         << "measurement"
                                         << "" << QStringList {} << QStringList {};
        QTest::newRow("no title: the id") << "id-only"
                                          << "measurement"
                                          << "m-7" << QStringList {} << QStringList {};
    }

    void card_columns()
    {
        QFETCH(QString, kind);
        QFETCH(QString, factorClass);
        FactorSignalDataPtr signal;
        // The row's kind picks which signal to build. Event and state kinds share a prefix, and
        // every kind not matched by name falls through to the titled measurement.
        if (kind.startsWith(QLatin1String("event"))) {
            auto event = std::make_shared<FactorSignalDataEvent>();
            event->displayTitle = QStringLiteral("Storm");
            event->displayLocation = QStringLiteral("Marienplatz");
            event->displayImpact
                = kind == QLatin1String("event-dash") ? QStringLiteral("-") : QStringLiteral("high");
            event->startTime = utc("2027-01-15T08:00:00.000Z");
            if (kind == QLatin1String("event-high"))
                event->endTime = utc("2027-01-15T09:00:00.000Z");
            signal = event;
        } else if (kind.startsWith(QLatin1String("state"))) {
            auto state = std::make_shared<FactorSignalDataState>();
            state->displayTitle = QStringLiteral("Grid");
            state->state = QStringLiteral("on");
            state->displayState = kind == QLatin1String("state-same") ? QStringLiteral("on")
                                                                      : QStringLiteral("Normal operation");
            signal = state;
        } else if (kind == QLatin1String("untitled")) {
            // No id, no value and an explicitly empty title.
            auto m = measurement(QStringLiteral("s"), std::nullopt, std::nullopt);
            m->displayTitle = QString();
            signal = m;
        } else if (kind == QLatin1String("id-only")) {
            signal = measurement(QStringLiteral("s"), QStringLiteral("m-7"), std::nullopt);
        } else {
            auto m = measurement(QStringLiteral("s"), QStringLiteral("m-4"), 12.5);
            m->displayTitle = QStringLiteral("Station 4");
            m->lastUpdateTime = utc("2027-01-15T08:10:00.000Z");
            signal = m;
        }
        // The title is computed from the signal alone; the columns also depend on the factor
        // class.
        QTEST(SignalPresentation::cardTitle(*signal), "title");
        const auto columns = SignalPresentation::cardColumns(*signal, FactorClasses::parse(factorClass));
        QTEST(columns.first, "left");
        QTEST(columns.second, "right");
    }

    // Full table rows of a measurement signal. Labels are translated except the display-data keys,
    // which keep their own names in the order they were given.
    void table_rows_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("missing");

        QTest::newRow("english") << false
                                 << QStringList { "ID", "Title", "Measurement value", "station", "readings",
                                        "flags", "Signal ID", "Connector ID", "Signal type", "Signal subtype",
                                        "Creation time", "Last update time", "Retirement time" }
                                 << "Error: Missing value";
        QTest::newRow("german") << true
                                << QStringList { "ID", "Titel", "Messwert", "station", "readings", "flags",
                                       "Signal-ID", "Connector-ID", "Signal-Typ", "Signal-Untertyp",
                                       "Erstellungsdatum", "Letztes Update", "Ablaufdatum" }
                                << "Error: Fehlender Wert";
    }

    void table_rows()
    {
        QFETCH(bool, german);
        QFETCH(QStringList, labels);
        QFETCH(QString, missing);
        Language language(german);
        // The unit contains a non-ASCII character, and the value is large enough to get a group
        // separator.
        auto signal = measurement(
            QStringLiteral("sig-1"), QStringLiteral("m-1"), 1234.5, QStringLiteral("m\u00b3/s"));
        signal->displayTitle = QStringLiteral("Gauge Isar");
        signal->signalType = QStringLiteral("gauge");
        signal->creationTime = utc("2027-01-15T07:00:00.000Z");
        signal->displayData = {
            { QStringLiteral("station"), QJsonValue(QStringLiteral("Isar")) },
            { QStringLiteral("readings"), QJsonArray { 1.5, QJsonValue(), 3 } },
            { QStringLiteral("flags"), QJsonArray {} },
        };
        const auto rows = SignalPresentation::tableRows(*signal, FactorClass::measurement);
        QCOMPARE(labelsOf(rows), labels);
        QCOMPARE(valuesOf(rows, QStringLiteral("ID")), QStringList { "m-1" });
        // labels[2] is the localised "Measurement value" label. In both languages the value reads
        // "1,234.5" followed by the unit.
        QCOMPARE(valuesOf(rows, labels[2]), QStringList { "1,234.5 m\u00b3/s" });
        // A null inside an array shows the missing-value text in its place. An empty array gives
        // no values at all, and an absent connector id (labels[7]) also shows the missing text.
        // The "Error:" prefix stays English in German.
        QCOMPARE(valuesOf(rows, QStringLiteral("readings")), (QStringList { "1.5", missing, "3" }));
        QCOMPARE(valuesOf(rows, QStringLiteral("flags")), QStringList {});
        QCOMPARE(valuesOf(rows, labels[7]), QStringList { missing });
        // labels[10] is the creation time, shown with date and seconds in UTC.
        QCOMPARE(valuesOf(rows, labels[10]), QStringList { "2027-01-15 07:00:00" });
        // The table of another kind leaves the kind's own rows out.
        QVERIFY(!labelsOf(SignalPresentation::tableRows(*signal, FactorClass::state)).contains(labels[2]));
    }

    // Event categories: an empty list gives an empty cell, an absent list gives the missing-value
    // text, and each category gets its own line.
    void event_and_state_rows_data()
    {
        QTest::addColumn<QVariant>("categories");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty list: empty cell") << QVariant(QStringList {}) << QStringList {};
        QTest::newRow("absent: missing value") << QVariant() << QStringList { "Error: Missing value" };
        QTest::newRow("two: two lines")
            << QVariant(QStringList { "Met", "Geo" }) << QStringList { "Met", "Geo" };
    }

    void event_and_state_rows()
    {
        QFETCH(QVariant, categories);
        FactorSignalDataEvent event;
        if (categories.isValid())
            event.categories = categories.toStringList();
        event.impact = 3;
        event.displayImpact = QStringLiteral("severe");
        const auto rows = SignalPresentation::tableRows(event, FactorClass::event);
        // After ID and Title, the event rows follow in this order.
        QCOMPARE(labelsOf(rows).mid(2, 5),
            (QStringList { "Categories", "Impact", "Location", "Start time", "End time" }));
        QTEST(valuesOf(rows, QStringLiteral("Categories")), "shown");
        // The impact shows the raw number followed by its display text in brackets.
        QCOMPARE(valuesOf(rows, QStringLiteral("Impact")), QStringList { "3 (severe)" });

        FactorSignalDataState state;
        state.state = QStringLiteral("on");
        state.displayState = QStringLiteral("on");
        // When a state's display text equals its raw state, the State row holds the word once.
        QCOMPARE(valuesOf(SignalPresentation::tableRows(state, FactorClass::state), QStringLiteral("State")),
            QStringList { "on" });
    }

    // The page counter is one-based ("current / total"). Next and previous stop at the ends: from
    // the last of five, next stays at 4, and from the first, previous stays at 0.
    void page_counter_data()
    {
        QTest::addColumn<int>("signalCount");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("one signal") << 1 << 0 << "1 / 1" << 0 << 0;
        QTest::newRow("third of five") << 5 << 2 << "3 / 5" << 3 << 1;
        QTest::newRow("last of five") << 5 << 4 << "5 / 5" << 4 << 3;
        QTest::newRow("first of five") << 5 << 0 << "1 / 5" << 1 << 0;
    }

    void page_counter()
    {
        QFETCH(int, signalCount);
        QFETCH(int, opened);
        ServiceRig rig;
        FactorSignalDataList list;
        // Values 0, 1, 2 … so each signal has distinct data.
        for (int i = 0; i < signalCount; ++i)
            list << measurement(QStringLiteral("sig-%1").arg(i), QStringLiteral("m-%1").arg(i), i);
        rig.service->setSystemService(rig.system.get());
        SignalPresentationModel model(rig.service.get());
        // The list has to be in the fake API before the fetch, or the fetch returns an empty list.
        // The model is given its factor only after the service holds the signals.
        rig.api->signalLists.insert(QStringLiteral("F"), list);
        runToEnd(rig.service->updateFactorSignals(QStringLiteral("F"), FactorClass::measurement));
        model.setFactor(QStringLiteral("F"), FactorClass::measurement);
        QCOMPARE(model.count(), signalCount);

        SignalTableController table;
        table.setService(rig.service.get());
        table.setModel(&model);
        // The initial page is what the view passes when the table opens; the counter and
        // neighbours derive from it.
        table.setInitialPage(opened);
        QTEST(table.pageCounterText(), "counter");
        QTEST(table.nextPage(), "next");
        QTEST(table.previousPage(), "previous");
    }

    // Paging selects the page's signal at the service without a notification.
    void silent_selection()
    {
        ServiceRig rig;
        FactorSignalDataList list;
        for (int i = 0; i < 5; ++i)
            list << measurement(QStringLiteral("sig-%1").arg(i), QStringLiteral("m-%1").arg(i), i);
        rig.api->signalLists.insert(QStringLiteral("F"), list);
        runToEnd(rig.service->updateFactorSignals(QStringLiteral("F"), FactorClass::measurement));
        SignalPresentationModel model(rig.service.get());
        model.setFactor(QStringLiteral("F"), FactorClass::measurement);
        SignalTableController table;
        table.setService(rig.service.get());
        table.setModel(&model);
        table.setInitialPage(2);

        // The spy starts only after setup, so it counts only the notifications caused by paging.
        QSignalSpy notified(rig.service.get(), &SituationService::changed);
        // Page 3 selects sig-3 at the service but emits no service change, so paging does not
        // trigger a full redraw.
        table.onPageChanged(3);
        QCOMPARE(rig.service->selectedSignalID(), QStringLiteral("sig-3"));
        QCOMPARE(notified.count(), 0);
        QCOMPARE(table.pageCounterText(), QStringLiteral("4 / 5"));
        QCOMPARE(table.currentPage(), 3);
        // A later initial page (a redraw of the view) does not move a table the user paged.
        table.setInitialPage(1);
        QCOMPARE(table.currentPage(), 3);
    }

    // --- situation view ---

    void breadcrumbs_data()
    {
        // At depth d the crumbs name the area and the factors above the current one; the current
        // factor has no crumb. At depth 3 the current factor is Extra, so the crumbs read Munich,
        // Weather, Rain. Pressing crumb i leaves i factors on the stack.
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("area level") << 0 << QStringList { "Munich" } << false << 0 << 0;
        QTest::newRow("three factors, the area's button")
            << 3 << QStringList { "Munich", "Weather", "Rain" } << true << 0 << 0;
        QTest::newRow("three factors, factor 1")
            << 3 << QStringList { "Munich", "Weather", "Rain" } << true << 1 << 1;
        QTest::newRow("three factors, factor 2")
            << 3 << QStringList { "Munich", "Weather", "Rain" } << true << 2 << 2;
        QTest::newRow("one factor") << 1 << QStringList { "Munich" } << true << 0 << 0;
    }

    void breadcrumbs()
    {
        QFETCH(int, depth);
        QFETCH(int, pressed);
        StillClock time;
        ServiceRig rig;
        buildTree(rig);
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        // 1000 is at or above the 896 width threshold, so the breadcrumbs cannot collapse here.
        view.setWidth(1000);
        descend(rig, view, depth);
        QCOMPARE(rig.service->factorStackDepth(), depth);

        QTEST(view.breadcrumbTexts(), "texts");
        QFETCH(bool, enabled);
        for (const QVariant &crumb : view.breadcrumbs()) {
            QCOMPARE(crumb.toMap().value(QStringLiteral("enabled")).toBool(), enabled);
            QCOMPARE(crumb.toMap().value(QStringLiteral("arrow")).toBool(), enabled);
        }
        // Up is possible whenever at least one factor is open.
        QCOMPARE(view.upEnabled(), depth > 0);
        runToEnd(view.pressBreadcrumbTask(pressed));
        QTEST(rig.service->factorStackDepth(), "depthAfter");
        // At area level the single crumb is disabled, and pressing it changes nothing.
        if (depth == 0)
            return;
        // After pressing, one crumb remains per factor still open, but never fewer than one.
        QCOMPARE(view.breadcrumbTexts().size(), std::max(1, int(rig.service->factorStackDepth())));
    }

    void collapsing_breadcrumbs_data()
    {
        // Below 896 px the breadcrumbs can collapse and their visibility follows the stored
        // preference. A positive drag turns it on, a negative drag turns it off, and zero leaves
        // it as it is. At 896 and above they always show and drags are ignored.
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("drag");
        QTest::addColumn<bool>("preferenceAfter");
        QTest::newRow("895, off: hidden; drag down shows") << 895.0 << false << false << 3.0 << true;
        QTest::newRow("895, on: shown; drag up hides") << 895.0 << true << true << -2.0 << false;
        QTest::newRow("895, zero drag does nothing") << 895.0 << true << true << 0.0 << true;
        QTest::newRow("896, off: shown; drags do nothing") << 896.0 << false << true << 5.0 << false;
        QTest::newRow("896, on: shown; drags do nothing") << 896.0 << true << true << -5.0 << true;
    }

    void collapsing_breadcrumbs()
    {
        QFETCH(double, width);
        QFETCH(bool, preference);
        QFETCH(double, drag);
        // The preference is stored as the text "true" or "false".
        ServiceRig rig({ { QStringLiteral("ShowBreadcrumbs"), preference ? "true" : "false" } });
        buildTree(rig);
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        view.setWidth(width);
        QCOMPARE(view.canCollapseBreadcrumbs(), width < 896);
        QTEST(view.breadcrumbsVisible(), "visible");
        view.headerDragged(drag);
        QTEST(rig.system->showBreadcrumbs(), "preferenceAfter");
        // Visibility equals the width rule or the preference after the drag.
        QCOMPARE(view.breadcrumbsVisible(), width >= 896 || rig.system->showBreadcrumbs());
    }

    // Up from a signal table returns to the cards of the same factor; the next up leaves the factor.
    void up_from_signal_table()
    {
        StillClock time;
        ServiceRig rig;
        buildTree(rig);
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        descend(rig, view, 2);
        // At Rain the body shows Rain's four signals as cards, since Rain is a measurement factor.
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalCards);
        QCOMPARE(view.factorClassName(), QStringLiteral("measurement"));
        QCOMPARE(view.signalModel()->count(), 4);

        // Opening the third card selects rain-2 and switches to the table, starting at that
        // signal's index.
        view.openSignal(2);
        QCOMPARE(rig.service->selectedSignalID(), QStringLiteral("rain-2"));
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalTable);
        QCOMPARE(view.tableStartIndex(), 2);

        // The first step up only leaves the table: the factor stack keeps its depth and the signal
        // selection is cleared.
        runToEnd(view.moveUpInHierarchyTask());
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalCards);
        QCOMPARE(rig.service->factorStackDepth(), 2);
        QVERIFY(!rig.service->selectedSignalID());

        // The second step up pops Rain. Weather's cards are sorted by name, so Rain comes before
        // Storm even though Storm was built first.
        runToEnd(view.moveUpInHierarchyTask());
        QCOMPARE(rig.service->factorStackDepth(), 1);
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::FactorCards);
        QCOMPARE(view.factorModel()->displayNames(), (QStringList { "Rain", "Storm" }));
    }

    // A selected signal that is no longer there is cleared silently and the cards come back.
    void vanished_signal()
    {
        StillClock time;
        ServiceRig rig;
        buildTree(rig);
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        descend(rig, view, 2);
        // Opens rain-3, the last of the four signals.
        view.openSignal(3);
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalTable);
        // Drops the selected signal from what the next fetch returns.
        rig.api->signalLists[QStringLiteral("F.weather.rain")].removeLast();
        QSignalSpy notified(rig.service.get(), &SituationService::changed);
        // Refetching without it clears the selection and brings back the cards, with no extra
        // notification beyond the two the fetch itself sends.
        runToEnd(
            rig.service->updateFactorSignals(QStringLiteral("F.weather.rain"), FactorClass::measurement));
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalCards);
        QVERIFY(!rig.service->selectedSignalID());
        // Only the fetch's own loading notifications.
        QCOMPARE(notified.count(), 2);
    }

    void no_current_warnings_data()
    {
        // Leaf indexes follow Weather's children as built: 0 is Storm, 1 is Rain.
        QTest::addColumn<int>("leaf"); // child of Weather: 0 storm (event), 1 rain (measurement)
        QTest::addColumn<bool>("withEvent");
        QTest::addColumn<bool>("said");
        // Only an event factor with no events says there are no current warnings. A measurement
        // factor without signals does not.
        QTest::newRow("event factor without events") << 0 << false << true;
        QTest::newRow("event factor with an event") << 0 << true << false;
        QTest::newRow("measurement factor without signals") << 1 << false << false;
    }

    void no_current_warnings()
    {
        QFETCH(int, leaf);
        QFETCH(bool, withEvent);
        StillClock time;
        ServiceRig rig;
        buildTree(rig);
        // With Rain's list removed, every fetch for the leaves returns nothing unless a row adds
        // an event.
        rig.api->signalLists.remove(QStringLiteral("F.weather.rain"));
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        descend(rig, view, 1);
        // The leaf comes from Weather's raw child list, not from the sorted card model.
        runToEnd(view.openFactorTask(rig.service->getSelectedFactor()->factors().value(leaf)));
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::SignalCards);
        // Before the refetch, only the Storm row may already say there are no warnings.
        QVERIFY(!view.noCurrentWarnings() || leaf == 0);
        // Events come (or stay away) with the next fetch of the factor's signals.
        if (withEvent) {
            auto event = std::make_shared<FactorSignalDataEvent>();
            event->signalId = QStringLiteral("storm-1");
            rig.api->signalLists.insert(QStringLiteral("F.weather.storm"), { event });
        }
        QSignalSpy changed(&view, &SituationViewController::changed);
        // Fetches again for whichever factor the view now shows; a new event must make the view
        // announce a change.
        runToEnd(rig.service->updateFactorSignals(rig.service->getSelectedFactor()->canonicalName(),
            rig.service->getSelectedFactor()->factorClass()));
        QTEST(view.noCurrentWarnings(), "said");
        QCOMPARE(view.signalModel()->rowCount(), withEvent ? 1 : 0);
        if (withEvent)
            QVERIFY(changed.count() >= 1);
    }

    // Without an area, the pane stays empty while loading and shows the no-data text once idle.
    void without_area_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("showNoData");
        QTest::newRow("loading: empty pane") << true << false;
        QTest::newRow("idle: no data text") << false << true;
    }

    void without_area()
    {
        QFETCH(bool, loading);
        ServiceRig rig;
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        bool checked = false;
        if (loading) {
            // Look while the first cycle runs.
            connect(rig.service.get(), &SituationService::changed, &view, [&] {
                if (rig.service->isLoading() && !checked) {
                    checked = true;
                    QVERIFY(!view.showNoData());
                    QVERIFY(!view.hasArea());
                    QVERIFY(view.isLoading());
                }
            });
            rig.cycle();
            // Proves the check ran, that is, a change was emitted while loading.
            QVERIFY(checked);
            return;
        }
        // No cycle has run, so there is no area and the service is idle.
        QVERIFY(!view.hasArea());
        QTEST(view.showNoData(), "showNoData");
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::Nothing);
        // The no-data text is static and follows the installed translation.
        QCOMPARE(SituationViewController::noDataText(), QStringLiteral("No data available"));
        Language german(true);
        QCOMPARE(SituationViewController::noDataText(), QStringLiteral("Keine Daten verf\u00fcgbar"));
    }

    // --- offline ---

    void offline_banner_data()
    {
        // Offline banner text from the time of the last data and the current time, both local. The
        // process TZ is UTC.
        QTest::addColumn<bool>("german");
        QTest::addColumn<int>("daysAgo"); // -1: no data yet
        QTest::addColumn<QString>("text");
        // Data from today show only the time of day; data from an earlier day add a short date.
        // English uses an em dash and a 12-hour clock, German an en dash and a 24-hour clock.
        QTest::newRow("today") << false << 0 << "Offline \u2014 data from 2:32 PM";
        QTest::newRow("today, German") << true << 0 << "Offline \u2013 Daten von 14:32";
        QTest::newRow("yesterday") << false << 1 << "Offline \u2014 data from 1/14/27 2:32 PM";
        QTest::newRow("yesterday, German") << true << 1 << "Offline \u2013 Daten von 14.01.27 14:32";
        // Without any data the banner gives the connection failure message instead.
        QTest::newRow("no data yet") << false << -1 << "Failed to connect to the Vantra server.";
        QTest::newRow("no data yet, German") << true << -1 << "Verbindung zum Vantra-Server fehlgeschlagen.";
    }
    void offline_banner()
    {
        QFETCH(bool, german);
        QFETCH(int, daysAgo);
        Language language(german);
        QVERIFY(!german || language.loaded());
        const QDate today(2027, 1, 15);
        const qint64 now = QDateTime(today, QTime(14, 50)).toMSecsSinceEpoch();
        std::optional<qint64> data;
        // The data stand at 14:32 on the chosen day, while "now" is 14:50 on the reference day.
        if (daysAgo >= 0)
            data = QDateTime(today.addDays(-daysAgo), QTime(14, 32)).toMSecsSinceEpoch();
        QTEST(SituationViewController::offlineBannerText(data, now), "text");
    }

    // While the connection is lost the pane says so and every card shows its age, muted.
    void offline_state()
    {
        StillClock time;
        ServiceRig rig;
        rig.api->areasBody = areasDocument({ areaJson(QStringLiteral("K:1"), QStringLiteral("Munich")) });
        rig.cycle();
        // A successful cycle records the clock's current time as the time of the last data.
        QCOMPARE(rig.service->lastDataMs(), std::optional<qint64>(time.now()));
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        // Hides its age in normal operation; being offline overrides that.
        SituationCardController areaCard; // as on the dashboard: without its age
        areaCard.setServices(rig.service.get(), rig.system.get());
        areaCard.setHideLastUpdated(true);
        areaCard.setRecord(rig.service->getSelectedArea());
        SituationCardController factorCard;
        factorCard.setServices(rig.service.get(), rig.system.get());
        factorCard.setRecord(rig.service->getSelectedArea());
        QVERIFY(!view.offline());
        QVERIFY(!areaCard.showAge());
        QVERIFY(factorCard.showAge());
        QVERIFY(!factorCard.ageMuted());

        // Losing the connection takes effect through the system service alone. Every card then
        // shows a muted age, even the one that normally hides it.
        rig.system->setConnectionLost(true);
        QVERIFY(view.offline());
        // The view's text is the static banner formatter applied to the last data time and the
        // current time.
        QCOMPARE(view.offlineText(), SituationViewController::offlineBannerText(time.now(), time.now()));
        QVERIFY(view.offlineText().startsWith(QStringLiteral("Offline \u2014 data from ")));
        for (SituationCardController *card : { &areaCard, &factorCard }) {
            QVERIFY(card->showAge());
            QVERIFY(card->ageMuted());
            QVERIFY(!card->lastUpdated().isEmpty());
        }

        // Reconnecting restores the normal state: the hidden age is empty again, and the visible
        // one is no longer muted.
        rig.system->setConnectionLost(false);
        QVERIFY(!view.offline());
        QVERIFY(!areaCard.showAge());
        QCOMPARE(areaCard.lastUpdated(), QString());
        QVERIFY(!factorCard.ageMuted());
    }

    // Factor cards are sorted by display name in plain character order, which puts capitals before
    // lowercase letters: "B" comes before "a", and "a" before "ab" before "b".
    void factor_order()
    {
        ServiceRig rig;
        rig.api->areasBody = areasDocument(
            { areaJson(QStringLiteral("K:1"), QStringLiteral("Munich"), 0.5, QStringLiteral("F")) });
        rig.api->factors.insert(QStringLiteral("F"), [] {
            return std::unique_ptr<Factor>(
                makeFactor(QStringLiteral("F"), QStringLiteral("root"), FactorClass::factorGroup,
                    { makeFactor(QStringLiteral("F.b"), QStringLiteral("b"), FactorClass::state),
                        makeFactor(QStringLiteral("F.B"), QStringLiteral("B"), FactorClass::state),
                        makeFactor(QStringLiteral("F.a"), QStringLiteral("a"), FactorClass::state),
                        makeFactor(QStringLiteral("F.ab"), QStringLiteral("ab"), FactorClass::state) }));
        });
        rig.cycle();
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        QCOMPARE(view.bodyKind(), SituationViewController::BodyKind::FactorCards);
        // At area level the list is identified by the area's canonical name.
        QCOMPARE(view.listIdentity(), QStringLiteral("K:1"));
        QCOMPARE(view.factorModel()->displayNames(), (QStringList { "B", "a", "ab", "b" }));
    }

    // The barrier goes even when opening the factor fails.
    void busy_ends_with_a_failure()
    {
        StillClock time;
        ServiceRig rig;
        buildTree(rig);
        SituationViewController view;
        view.setServices(rig.service.get(), rig.system.get());
        descend(rig, view, 1);
        // From now on every signal fetch throws FetchFailure.
        rig.api->signalsThrow = true;
        Factor *rain = view.factorModel()->factorAt(0);
        QCOMPARE(rain->displayName(), QStringLiteral("Rain"));
        bool sawBusy = false;
        // Records whether the view was busy at any change it emitted.
        connect(&view, &SituationViewController::changed, this, [&] { sawBusy = sawBusy || view.busy(); });
        runToEnd(view.openFactorTask(rain));
        // The view must have been busy during the attempt, and afterwards neither it nor the
        // service may stay busy or loading.
        QVERIFY(sawBusy);
        QVERIFY(!view.busy());
        QVERIFY(!rig.service->isLoading());
    }

private:
    // Munich → Weather (group) → Rain (measurement, four signals), Storm (event).
    static void buildTree(ServiceRig &rig)
    {
        // One area, Munich, whose root factor is F.
        rig.api->areasBody = areasDocument(
            { areaJson(QStringLiteral("K:1"), QStringLiteral("Munich"), 0.5, QStringLiteral("F")) });
        // Builds a fresh Weather subtree on each call, because each fetch hands back a newly owned
        // factor. Storm comes first and Rain second; descend and no_current_warnings rely on this
        // order.
        auto weather = [] {
            return makeFactor(QStringLiteral("F.weather"), QStringLiteral("Weather"),
                FactorClass::factorGroup,
                { makeFactor(QStringLiteral("F.weather.storm"), QStringLiteral("Storm"), FactorClass::event),
                    makeFactor(QStringLiteral("F.weather.rain"), QStringLiteral("Rain"),
                        FactorClass::measurement,
                        { makeFactor(QStringLiteral("F.weather.rain.x"), QStringLiteral("Extra"),
                            FactorClass::measurement) }) });
        };
        // The lambda is captured by copy, so the builders stay valid after this function returns.
        rig.api->factors.insert(QStringLiteral("F"), [weather] {
            return std::unique_ptr<Factor>(makeFactor(
                QStringLiteral("F"), QStringLiteral("root"), FactorClass::factorGroup, { weather() }));
        });
        rig.api->factors.insert(
            QStringLiteral("F.weather"), [weather] { return std::unique_ptr<Factor>(weather()); });
        // Fetching a leaf on its own returns a plain measurement factor whose display name is its
        // canonical name.
        for (const char *leaf : { "F.weather.rain", "F.weather.storm", "F.weather.rain.x" }) {
            const QString name = QString::fromLatin1(leaf);
            rig.api->factors.insert(name,
                [name] { return std::unique_ptr<Factor>(makeFactor(name, name, FactorClass::measurement)); });
        }
        // Rain gets four signals, rain-0 to rain-3, with values 0 to 3. Storm gets none.
        FactorSignalDataList rain;
        for (int i = 0; i < 4; ++i)
            rain << measurement(QStringLiteral("rain-%1").arg(i), QStringLiteral("r-%1").arg(i), i);
        rig.api->signalLists.insert(QStringLiteral("F.weather.rain"), rain);
        // The cycle loads the area and selects it; factors are fetched only when opened.
        rig.cycle();
    }

    // Opens the first factor card `depth` times (Weather, Rain, Rain's own child).
    static void descend(ServiceRig &rig, SituationViewController &view, int depth)
    {
        // Evaluates first so the area level's factor model is filled.
        view.evaluate();
        for (int level = 0; level < depth; ++level) {
            Factor *next = nullptr;
            // Level 0 takes the first card, Weather. Level 1 takes index 1 of Weather's raw
            // children, Rain. Level 2 takes Rain's only child, Extra.
            if (level == 0)
                next = view.factorModel()->factorAt(0);
            else if (level == 1)
                next = rig.service->getSelectedFactor()->factors().value(1);
            else
                next = rig.service->getSelectedFactor()->factors().value(0);
            // A missing factor fails the calling test through QVERIFY.
            QVERIFY(next);
            runToEnd(view.openFactorTask(next));
        }
        // The factor stack must read the first `depth` names of the path.
        const QStringList expected = QStringList { "Weather", "Rain", "Extra" }.mid(0, depth);
        QCOMPARE(namesOf(rig.service->factorStack()), expected);
    }
};

// Creates the application and runs every test slot. The moc include is needed because the class
// with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestSituationDisplay)
#include "tst_situation_display.moc"
