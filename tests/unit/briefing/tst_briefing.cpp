// The briefing's file name and its pagination, without a service.
#include "common/dialog.h"
#include "common/widgets/situation_card.h"
#include "pages/situation/briefing_controller.h"
#include "situation_test_support.h"
#include "src/briefing/briefing.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Answers every dialog at once with `answer` and keeps what it was asked.
class AnsweringUi : public UiPort {
public:
    // Records the spec and finishes the request inside the call with the preset answer, so
    // whatever awaits the dialog goes on without any user input.
    void presentDialog(DialogRequest *request) override
    {
        specs << request->spec();
        request->finish(answer);
    }
    // Snackbars are accepted and dropped; these tests only look at dialogs.
    bool presentSnackbar(const SnackbarSpec &, QObject *) override { return true; }
    bool hasRootMessenger() const override { return true; }
    // Value each dialog is finished with. An action answer picks the offered action, and false
    // closes the dialog without it.
    QVariant answer;
    // One entry per presented dialog, in order, so a test can check how many dialogs opened and
    // which action label each offered.
    QList<DialogRequest::Spec> specs;
};

// Stands in for the file chooser. It appends the proposed path to `asked` and resolves with no
// path. The test thus sees what was proposed, and no file is chosen.
QCoro::Task<std::optional<QString>> cancel(QStringList *asked, QString proposed)
{
    *asked << proposed;
    co_return std::nullopt;
}

// Page objects in the PDF: one "/Type /Page" dictionary each ("/Pages" is the tree).
int pageObjects(const QByteArray &pdf)
{
    // The negative lookahead skips the "/Type /Pages" tree node. `\s*` also matches "/Type/Page"
    // with no blank. Latin-1 maps every byte to one character, so binary streams in the PDF cannot
    // break the conversion.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    int count = 0;
    for (QRegularExpressionMatchIterator it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext();
         it.next())
        ++count;
    return count;
}

// Builds a snapshot with `factorCount` factor rows and, only when `signalRows` is positive, one
// signal table of that many rows. Its size decides how many pages the writer needs.
BriefingSnapshot snapshotWith(int factorCount, int signalRows)
{
    BriefingSnapshot snapshot;
    snapshot.areaName = QStringLiteral("Testkreis");
    snapshot.statusWord = QStringLiteral("Yellow");
    snapshot.statusColor = Qt::yellow;
    snapshot.pageLine = QStringLiteral("Page %1 of %2");
    snapshot.versionLine = QStringLiteral("Vantra 1.0 (Build 1)");
    // The session's trend: a step up, a gap without index, and back.
    snapshot.threshold = { 0.4, 0.7 };
    // Points lie 60 000 ms apart. The third point has no index and an unknown status.
    snapshot.trend
        = { { 1'800'000'000'000, 0.35, AlertStatus::green }, { 1'800'000'060'000, 0.55, AlertStatus::yellow },
              { 1'800'000'120'000, std::nullopt, AlertStatus::unknown },
              { 1'800'000'180'000, 0.75, AlertStatus::red } };
    // The trend ends one minute after its last point.
    snapshot.trendEndMs = 1'800'000'240'000;
    for (int i = 0; i < factorCount; ++i)
        snapshot.factors.append({ i % 3, QStringLiteral("Factor %1").arg(i), QStringLiteral("Green"),
            QStringLiteral("0.10"), Qt::green });
    // With zero rows no table is added at all, so "nothing loaded" has an empty signal table list.
    if (signalRows > 0) {
        BriefingSnapshot::SignalTable table { QStringLiteral("Heat"), QStringLiteral("Station"), {} };
        for (int i = 0; i < signalRows; ++i)
            table.rows.append({ QStringLiteral("Label %1").arg(i), { QStringLiteral("Value %1").arg(i) } });
        snapshot.signalTables.append(table);
    }
    return snapshot;
}

} // namespace

