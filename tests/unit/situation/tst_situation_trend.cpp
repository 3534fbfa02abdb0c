// The trend of the session: what it records, its bounds by age and by memory, the service
// feeding it after each areas answer and clearing it on sign-out, and the sparkline drawn from it.
#include "common/widgets/trend_chart.h"
#include "situation_test_support.h"
#include "src/situation/situation_trend.h"
#include "src/system/system_service.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;
using namespace std::chrono_literals;

namespace {

constexpr qint64 t0 = 1'800'000'000'000;
constexpr qint64 minute = 60'000;

AlertStatus statusOf(std::optional<double> index)
{
    if (!index)
        return AlertStatus::unknown;
    return *index >= 0.7 ? AlertStatus::red : *index >= 0.4 ? AlertStatus::yellow : AlertStatus::green;
}

struct Fixture {
    StillClock time { t0 };
    SystemService system;
    FakeSituationApi *api = nullptr;
    std::unique_ptr<SituationService> service;

    Fixture()
    {
        auto fake = std::make_unique<FakeSituationApi>();
        api = fake.get();
        service = std::make_unique<SituationService>(std::move(fake));
        service->setSystemService(&system);
    }
    ~Fixture()
    {
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void serve(const QList<std::pair<QString, std::optional<double>>> &areas)
    {
        QJsonArray list;
        for (const auto &[name, value] : areas)
            list.append(areaJson(name, name, value));
        api->areasBody = areasDocument(list);
    }
    void cycle() { runToEnd(service->refresh()); }
};

QList<qint64> timesOf(const QList<TrendPoint> &points)
{
    QList<qint64> times;
    for (const TrendPoint &point : points)
        times << point.timeMs;
    return times;
}

// An index of -1 stands for none.
std::optional<double> indexOf(double value)
{
    return value < 0 ? std::nullopt : std::optional<double>(value);
}

} // namespace

class TestSituationTrend : public QObject {
    Q_OBJECT

private slots:
    // A point is stored when the index or the status moved; the grain is 1/16382.
    void records_changes_only_data()
    {
        QTest::addColumn<QList<double>>("indices"); // one a minute; -1: none
        QTest::addColumn<QList<int>>("statuses"); // AlertStatus; empty: from the index
        QTest::addColumn<QList<int>>("stored"); // minutes of the stored points
        QTest::newRow("first value") << QList<double> { 0.2 } << QList<int> {} << QList<int> { 0 };
        QTest::newRow("unchanged") << QList<double> { 0.2, 0.2, 0.2 } << QList<int> {} << QList<int> { 0 };
        QTest::newRow("changes and back")
            << QList<double> { 0.2, 0.3, 0.3, 0.2 } << QList<int> {} << QList<int> { 0, 1, 3 };
        QTest::newRow("status alone (thresholds moved)")
            << QList<double> { 0.5, 0.5, 0.5 }
            << QList<int> { int(AlertStatus::yellow), int(AlertStatus::red), int(AlertStatus::red) }
            << QList<int> { 0, 1 };
        QTest::newRow("index gone and back")
            << QList<double> { 0.2, -1, -1, 0.2 } << QList<int> {} << QList<int> { 0, 1, 3 };
        QTest::newRow("below the grain")
            << QList<double> { 0.2, 0.200001 } << QList<int> {} << QList<int> { 0 };
        QTest::newRow("both ends of the range")
            << QList<double> { 0.0, 1.0, 0.0 } << QList<int> {} << QList<int> { 0, 1, 2 };
    }
    void records_changes_only()
    {
        QFETCH(QList<double>, indices);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<int>, stored);
        SituationTrend trend;
        QList<bool> returned;
        for (qsizetype i = 0; i < indices.size(); ++i) {
            const std::optional<double> index = indexOf(indices[i]);
            const AlertStatus status = statuses.isEmpty() ? statusOf(index) : AlertStatus(statuses[i]);
            returned << trend.record(QStringLiteral("K:1"), t0 + i * minute, index, status);
        }
        const QList<TrendPoint> points = trend.points(QStringLiteral("K:1"));
        QList<qint64> expectedTimes;
        for (int m : stored)
            expectedTimes << t0 + m * minute;
        QCOMPARE(timesOf(points), expectedTimes);
        for (qsizetype i = 0; i < indices.size(); ++i)
            QCOMPARE(returned[i], stored.contains(int(i)));
        for (const TrendPoint &point : points) {
            const qsizetype i = (point.timeMs - t0) / minute;
            const std::optional<double> index = indexOf(indices[i]);
            QCOMPARE(point.index.has_value(), index.has_value());
            if (index)
                QVERIFY(qAbs(*point.index - *index) < 1e-4);
            QCOMPARE(point.status, statuses.isEmpty() ? statusOf(index) : AlertStatus(statuses[i]));
        }
        QVERIFY(trend.points(QStringLiteral("K:2")).isEmpty());
    }

