// Times GET /clientv1/areas of a running vantra-devstack (stress profile by default: every
// municipality) and measures the process's CPU use while idle. Prints numbers; not pass/fail.
#include "devstack_fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using vantra::testing::DevstackFixture;

namespace {

// utime + stime of a process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    // Reads the Linux /proc/<pid>/stat line; returns -1 when it cannot be opened, for example when
    // the process has exited.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name (which may contain blanks) start after the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the ')' and its blank, index 0 holds the process state, the third field of the whole
    // line, so utime and stime (fields 14 and 15) sit at indexes 11 and 12; fewer than 13 pieces
    // means the line is unusable.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stats {
    qint64 min = 0, median = 0, p90 = 0, max = 0;
};

// Takes the list by value, so sorting leaves the caller's samples untouched; empty input gives all
// zeros.
Stats stats(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    Stats s;
    if (samples.isEmpty())
        return s;
    s.min = samples.first();
    // Upper median for even counts: with 20 samples this is index 10, the 11th smallest.
    s.median = samples[samples.size() / 2];
    // With 20 samples, 20 * 9 / 10 = 18, the 19th smallest; with 5 samples, index 4, which is the
    // maximum.
    s.p90 = samples[std::min<qsizetype>(samples.size() - 1, samples.size() * 9 / 10)];
    s.max = samples.last();
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("demo, stress or test"),
        QStringLiteral("NAME"), QStringLiteral("stress"));
    const QCommandLineOption requestsOption(QStringLiteral("requests"),
        QStringLiteral("Timed requests per language"), QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption idleOption(QStringLiteral("idle-seconds"),
        QStringLiteral("Length of the idle measurement"), QStringLiteral("S"), QStringLiteral("60"));
    parser.addOptions({ profileOption, requestsOption, idleOption });
    parser.process(app);
    // At least one request and one second, so every Stats has samples and the CPU share never
    // divides by zero.
    const int requests = std::max(1, parser.value(requestsOption).toInt());
    const int idleSeconds = std::max(1, parser.value(idleOption).toInt());

    DevstackFixture::Options options;
    options.profile = parser.value(profileOption);
    options.clockSpeed = 1; // as in the demo: the situation moves on every minute
    DevstackFixture devstack(options);
    // Timed around start(), so the printed figure covers launching the dev stack until it is
    // ready.
    QElapsedTimer startTimer;
    startTimer.start();
    if (!devstack.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    std::printf("profile %s: ready after %lld ms\n", qPrintable(options.profile), startTimer.elapsed());
    const QByteArray token = devstack.signIn(QStringLiteral("demo@vantra.test"));
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(devstack.lastError()));
        return 1;
    }

    // Kept out of the statistics because this first request also pays for setting up the
    // connection.
    const auto first = devstack.api("GET", QStringLiteral("/areas"), token, QStringLiteral("de-DE"));
    const int areas = int(first.object().value(QStringLiteral("areas")).toArray().size());
    std::printf("areas: %d, document %lld bytes; first request (new TLS connection) %lld ms\n", areas,
        qint64(first.body.size()), first.elapsedMs);

    for (const QString &locale : { QStringLiteral("de-DE"), QStringLiteral("en-US") }) {
        QList<qint64> samples;
        for (int i = 0; i < requests; ++i) {
            const auto r = devstack.api("GET", QStringLiteral("/areas"), token, locale);
            // Any status other than 200 aborts the run, so the timings never mix in failed
            // requests.
            if (r.status != 200) {
                std::fprintf(stderr, "GET /areas: %d\n", r.status);
                return 1;
            }
            samples.append(r.elapsedMs);
        }
        const Stats s = stats(samples);
        std::printf(
            "GET /areas?locale=%s, %d requests: min %lld ms, median %lld ms, p90 %lld ms, max %lld ms\n",
            qPrintable(locale), requests, s.min, s.median, s.p90, s.max);
    }

    // Right after a step of the situation the document is rebuilt.
    QList<qint64> afterStep;
    for (int i = 0; i < 5; ++i) {
        // Each step is followed at once by a request, so every sample includes the rebuild of the
        // document.
        devstack.advanceClock(60);
        afterStep.append(
            devstack.api("GET", QStringLiteral("/areas"), token, QStringLiteral("de-DE")).elapsedMs);
    }
    const Stats s = stats(afterStep);
    std::printf("GET /areas right after a step (document rebuilt), 5 requests: median %lld ms, max %lld ms\n",
        s.median, s.max);

    // Idle: no requests, the clock running at speed 1.
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 before = cpuTicks(devstack.pid());
    QElapsedTimer idle;
    idle.start();
    wait(idleSeconds * 1000);
    const qint64 after = cpuTicks(devstack.pid());
    // Ticks become seconds: for example, 120 ticks at 100 per second over 60 s is 1.2 s of CPU,
    // 2.00 % of one core.
    const double cpuSeconds = double(after - before) / double(ticksPerSecond);
    // Divides by the measured wall time rather than idleSeconds, because the nested loop can
    // overrun its timer.
    std::printf("idle %lld s: %.2f s CPU = %.2f %% of one core\n", idle.elapsed() / 1000, cpuSeconds,
        100.0 * cpuSeconds / (double(idle.elapsed()) / 1000.0));
    return 0;
}
