/*
 * Tests detach, which starts a coroutine task that no caller awaits and logs its failure. Each
 * task waits on a Hold until hold.open() releases it, so the checks made before the open see
 * nothing finished. The cases cover the log line a failure leaves: ERROR for a runtime error,
 * FATAL for a logic error, nothing on success, each exactly once. They also cover the optional
 * onDone callback getting the value or nullopt, its skip once the context object is destroyed, and
 * a task with no context running to its end.
 */
#include "common/detach.h"
#include "request_test_support.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Holds the tasks below until the test opens it.
class Hold : public QObject {
    Q_OBJECT
public:
    // Starts closed so held() waits for opened; open() clears it before emitting, so a task
    // started after the open does not wait.
    bool closed = true;
    // The waiting tasks resume through the event loop.
    void open()
    {
        closed = false;
        emit opened();
        // Several passes, so that a continuation queued while one task resumes can still run
        // before open() returns and the test checks results.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
signals:
    void opened();
};

enum class Outcome { Value, Runtime, Logic };

// Waits for the hold if closed, then returns 7 or throws the error chosen by outcome.
QCoro::Task<int> held(Hold *hold, Outcome outcome)
{
    if (hold->closed)
        co_await qCoro(hold, &Hold::opened);
    if (outcome == Outcome::Runtime)
        throw std::runtime_error("store unreachable");
    if (outcome == Outcome::Logic)
        throw std::logic_error("called twice");
    co_return 7;
}

QCoro::Task<void> heldVoid(Hold *hold, Outcome outcome)
{
    co_await held(hold, outcome);
}

} // namespace

class TestDetach : public QObject {
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    void failure_logged_once_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("expected"); // the log line's start, or empty: nothing logged
        QTest::newRow("success") << Outcome::Value << QString();
        QTest::newRow("passing failure") << Outcome::Runtime << QStringLiteral("ERROR");
        QTest::newRow("programming error") << Outcome::Logic << QStringLiteral("FATAL");
    }
    void failure_logged_once()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QString, expected);
        // The mark is set at the start of each case so the log text read afterwards belongs to
        // this case only.
        m_log->mark();
        Hold hold;
        detach(held(&hold, outcome), QStringLiteral("Saving the favourites"));
        // Nothing is logged while the task is still held.
        QVERIFY(m_log->text().isEmpty());
        hold.open();
        const QString log = m_log->text();
        QCOMPARE(log.count(QStringLiteral("Saving the favourites failed")), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty()) {
            QVERIFY2(log.startsWith(expected), qPrintable(log));
            QVERIFY2(log.contains(QLatin1StringView(
                         outcome == Outcome::Runtime ? "store unreachable" : "called twice")),
                qPrintable(log));
        }
    }

    void on_done_after_the_end()
    {
        // A value reaches onDone; a failure gives it nothing, and a task without a value still
        // says it ended, so that the caller can leave its busy state.
        QObject context;
        Hold hold;
        QList<std::optional<int>> values;
        int voidEnds = 0;
        detach(held(&hold, Outcome::Value), QStringLiteral("Counting"), &context,
            [&](std::optional<int> value) { values << value; });
        detach(held(&hold, Outcome::Runtime), QStringLiteral("Counting"), &context,
            [&](std::optional<int> value) { values << value; });
        detach(heldVoid(&hold, Outcome::Runtime), QStringLiteral("Counting"), &context, [&] { ++voidEnds; });
        QVERIFY(values.isEmpty());
        QCOMPARE(voidEnds, 0);
        hold.open();
        // The value task gives 7 and the failing one nullopt, in the order they were detached.
        QCOMPARE(values, (QList<std::optional<int>> { 7, std::nullopt }));
        QCOMPARE(voidEnds, 1);
    }

    void on_done_skipped_when_context_gone()
    {
        m_log->mark();
        Hold hold;
        auto context = std::make_unique<QObject>();
        int ends = 0;
        detach(heldVoid(&hold, Outcome::Runtime), QStringLiteral("Closing the page"), context.get(),
            [&] { ++ends; });
        // The context is destroyed while the task is still held, so onDone must not run when it
        // ends.
        context.reset();
        hold.open();
        QCOMPARE(ends, 0);
        // The failure is logged all the same.
        QCOMPARE(m_log->text().count(QStringLiteral("Closing the page failed")), 1);
    }

    void runs_without_owner()
    {
        Hold hold;
        bool ended = false;
        // No context or onDone given; the flag shows the task still ran to its end after the hold
        // opened.
        detach(
            [](Hold *hold, bool *ended) -> QCoro::Task<void> {
                co_await heldVoid(hold, Outcome::Value);
                *ended = true;
            }(&hold, &ended),
            QStringLiteral("Waiting"));
        QVERIFY(!ended);
        hold.open();
        QVERIFY(ended);
    }
};

QTEST_GUILESS_MAIN(TestDetach)
#include "tst_detach.moc"