class TestBriefing : public QObject {
    Q_OBJECT

private slots:
    void file_name_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("München (urban district)")
                               << QStringLiteral("Vantra-München (urban district)-2026-03-04-0907.pdf");
        QTest::newRow("separators and reserved characters") << QStringLiteral(
            "A/B\\C: \"D\"?*<E>|") << QStringLiteral("Vantra-A_B_C_ _D____E__-2026-03-04-0907.pdf");
        QTest::newRow("nothing left")
            << QStringLiteral("  ") << QStringLiteral("Vantra-area-2026-03-04-0907.pdf");
    }
    void file_name()
    {
        QFETCH(QString, area);
        QFETCH(QString, expected);
        // 09:07:59 appears as "0907": the seconds are dropped.
        const QDateTime time(QDate(2026, 3, 4), QTime(9, 7, 59));
        QCOMPARE(Briefing::fileName(area, time), expected);
    }

    // Content that does not fit goes on to further pages, and the count the writer gives is the
    // number of pages in the file.
    void pages_follow_content_data()
    {
        QTest::addColumn<int>("factors");
        QTest::addColumn<int>("signalRows");
        QTest::addColumn<bool>("severalPages");
        QTest::newRow("nothing loaded") << 0 << 0 << false;
        QTest::newRow("a few factors") << 5 << 6 << false;
        QTest::newRow("many factors") << 120 << 0 << true;
        QTest::newRow("a long signal table") << 2 << 150 << true;
    }
    void pages_follow_content()
    {
        QFETCH(int, factors);
        QFETCH(int, signalRows);
        QFETCH(bool, severalPages);
        QByteArray pdf;
        // The PDF is written into memory, so the test needs no file.
        QBuffer buffer(&pdf);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // The writer returns the number of pages it produced.
        const int pages = Briefing::write(snapshotWith(factors, signalRows), &buffer);
        buffer.close();
        QVERIFY(pdf.startsWith("%PDF-"));
        // The count the writer reports must match the page dictionaries actually present in the
        // bytes.
        QCOMPARE(pageObjects(pdf), pages);
        QCOMPARE(pages > 1, severalPages);
    }

    // The details of an area offer its briefing while a situation view can write one; choosing
    // it proposes the area's file in the documents folder. A factor's details offer nothing.
    void details_offer_the_briefing_data()
    {
        QTest::addColumn<bool>("area");
        QTest::addColumn<bool>("viewShown");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("asked");
        QTest::newRow("area, chosen")
            << true << true << QVariant(DialogRequest::actionAnswer) << true << true;
        QTest::newRow("area, closed") << true << true << QVariant(false) << true << false;
        QTest::newRow("area, no view")
            << true << false << QVariant(DialogRequest::actionAnswer) << false << false;
        QTest::newRow("factor") << false << true << QVariant(DialogRequest::actionAnswer) << false << false;
    }
    void details_offer_the_briefing()
    {
        QFETCH(bool, area);
        QFETCH(bool, viewShown);
        QFETCH(QVariant, answer);
        QFETCH(bool, offered);
        QFETCH(bool, asked);
        // A fixed clock keeps the proposed file name at "…-2026-03-04-0907.pdf".
        StillClock time(QDateTime(QDate(2026, 3, 4), QTime(9, 7)).toMSecsSinceEpoch());
        AnsweringUi ui;
        ui.answer = answer;
        // Installed globally for the card's dialog and removed again at the end, so the next row
        // starts without it.
        UiPort::install(&ui);
        SituationService service(std::make_unique<FakeSituationApi>());
        Area county(QStringLiteral("K:1"), QStringLiteral("Testkreis"), QStringLiteral("Testkreis"), {}, 0.5,
            std::nullopt, std::nullopt);
        Factor heat(Factor::defaultIcon, FactorClass::measurement, QStringLiteral("K:1.heat"),
            QStringLiteral("Heat"), {}, 0.5, std::nullopt);
        QStringList proposals;
        std::unique_ptr<BriefingController> briefing;
        // The briefing controller is built only when a situation view is shown. Without one, the
        // "no view" row expects the card's dialog to carry no action label.
        if (viewShown) {
            briefing = std::make_unique<BriefingController>();
            briefing->setServices(&service, nullptr);
            briefing->setClock([&time] { return time.now(); });
            briefing->setDocumentsFolder(QStringLiteral("/home/reader/Documents"));
            // The chooser records the proposal and declines, so the test stops at the proposed
            // path.
            briefing->setChooser([&proposals](QString proposed) { return cancel(&proposals, proposed); });
        }
        SituationCardController card;
        card.setServices(&service, nullptr);
        // Both records are cast to their common base so the conditional has one type.
        card.setRecord(area ? static_cast<SituationData *>(&county) : &heat);
        card.showDetails();
        // Waits on the event loop until the details dialog has been presented.
        QTRY_COMPARE(ui.specs.size(), 1);
        QCOMPARE(ui.specs.first().actionLabel.isEmpty(), !offered);
        if (offered)
            QCOMPARE(ui.specs.first().actionLabel, QStringLiteral("Briefing (PDF)"));
        // Lets the chosen action reach the briefing controller before its proposals are checked. A
        // false answer must leave the list empty.
        QCoreApplication::processEvents();
        // The proposal is the documents folder joined with the file name from
        // `Briefing::fileName`.
        QCOMPARE(proposals,
            asked ? QStringList { QStringLiteral(
                "/home/reader/Documents/Vantra-Testkreis-2026-03-04-0907.pdf") }
                  : QStringList());
        UiPort::install(nullptr);
    }
};

QTEST_MAIN(TestBriefing)
#include "tst_briefing.moc"