    // Points more than a day old go, so do areas the last answer no longer had; a clock
    // that steps back never puts a point before the last one.
    void bound_by_age()
    {
        SituationTrend trend;
        const QString a = QStringLiteral("K:1"), b = QStringLiteral("K:2"), c = QStringLiteral("K:3");
        trend.record(a, t0, 0.2, AlertStatus::green);
        trend.record(b, t0, 0.5, AlertStatus::yellow);
        trend.record(c, t0, 0.8, AlertStatus::red);
        trend.prune(t0);
        QCOMPARE(trend.areaCount(), 3);

        const qint64 hours12 = t0 + 12 * 60 * minute;
        trend.record(a, hours12, 0.3, AlertStatus::green);
        trend.record(b, hours12, 0.5, AlertStatus::yellow); // unchanged
        trend.prune(hours12); // c was not in this answer
        QCOMPARE(trend.areaCount(), 2);
        QVERIFY(trend.points(c).isEmpty());

        // Exactly a day after the first points they stay; a second later they go.
        const qint64 day = t0 + SituationTrend::maxAgeMs;
        trend.record(a, day, 0.3, AlertStatus::green);
        trend.record(b, day, 0.5, AlertStatus::yellow);
        trend.prune(day);
        QCOMPARE(timesOf(trend.points(a)), (QList<qint64> { t0, hours12 }));
        QCOMPARE(timesOf(trend.points(b)), QList<qint64> { t0 });
        trend.record(a, day + 1000, 0.3, AlertStatus::green);
        trend.record(b, day + 1000, 0.5, AlertStatus::yellow);
        trend.prune(day + 1000);
        QCOMPARE(timesOf(trend.points(a)), QList<qint64> { hours12 });
        // Unchanged for more than a day: it starts again with its next value.
        QVERIFY(trend.points(b).isEmpty());
        trend.record(b, day + minute, 0.5, AlertStatus::yellow);
        QCOMPARE(timesOf(trend.points(b)), QList<qint64> { day + minute });

        // A clock set back: the point takes the time of the last one.
        trend.record(a, hours12 - minute, 0.9, AlertStatus::red);
        QCOMPARE(timesOf(trend.points(a)), (QList<qint64> { hours12, hours12 }));
    }

