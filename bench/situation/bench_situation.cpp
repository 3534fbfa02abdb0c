// One refresh cycle of the situation service (parse + merge + notify) with the
// dev stack's stress document (every municipality), the service already
// holding the areas. Prints figures; not pass/fail.
//
//   build/bench/bench_situation [--cycles N] [--changed-cycles N] [--document FILE]
//                               [--real-cycles N] [--real-profile demo|stress]
//
// The last part runs cycles through the real requests (HTTPS to a dev stack whose
// clock runs 60 times faster) and watches the event loop for stalls.
#include "authentication/authentication_service.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "src/requests/simple_requests.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_models.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QProcessEnvironment>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <qcoro/qcorofuture.h>
#include <simdjson.h>
#include <unistd.h>

using namespace vantra;
using vantra::testing::DevstackFixture;

namespace {

// The figures; the application's own log lines (also written to stdout) are
// kept out of them unless --verbose is given.
FILE *g_figures = stdout;

// Each call flushes, so figures appear as they are produced even through the fdopen stream, which
// has full buffering.
template<typename... Args>
void figures(const char *format, Args... args)
{
    std::fprintf(g_figures, format, args...);
    std::fflush(g_figures);
}

// Only the calling thread's CPU time, in nanoseconds. Pool work is not included, which is why the
// parse and the GUI thread are timed apart.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double median(QList<double> values)
{
    // An empty list gives 0 rather than indexing.
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: [1, 2, 3, 4] gives 3.
    return values[values.size() / 2];
}

double maximum(const QList<double> &values)
{
    // 0 for an empty list; otherwise the largest value.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Serves a fixed areas document through the real parser, read on a pool
// thread as the real requests do; factors and signals are absent.
class DocumentApi : public SituationApi {
public:
    // Every getAreas call serves this document, so assigning a different one between cycles
    // switches what the next refresh sees.
    QByteArray body;
    // The timings of the most recent parse; cycle() reads them once the refresh is done.
    qint64 lastParseNs = 0;
    qint64 lastParseCpuNs = 0;

    // The parse runs on a global pool thread, and the coroutine resumes through the awaited
    // QFuture. The awaiting thread keeps its event loop running meanwhile, and that is what
    // StallWatch measures.
    QCoro::Task<AreasFetch> getAreas() override
    {
        struct Reading {
            ParsedAreas areas;
            qint64 wallNs = 0;
            qint64 cpuNs = 0;
        };
        // The promise is shared with the pool lambda, which adds the result and finishes it. It is
        // started here, before the work is queued.
        auto promise = std::make_shared<QPromise<std::shared_ptr<Reading>>>();
        QFuture<std::shared_ptr<Reading>> future = promise->future();
        promise->start();
        // The document is captured by value, so the lambda keeps the body it was given even if
        // body is reassigned during the parse.
        QThreadPool::globalInstance()->start([promise, document = body] {
            auto reading = std::make_shared<Reading>();
            QElapsedTimer timer;
            timer.start();
            const qint64 cpu = threadCpuNs();
            reading->areas = AreasParser::parse(document);
            // Measured on the pool thread itself, so this counts only the parse's own CPU time.
            reading->cpuNs = threadCpuNs() - cpu;
            reading->wallNs = timer.nsecsElapsed();
            promise->addResult(std::move(reading));
            promise->finish();
        });
        std::shared_ptr<Reading> reading = co_await future;
        // Stored after the await, so lastParseNs and lastParseCpuNs are only written by the
        // coroutine, not by the pool thread.
        lastParseNs = reading->wallNs;
        lastParseCpuNs = reading->cpuNs;
        AreasFetch fetch;
        fetch.areas = std::move(reading->areas);
        co_return fetch;
    }
    // Factors and signals come back as default-constructed results, so a cycle costs only the
    // areas document.
    QCoro::Task<FactorFetch> getFactor(QString) override { co_return FactorFetch(); }
    QCoro::Task<SignalsFetch> getFactorSignalData(QString, FactorClass) override { co_return SignalsFetch(); }
};

// The floor: the same bytes read by simdjson with a warm parser, every value
// visited once (CPU ms, median of `runs`).
double simdjsonWalkMs(const QByteArray &document, int runs)
{
    simdjson::dom::parser parser;
    // padded_string places the bytes in a buffer with the padding simdjson requires behind them.
    const simdjson::padded_string padded(document.constData(), size_t(document.size()));
    size_t visited = 0;
    // visited adds one per element plus the length of every key and string. The return depends on
    // it, so the walk's work has an effect.
    std::function<void(simdjson::dom::element)> visit = [&](simdjson::dom::element element) {
        ++visited;
        switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            // value_unsafe skips the error check, because the switch has already tested the type.
            const simdjson::dom::array array = element.get_array().value_unsafe();
            for (simdjson::dom::element child : array)
                visit(child);
            break;
        }
        case simdjson::dom::element_type::OBJECT: {
            const simdjson::dom::object object = element.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair field : object) {
                visited += field.key.size();
                visit(field.value);
            }
            break;
        }
        case simdjson::dom::element_type::STRING:
            visited += element.get_string().value_unsafe().size();
            break;
        default:
            break;
        }
    };
    QList<double> times;
    // Runs + 1 parses, with the first one dropped. For 15 runs that is 16 parses, and the median
    // is the 8th of the 15 sorted times.
    for (int run = 0; run < runs + 1; ++run) {
        const qint64 cpu = threadCpuNs();
        simdjson::dom::element root;
        // A document simdjson rejects yields 0.
        if (parser.parse(padded).get(root))
            return 0;
        visit(root);
        if (run > 0) // the first run sizes the parser
            times << double(threadCpuNs() - cpu) / 1e6;
    }
    return visited > 0 ? median(times) : 0;
}

// One refresh in milliseconds. wallMs and cpuMs belong to the calling thread; parseMs and
// parseCpuMs come from DocumentApi's pool-thread readings.
struct Sample {
    double stallMs = 0; // the longest time the GUI thread's event loop did not come round
    double wallMs = 0;
    double cpuMs = 0;
    double parseMs = 0;
    double parseCpuMs = 0;
};

// Counts of area-model signals. Each phase starts from zero by assigning Counts().
struct Counts {
    int dataChanged = 0;
    int rowsInserted = 0;
    int rowsRemoved = 0;
    int resets = 0;
};

// The same sum as malloc's in-use bytes. Only differences between two readings are printed, as
// growth.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The longest time the event loop did not come round while running.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        // Every millisecond: a zero timer would spin and count as the GUI thread's work.
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { lap(); });
    }
    void start()
    {
        // Both are reset, so the first lap of a new run is measured from start() and not from the
        // end of the last run.
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    // Work that ends the run counts up to here.
    double stop()
    {
        lap();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    // Each lap records the gap since the previous one. With a 1 ms timer, work that blocks the
    // loop for 12 ms shows up as a gap of about 12 ms.
    void lap()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Readings taken after settle leave out memory that is only waiting for a pool thread or a
// deferred delete.
void settle()
{
    // Buffers of the last document are given back on a pool thread.
    QThreadPool::globalInstance()->waitForDone();
    // Deleting the objects queued for later, and then handling the remaining events, empties what
    // was posted before the next heap reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

Sample cycle(SituationService &service, DocumentApi &api)
{
    // Static, so one watch and its 1 ms timer serve every cycle.
    static StallWatch watch;
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadCpuNs();
    watch.start();
    // A refresh that has already completed needs no loop. Otherwise waitFor runs an event loop
    // until it ends, and the watch's timer fires during that loop.
    QCoro::Task<void> task = service.refresh();
    if (!task.isReady())
        QCoro::waitFor(std::move(task));
    Sample sample;
    // Stopped first, so its last lap covers everything up to the end of the refresh.
    sample.stallMs = watch.stop();
    sample.wallMs = double(wall.nsecsElapsed()) / 1e6;
    sample.cpuMs = double(threadCpuNs() - cpu) / 1e6;
    sample.parseMs = double(api.lastParseNs) / 1e6;
    sample.parseCpuMs = double(api.lastParseCpuNs) / 1e6;
    return sample;
}

// Returns the median CPU time of a cycle, both threads.
double print(const char *title, const QList<Sample> &samples, size_t areas)
{
    // total adds the GUI thread's CPU to the pool's parse CPU. At 10 ms over 400 areas the
    // per-area figure is 25 us.
    QList<double> wall, total, gui, parse, stall;
    for (const Sample &s : samples) {
        wall << s.wallMs;
        total << s.cpuMs + s.parseCpuMs;
        gui << s.cpuMs;
        parse << s.parseCpuMs;
        stall << s.stallMs;
    }
    figures("%s, %lld cycles: median %.2f ms CPU (%.2f us per area), %.2f ms wall (max %.2f)\n", title,
        qint64(samples.size()), median(total), 1000.0 * median(total) / double(areas), median(wall),
        maximum(wall));
    figures("  parse on a pool thread %.2f ms CPU; merge + notify on the GUI thread %.2f ms CPU, longest GUI "
            "stall median %.2f ms (max %.2f)\n",
        median(parse), median(gui), median(stall), maximum(stall));
    return median(total);
}

// Hands out the dev stack's ID token, as the signed-in provider would; signs in
// again before the token runs out on the dev stack's fast clock.
class TokenProvider : public AuthenticationService {
public:
    // Returns a fresh ID token as text; realCycles sets it before the provider is installed.
    std::function<QString()> signIn;

    QCoro::Task<std::optional<QString>> getApiToken() override
    {
        // A token older than 20 s of wall time is replaced. At the dev stack's x60 clock that is
        // 20 minutes of its time.
        if (!m_token || m_age.elapsed() > 20'000) {
            m_token = signIn();
            m_age.start();
        }
        std::optional<QString> copy = m_token;
        co_return copy;
    }

private:
    std::optional<QString> m_token;
    QElapsedTimer m_age;
};

int realCycles(const QString &profile, int count)
{
    DevstackFixture::Options options;
    options.profile = profile;
    options.clockSpeed = 60;
    DevstackFixture devstack(options);
    if (!devstack.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    // The dev stack's CA is added to the default TLS configuration, so the HTTPS requests accept
    // its certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(devstack.caPath()));
    QSslConfiguration::setDefaultConfiguration(tls);
    // Free-text areas are looked up at the dev stack's geocoder.
    QHash<QString, QString> environment = SafePlatform::environment();
    environment.insert(QStringLiteral("VANTRA_GEOCODER_URL"), devstack.geocoderUrl());
    SafePlatform::overrideEnvironmentForTesting(environment);
    // The provider is created with new and installed as the instance. At the end it is uninstalled
    // first and deleted after.
    auto *provider = new TokenProvider();
    provider->signIn
        = [&devstack] { return QString::fromLatin1(devstack.signIn(QStringLiteral("demo@vantra.test"))); };
    AuthenticationService::installInstance(provider);
    SystemService system;
    system.applyStoredPreferences({ { QStringLiteral("APIBaseURL"), devstack.baseUrl() },
        { QStringLiteral("Locale"), QStringLiteral("de_DE") } });
    // Unlike the phases in main, this uses the real requests API against the dev stack's base URL,
    // which is set just above.
    SituationService service(std::make_unique<QelSituationApi>(&system));
    service.setSystemService(&system);
    int dataChanged = 0;
    // Counts over every refresh, including the first load and the three warm-ups.
    QObject::connect(service.areaModel(), &QAbstractItemModel::dataChanged, [&] { ++dataChanged; });

    auto run = [&] {
        QCoro::Task<void> task = service.refresh();
        QCoro::waitFor(std::move(task));
    };
    // The first load and three warm-ups lie outside the measurement. These four refreshes are why
    // dataChanged is divided by count + 4: 20 cycles make 24 refreshes.
    run(); // first load
    // A local event loop rather than a sleep, so network replies, timers and posted work keep
    // running during the pause.
    auto pause = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (int i = 0; i < 3; ++i) {
        pause(1000);
        run();
    }
    settle();
    const size_t heapBefore = heapInUse();
    StallWatch watch;
    QList<double> wall, stalls;
    for (int i = 0; i < count; ++i) {
        // 1000 ms of wall time at clock x60 is one minute of dev stack time, so each cycle finds
        // newer data.
        pause(1000); // one simulated minute
        watch.start();
        QElapsedTimer timer;
        timer.start();
        run();
        wall << double(timer.nsecsElapsed()) / 1e6;
        stalls << watch.stop();
        // Settled after the watch has stopped, so the cleanup is not counted as a stall.
        settle();
    }
    const size_t heapAfter = heapInUse();
    figures("through the requests (HTTPS, %s profile, %zu areas, clock x60), %d cycles: median %.1f ms per "
            "cycle incl. network, longest event-loop stall median %.2f ms, max %.2f ms; %.1f dataChanged per "
            "cycle; heap growth %+lld KiB\n",
        qPrintable(profile), size_t(service.areas().size()), count, median(wall), median(stalls),
        maximum(stalls), double(dataChanged) / (count + 4), (qint64(heapAfter) - qint64(heapBefore)) / 1024);
    AuthenticationService::installInstance(nullptr);
    delete provider;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("Unchanged cycles"),
        QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption changedOption(QStringLiteral("changed-cycles"),
        QStringLiteral("Cycles that each bring one simulated minute"), QStringLiteral("N"),
        QStringLiteral("20"));
    const QCommandLineOption documentOption(QStringLiteral("document"),
        QStringLiteral("Use this areas document instead of the dev stack's"), QStringLiteral("FILE"));
    const QCommandLineOption realOption(QStringLiteral("real-cycles"),
        QStringLiteral("Cycles through the real requests"), QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption realProfileOption(QStringLiteral("real-profile"),
        QStringLiteral("Dev stack profile of the real cycles"), QStringLiteral("NAME"),
        QStringLiteral("demo"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Show the log lines"));
    parser.addOptions(
        { cyclesOption, changedOption, documentOption, realOption, realProfileOption, verboseOption });
    parser.process(app);
    QTemporaryDir logFolder;
    {
        // The whole process environment is copied, with LOCALAPPDATA pointing into a temporary
        // folder that is removed when main returns.
        QHash<QString, QString> environment;
        const auto processEnvironment = QProcessEnvironment::systemEnvironment();
        for (const QString &key : processEnvironment.keys())
            environment.insert(key, processEnvironment.value(key));
        environment.insert(QStringLiteral("LOCALAPPDATA"), logFolder.path());
        SafePlatform::overrideEnvironmentForTesting(environment);
    }
    // stdout is flushed, then duplicated for the figures, then sent to /dev/null, so the
    // application's log lines disappear. If freopen fails, the figures go back to stdout.
    if (!parser.isSet(verboseOption)) {
        std::fflush(stdout);
        g_figures = fdopen(dup(STDOUT_FILENO), "w");
        if (!std::freopen("/dev/null", "w", stdout))
            g_figures = stdout;
    }
    // At least one unchanged cycle is run. Changed cycles may be 0, which skips that phase.
    const int cycles = std::max(1, parser.value(cyclesOption).toInt());
    const int changedCycles = std::max(0, parser.value(changedOption).toInt());

    // The documents: now, and one simulated minute later.
    QByteArray documents[2];
    if (parser.isSet(documentOption)) {
        QFile file(parser.value(documentOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        // The same bytes are used twice, so the documents[1] != documents[0] test below skips the
        // changed phase.
        documents[0] = documents[1] = file.readAll();
    } else {
        DevstackFixture::Options options;
        options.profile = QStringLiteral("stress");
        DevstackFixture devstack(options);
        if (!devstack.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
            return 1;
        }
        // Two snapshots of /areas: the second is fetched after advanceClock(60). A status other
        // than 200 ends the run with 1.
        const QByteArray token = devstack.signIn(QStringLiteral("demo@vantra.test"));
        for (int i = 0; i < 2; ++i) {
            if (i == 1)
                devstack.advanceClock(60);
            const auto reply = devstack.api("GET", QStringLiteral("/areas"), token);
            if (reply.status != 200) {
                std::fprintf(stderr, "GET /areas: %d\n", reply.status);
                return 1;
            }
            documents[i] = reply.body;
        }
    }

    // As the requests read a body: with room behind it for the parser to read ahead.
    for (QByteArray &document : documents) {
        QByteArray padded;
        // The capacity reaches past the size, so there are bytes behind the end inside the same
        // allocation; the padded copy replaces the document.
        padded.reserve(document.size() + AbstractSimpleRequest::bodyReadAhead);
        padded.append(document);
        document = padded;
    }
    // Measured once, before the service exists, on the first document.
    const double walkMs = simdjsonWalkMs(documents[0], 15);
    // The situation clock only moves when advance is called, so every cycle sees exactly 60 s
    // pass.
    ManualSituationClock clock(QDateTime::currentMSecsSinceEpoch());
    SituationClock::install(&clock);
    settle();
    // Taken before the service is built. The difference after the warm-up is what the service
    // holds.
    const size_t heapStart = heapInUse();
    auto owned = std::make_unique<DocumentApi>();
    DocumentApi &api = *owned;
    SituationService service(std::move(owned));
    Counts counts;
    QAbstractItemModel *model = service.areaModel();
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++counts.dataChanged; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++counts.rowsInserted; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++counts.rowsRemoved; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++counts.resets; });

    api.body = documents[0];
    // The first cycle starts from an empty service, so every area is created.
    const Sample initial = cycle(service, api);
    const size_t areas = size_t(service.areas().size());
    const double documentMiB = double(documents[0].size()) / 1048576.0;
    figures(
        "situation: stress document %.1f MiB, %zu areas; floor: a simdjson walk of its bytes (warm parser, "
        "every value visited) takes %.2f ms CPU\n",
        documentMiB, areas, walkMs);
    figures("first load (creates every area): GUI thread busy %.2f ms CPU, longest GUI stall %.2f ms (target "
            "<= 60), %.1fx the floor; parse on a pool thread %.2f ms CPU; %.2f ms wall\n",
        initial.cpuMs, initial.stallMs, initial.stallMs / walkMs, initial.parseCpuMs, initial.wallMs);

    // Warm-up, then the unchanged cycles.
    for (int i = 0; i < 3; ++i) {
        // Each warm-up refresh uses the same document, one clock minute later than the last.
        clock.advance(std::chrono::seconds(60));
        cycle(service, api);
    }
    settle();
    const size_t heapBefore = heapInUse();
    // 20 MiB over 10000 areas is 20 × 1024 / 10000 ≈ 2.05 KiB per area.
    const double heldMiB = double(heapBefore - heapStart) / 1048576.0;
    figures("heap held by the situation service: %.1f MiB, %.2f KiB per area (target <= 2 KiB per area, "
            "<= 25 MiB); floor: the document's size %.1f MiB, %.1fx the floor\n",
        heldMiB, heldMiB * 1024.0 / double(areas), documentMiB, heldMiB / documentMiB);
    figures("  of which the session's trend %.1f MiB; parser buffers kept for the next document (one of "
            "up to %.1f MiB)\n",
        double(service.trend().bytesHeld()) / 1048576.0,
        double(AreasParser::keptBufferCapacity()) / 1048576.0);
    // Reset, so the signals from the first load and the warm-ups are not counted.
    counts = Counts();
    QList<Sample> unchanged;
    unchanged.reserve(cycles); // the samples are not the service's growth
    // Read after the reserve, so the list's own allocation is not part of the growth.
    const size_t heapBeforeCycles = heapInUse();
    for (int i = 0; i < cycles; ++i) {
        clock.advance(std::chrono::seconds(60));
        unchanged << cycle(service, api);
        settle();
    }
    const size_t heapAfter = heapInUse();
    figures("  growth over %d unchanged cycles: %+lld KiB (target: none)\n", cycles,
        (qint64(heapAfter) - qint64(heapBeforeCycles)) / 1024);
    const double unchangedMs = print("unchanged refresh", unchanged, areas);
    figures("  %.1fx the floor (target <= 2.5x)\n", unchangedMs / walkMs);
    {
        // The geographic pass (outlines, centres) runs inside every cycle; its own share:
        QList<double> geo;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Awaited through waitFor; the processEvents that follows lets posted work run inside
            // the timing.
            QCoro::waitFor(MapInfoProvider::getInstance()->fillGeoInformation(service.getAreas()));
            QCoreApplication::processEvents();
            geo << double(timer.nsecsElapsed()) / 1e6;
            settle();
        }
        figures("  of which the geographic pass over all areas: median %.2f ms\n", median(geo));

        // The merge itself: every area of the document into its shown record.
        const ParsedAreas parsed = AreasParser::parse(documents[0]);
        const size_t heapBeforeRecords = heapInUse();
        // The heap difference around toAreaMap is the size of the records alone.
        AreaMap shown = parsed.toAreaMap(clock.nowMs());
        figures("  the records alone (areas with their names and lists, no outlines): %.1f MiB, %.2f KiB per "
                "area\n",
            double(heapInUse() - heapBeforeRecords) / 1048576.0,
            double(heapInUse() - heapBeforeRecords) / 1024.0 / double(areas));
        QList<double> mergeCpu;
        for (int i = 0; i < 20; ++i) {
            const qint64 cpu = threadCpuNs();
            int changed = 0;
            // The records were built from the same parsed data, so updateFrom should report no
            // change. Any count above 0 is printed.
            for (size_t row = 0; row < parsed.size(); ++row)
                changed += shown.at(qsizetype(row))->updateFrom(parsed.at(row), clock.nowMs()) ? 1 : 0;
            mergeCpu << double(threadCpuNs() - cpu) / 1e6;
            if (changed)
                figures("unexpected changes: %d\n", changed);
        }
        figures("  of which the merge of every area into its record: median %.2f ms CPU (%.2f us per area)\n",
            median(mergeCpu), 1000.0 * median(mergeCpu) / double(areas));
    }
    figures("  per-area change signals: %d dataChanged, %d inserted, %d removed, %d resets\n",
        counts.dataChanged, counts.rowsInserted, counts.rowsRemoved, counts.resets);

    // Skipped when no changed cycles were asked for, or when both documents are equal, as they are
    // with --document.
    if (changedCycles > 0 && documents[1] != documents[0]) {
        counts = Counts();
        QList<Sample> changed;
        for (int i = 0; i < changedCycles; ++i) {
            // Alternates between documents: i = 0 serves documents[1] and i = 1 serves
            // documents[0], so every cycle differs from the one before.
            api.body = documents[(i + 1) % 2];
            clock.advance(std::chrono::seconds(60));
            changed << cycle(service, api);
            settle();
        }
        print("document one simulated minute apart", changed, areas);
        figures("  change signals per cycle: %.1f dataChanged (coalesced runs of changed rows), %d inserted, "
                "%d removed, %d resets\n",
            double(counts.dataChanged) / changedCycles, counts.rowsInserted, counts.rowsRemoved,
            counts.resets);
    }

    // What the request frame's trace line of the body would add: it builds the
    // whole text, and only does so when trace lines are written.
    QElapsedTimer textTimer;
    textTimer.start();
    // Timed whether trace lines are on or not, to show what building the text would cost.
    const QString text = QString::fromUtf8(documents[0]);
    figures("request frame: the body as text for a trace line would take %.2f ms (%lld characters); "
            "trace lines are %s\n",
        double(textTimer.nsecsElapsed()) / 1e6, qint64(text.size()),
        QelLogFilter::shouldLog(LogLevel::Trace) ? "written" : "off, so it is not built");
    // The manual clock is uninstalled before the real cycles, which go by the dev stack's own
    // clock.
    SituationClock::install(nullptr);

    // Defaults to 20 real cycles. 0 or a negative value skips them and exits with 0.
    const int real = std::max(0, parser.value(realOption).toInt());
    return real > 0 ? realCycles(parser.value(realProfileOption), real) : 0;
}