    // Answers list the areas in any order, gain some and lose others between them: each area
    // keeps its own points whatever the order they came in.
    void answers_in_any_order_data()
    {
        QTest::addColumn<QList<QStringList>>("answers");
        const QStringList abcd { "K:a", "K:b", "K:c", "K:d" };
        QTest::newRow("same order") << QList<QStringList> { abcd, abcd, abcd };
        QTest::newRow("reversed") << QList<QStringList> { abcd, { "K:d", "K:c", "K:b", "K:a" }, abcd };
        QTest::newRow("one gone from the middle, one new")
            << QList<QStringList> { abcd, { "K:a", "K:c", "K:e", "K:d" }, { "K:e", "K:a", "K:d", "K:c" } };
        QTest::newRow("gone and back")
            << QList<QStringList> { abcd, { "K:b", "K:d" }, { "K:d", "K:c", "K:b", "K:a" }, abcd };
        QTest::newRow("all new") << QList<QStringList> { abcd, { "K:x", "K:y" }, { "K:y", "K:x" } };
    }
    void answers_in_any_order()
    {
        QFETCH(QList<QStringList>, answers);
        SituationTrend trend;
        QHash<QString, QList<qint64>> expected;
        QSet<QString> previous;
        for (qsizetype answer = 0; answer < answers.size(); ++answer) {
            const qint64 time = t0 + answer * minute;
            const QSet<QString> current(answers[answer].cbegin(), answers[answer].cend());
            for (const QString &area : previous) {
                if (!current.contains(area))
                    expected.remove(area); // forgotten with the answer that lacked it
            }
            for (const QString &area : answers[answer]) {
                // Every area changes every minute, by a value of its own.
                const double index = double(area.back().unicode() - 'a' + 1) / 100.0 + double(answer) / 10.0;
                QVERIFY(trend.record(area, time, index, AlertStatus::green));
                expected[area].append(time);
            }
            trend.prune(time);
            previous = current;
            QCOMPARE(trend.areaCount(), qsizetype(current.size()));
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                const QList<TrendPoint> points = trend.points(it.key());
                QCOMPARE(timesOf(points), it.value());
                const double own = double(it.key().back().unicode() - 'a' + 1) / 100.0;
                QVERIFY2(qAbs(points.last().index.value_or(-1) - (own + double(answer) / 10.0)) < 1e-3,
                    qPrintable(it.key()));
            }
        }
    }

    // Each area holds at most its share of the global cap; a full area thins its older half
    // and keeps the first point, so the chart still spans the session.
    void bound_by_cap_data()
    {
        QTest::addColumn<int>("areas");
        QTest::addColumn<int>("cap");
        QTest::newRow("few areas") << 10 << SituationTrend::maxPointsPerArea;
        QTest::newRow("12,500 areas") << 12'500 << 160;
        QTest::newRow("20,000 areas") << 20'000 << 100;
        QTest::newRow("400,000 areas: the floor") << 400'000 << SituationTrend::minPointsPerArea;
    }
    void bound_by_cap()
    {
        QFETCH(int, areas);
        QFETCH(int, cap);
        SituationTrend trend;
        for (int i = 0; i < areas; ++i)
            trend.record(QString::number(i), t0, 0.5, AlertStatus::yellow);
        QCOMPARE(trend.perAreaCap(), cap);

        const QString name = QStringLiteral("0");
        for (int i = 1; i <= 1000; ++i)
            trend.record(name, t0 + i * minute, (i % 100) / 100.0, statusOf((i % 100) / 100.0));
        const QList<TrendPoint> points = trend.points(name);
        QVERIFY2(points.size() <= cap, qPrintable(QString::number(points.size())));
        QVERIFY(points.size() >= cap / 2);
        QCOMPARE(points.first().timeMs, t0);
        QCOMPARE(points.last().timeMs, t0 + 1000 * minute);
        QVERIFY(std::is_sorted(points.begin(), points.end(),
            [](const TrendPoint &x, const TrendPoint &y) { return x.timeMs < y.timeMs; }));
        // The newest stretch stays at full grain.
        QCOMPARE(points[points.size() - 2].timeMs, t0 + 999 * minute);
    }

    // A day of cycles for every area of the country, each changing every minute.
    void a_day_of_all_areas_under_the_cap()
    {
        constexpr int areas = 10'997;
        constexpr int cycles = 1'440;
        QStringList names;
        for (int i = 0; i < areas; ++i)
            names << QStringLiteral("area-%1").arg(i, 5, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        SituationTrend trend;
        qint64 now = t0;
        for (int c = 0; c < cycles; ++c) {
            now = t0 + c * minute;
            for (int a = 0; a < areas; ++a) {
                const double index = ((a * 7 + c * 13) % 1000) / 1000.0;
                trend.record(names[a], now, index, statusOf(index));
            }
            trend.prune(now);
        }
        const size_t bytes = trend.bytesHeld();
        qInfo("%d areas x %d cycles: %lld points, %zu bytes held (cap %zu), %lld ms", areas, cycles,
            qlonglong(trend.pointCount()), bytes, SituationTrend::byteCap, qlonglong(timer.elapsed()));
        QVERIFY2(bytes <= SituationTrend::byteCap, qPrintable(QString::number(bytes)));
        QVERIFY(trend.pointCount() <= SituationTrend::maxPoints);
        QCOMPARE(trend.areaCount(), areas);
        for (int a : { 0, 5'000, areas - 1 }) {
            const QList<TrendPoint> points = trend.points(names[a]);
            QVERIFY(points.size() <= trend.perAreaCap());
            QVERIFY(points.size() > SituationTrend::maxPointsPerArea / 2);
            // The whole day, the newest minutes at full grain.
            QCOMPARE(points.first().timeMs, t0);
            QCOMPARE(points.last().timeMs, now);
            QCOMPARE(points[points.size() - 2].timeMs, now - minute);
        }
    }

    // Each areas answer goes into the trend at the clock's time; a cycle without changes adds
    // nothing; an area that left the answer is forgotten; sign-out clears it all.
    void service_records_and_resets()
    {
        Fixture f;
        QSignalSpy trendChanges(f.service.get(), &SituationService::trendChanged);
        f.serve({ { "K:1", 0.2 }, { "K:2", 0.5 }, { "K:3", 0.8 } });
        f.cycle();
        QCOMPARE(f.service->trend().areaCount(), 3);
        QCOMPARE(trendChanges.size(), 1);

        f.time.clock.advance(60s);
        f.serve({ { "K:1", 0.45 }, { "K:2", 0.5 }, { "K:3", std::nullopt } });
        f.cycle();
        const QList<TrendPoint> k1 = f.service->trend().points(QStringLiteral("K:1"));
        QCOMPARE(timesOf(k1), (QList<qint64> { t0, t0 + minute }));
        QCOMPARE(k1.last().status, AlertStatus::yellow);
        QVERIFY(qAbs(*k1.last().index - 0.45) < 1e-4);
        QCOMPARE(f.service->trend().points(QStringLiteral("K:2")).size(), 1);
        const QList<TrendPoint> k3 = f.service->trend().points(QStringLiteral("K:3"));
        QCOMPARE(k3.size(), 2);
        QVERIFY(!k3.last().index);
        QCOMPARE(k3.last().status, AlertStatus::unknown);

        f.time.clock.advance(60s);
        f.cycle(); // the same answer
        QCOMPARE(f.service->trend().pointCount(), 5);

        f.time.clock.advance(60s);
        f.serve({ { "K:1", 0.45 }, { "K:2", 0.5 } });
        f.cycle();
        QVERIFY(f.service->trend().points(QStringLiteral("K:3")).isEmpty());
        QCOMPARE(f.service->trend().areaCount(), 2);
        QCOMPARE(trendChanges.size(), 4);

        // An answer the service could not read adds nothing.
        f.api->areasStatus = 503;
        f.time.clock.advance(60s);
        f.cycle();
        QCOMPARE(f.service->trend().pointCount(), 3);
        QCOMPARE(trendChanges.size(), 4);

        f.service->reset();
        QCOMPARE(f.service->trend().areaCount(), 0);
        QCOMPARE(trendChanges.size(), 5);
    }

    // The line of the index in a rectangle: steps, as the trend keeps only changes.
    void trend_geometry_data()
    {
        using Points = QList<TrendPoint>;
        using Lines = QList<QPolygonF>;
        QTest::addColumn<Points>("points");
        QTest::addColumn<qint64>("endMs"); // 0: none
        QTest::addColumn<Lines>("lines"); // in a 100 × 10 rectangle at (0, 0)
        const TrendPoint a { t0, 0.2, AlertStatus::green };
        const TrendPoint b { t0 + 10 * minute, 0.5, AlertStatus::yellow };
        const TrendPoint c { t0 + 15 * minute, 0.8, AlertStatus::red };
        const TrendPoint gone { t0 + 15 * minute, std::nullopt, AlertStatus::unknown };
        const TrendPoint d { t0 + 20 * minute, 0.3, AlertStatus::green };
        QTest::newRow("none") << Points {} << qint64(0) << Lines {};
        QTest::newRow("one") << Points { a } << qint64(t0 + minute) << Lines {};
        QTest::newRow("two") << Points { a, b } << qint64(0)
                             << Lines { QPolygonF { { 0, 8 }, { 100, 8 }, { 100, 5 } } };
        QTest::newRow("two, held until the last answer")
            << Points { a, b } << qint64(t0 + 20 * minute)
            << Lines { QPolygonF { { 0, 8 }, { 50, 8 }, { 50, 5 }, { 100, 5 } } };
        QTest::newRow("many") << Points { a, b, c, d } << qint64(0)
                              << Lines { QPolygonF { { 0, 8 }, { 50, 8 }, { 50, 5 }, { 75, 5 }, { 75, 2 },
                                     { 100, 2 }, { 100, 7 } } };
        // The value after the gap stands alone at the right edge: nothing to draw of it.
        QTest::newRow("a gap without index") << Points { a, b, gone,
            d } << qint64(0) << Lines { QPolygonF { { 0, 8 }, { 50, 8 }, { 50, 5 }, { 75, 5 } } };
        QTest::newRow("a gap, held until the last answer")
            << Points { a, b, gone, d } << qint64(t0 + 40 * minute)
            << Lines { QPolygonF { { 0, 8 }, { 25, 8 }, { 25, 5 }, { 37.5, 5 } },
                   QPolygonF { { 50, 7 }, { 100, 7 } } };
        QTest::newRow("all at one time")
            << Points { a, TrendPoint { t0, 0.5, AlertStatus::yellow } } << qint64(0) << Lines {};
    }
    void trend_geometry()
    {
        QFETCH(QList<TrendPoint>, points);
        QFETCH(qint64, endMs);
        QFETCH(QList<QPolygonF>, lines);
        const std::optional<qint64> end = endMs ? std::optional<qint64>(endMs) : std::nullopt;
        const QList<QPolygonF> got = trendPolylines(points, QRectF(0, 0, 100, 10), end);
        QCOMPARE(got.size(), lines.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].size(), lines[i].size());
            for (qsizetype k = 0; k < got[i].size(); ++k) {
                QVERIFY2(QLineF(got[i][k], lines[i][k]).length() < 1e-3,
                    qPrintable(QStringLiteral("line %1 point %2: %3,%4")
                                   .arg(i)
                                   .arg(k)
                                   .arg(got[i][k].x())
                                   .arg(got[i][k].y())));
            }
        }
    }

    // Below two points nothing is drawn, thresholds included; the line keeps 3:1 against
    // the surfaces of both themes and against paper.
    void chart_painting_and_contrast()
    {
        const SituationThreshold threshold { 0.4, 0.7 };
        auto painted = [&](const QList<TrendPoint> &points) {
            QImage image(120, 32, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            paintTrendChart(
                painter, QRectF(1, 1, 118, 30), points, threshold, TrendChartColors::forTheme(false));
            painter.end();
            return image;
        };
        QImage blank(120, 32, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        QCOMPARE(painted({ { t0, 0.2, AlertStatus::green } }), blank);
        const QImage chart
            = painted({ { t0, 0.2, AlertStatus::green }, { t0 + minute, 0.9, AlertStatus::red } });
        QVERIFY(chart != blank);
        // The line at 0.2 runs through the middle of the first half.
        const QColor line = TrendChartColors::forTheme(false).line;
        const QColor at = chart.pixelColor(30, qRound(31 - 0.2 * 30));
        QVERIFY2(contrastRatio(at, line) < 1.5, qPrintable(at.name()));

        struct Surface {
            bool dark;
            QColor colour;
        };
        for (const Surface &surface :
            { Surface { false, QColor(0xFA, 0xFA, 0xFA) }, Surface { false, Qt::white },
                Surface { true, QColor(0x30, 0x30, 0x30) }, Surface { true, QColor(0x42, 0x42, 0x42) } }) {
            const double ratio = contrastRatio(TrendChartColors::forTheme(surface.dark).line, surface.colour);
            QVERIFY2(
                ratio >= 3, qPrintable(QStringLiteral("%1 on %2").arg(ratio).arg(surface.colour.name())));
        }
        QVERIFY(contrastRatio(TrendChartColors::forPrint().line, Qt::white) >= 4.5);
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white)), 21);
    }

    // The chart item follows the service: points after each answer, nothing after sign-out.
    void chart_item_follows_the_service()
    {
        Fixture f;
        TrendChart chart;
        chart.setService(f.service.get());
        chart.setAreaCN(QStringLiteral("K:1"));
        QVERIFY(!chart.drawn());
        f.serve({ { "K:1", 0.2 } });
        f.cycle();
        QCOMPARE(chart.pointCount(), 1);
        QVERIFY(!chart.drawn());
        f.time.clock.advance(60s);
        f.serve({ { "K:1", 0.75 } });
        f.cycle();
        QCOMPARE(chart.pointCount(), 2);
        QVERIFY(chart.drawn());
        QCOMPARE(chart.summary(), QStringLiteral("From 0.20 to 0.75, lowest 0.20, highest 0.75"));
        f.service->reset();
        QCOMPARE(chart.pointCount(), 0);
        QCOMPARE(chart.summary(), QStringLiteral("Not enough values yet"));
    }
};

QTEST_MAIN(TestSituationTrend)
#include "tst_situation_trend.moc"
