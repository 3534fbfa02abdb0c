// 1. Client-side cost of one SRP password sign-in without the network: private value and A,
//    the key from the pool's B and salt, the claim signature.
// 2. Session restore from stored tokens (a program start with a remembered session) against a
//    local dev stack: from tryReauthenticate until the provider reports isAuthenticated.
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/userpool/srp_client.h"
#include "src/system/system_service.h"
#include "srp_test_vectors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace vantra;
using vantra::testing::DevstackFixture;
namespace vectors = devstack::srp::vectors;

namespace {

// Summary of one series of samples in milliseconds; all fields stay zero when the series is empty.
struct Stats {
    double min = 0, median = 0, p90 = 0, max = 0, mean = 0;
};

// Sorts its own copy. The median is the element at size/2, the upper of the two middles for an
// even count: 4 samples give index 2. The 90th percentile takes index size*9/10, capped at the
// last: 20 samples give index 18, and 5 give index 4, the maximum.
Stats stats(QList<double> samples)
{
    Stats s;
    if (samples.isEmpty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.min = samples.first();
    s.median = samples[samples.size() / 2];
    s.p90 = samples[std::min<qsizetype>(samples.size() - 1, samples.size() * 9 / 10)];
    s.max = samples.last();
    double sum = 0;
    for (double v : samples)
        sum += v;
    s.mean = sum / double(samples.size());
    return s;
}

void print(const char *what, const Stats &s)
{
    std::printf("%-44s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f  mean %7.2f ms\n", what, s.min, s.median,
        s.p90, s.max, s.mean);
}

// Drives a coroutine to completion from plain code with a nested event loop. If the task finishes
// without suspending, done is already true and the loop is skipped, since quit() before exec()
// would not end it. Standard exceptions are printed, not rethrown, so callers check the outcome
// themselves.
template<typename T>
void runToEnd(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        done = true;
        loop.quit();
    };
    // Kept in a named variable so the runner task stays alive while the loop runs.
    auto running = runner();
    if (!done)
        loop.exec();
}

// Times one full client-side computation per round, in milliseconds, from fixed test vectors so
// that no server is involved. A new client each round puts the private value and A into every
// sample.
QList<double> srpRounds(int rounds)
{
    const QString poolName = QString::fromLatin1(vectors::poolName);
    const QString userId = QString::fromLatin1(vectors::userId);
    const QString password = QString::fromLatin1(vectors::password);
    const QString serverB = QString::fromLatin1(vectors::B);
    const QString salt = QString::fromLatin1(vectors::salt);
    const QByteArray secretBlock = QByteArray::fromBase64(vectors::secretBlock);
    QList<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        userpool::SrpClient client(poolName);
        const QString a = client.largeAHex();
        const userpool::SecretBytes key = client.passwordAuthenticationKey(userId, password, serverB, salt);
        const QString signature = client.claimSignature(
            key, userId, secretBlock, userpool::SrpClient::timestamp(QDateTime::currentDateTimeUtc()));
        samples << double(timer.nsecsElapsed()) / 1e6;
        // Checked after the sample is taken, so the output stays outside the timing.
        if (a.isEmpty() || signature.isEmpty())
            std::fprintf(stderr, "empty result\n");
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("srp-rounds"), QStringLiteral("SRP computations to time"),
        QStringLiteral("n"), QStringLiteral("200") });
    parser.addOption({ QStringLiteral("restores"), QStringLiteral("session restores to time"),
        QStringLiteral("n"), QStringLiteral("30") });
    parser.process(app);

    // 1. SRP, client side only.
    srpRounds(5); // warm-up
    // The warm-up samples are discarded so first-call costs stay out of the figures. A count that
    // is not a number becomes zero rounds and all-zero figures.
    print("SRP sign-in, client side", stats(srpRounds(parser.value(QStringLiteral("srp-rounds")).toInt())));

    // 2. Restore from stored tokens against the dev stack.
    QTemporaryDir logs;
    DevstackFixture devstack;
    if (!devstack.start()) {
        std::fprintf(stderr, "dev stack: %s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    QHash<QString, QString> env;
    const auto system = QProcessEnvironment::systemEnvironment();
    // Starts from the whole process environment and changes four keys: local files go to the
    // temporary directory, which is removed at exit, and requests go to the dev stack.
    for (const QString &key : system.keys())
        env.insert(key, system.value(key));
    env.insert(QStringLiteral("LOCALAPPDATA"), logs.path());
    env.insert(QStringLiteral("VANTRA_INSTANCE_URL"), devstack.baseUrl());
    env.insert(QStringLiteral("VANTRA_EXTRA_CA_FILE"), devstack.caPath());
    env.insert(QStringLiteral("VANTRA_IDP_ENDPOINT"), devstack.idpEndpoint());
    SafePlatform::overrideEnvironmentForTesting(env);
    // One in-memory store is shared by every provider below, so each restore finds the tokens of
    // the first sign-in.
    platform::MemorySecureStore store;
    platform::PlatformPlugins::instance().registerSecureStore(&store);

    SystemService *service = nullptr;
    runToEnd([&]() -> QCoro::Task<void> { service = co_await SystemService::getInstance(); }());
    if (!service) {
        std::fprintf(stderr, "no system service\n");
        return 1;
    }
    // Providers are parented to the application, so they are freed only at exit.
    auto *first = new CognitoACIDAuthenticationProvider(service, &app);
    AuthenticationService::installInstance(first);
    // One password sign-in fills the store; a failure ends the run before any restore is timed.
    runToEnd(first->authenticate(QStringLiteral("demo@vantra.test"),
        DevstackFixture::fixturePassword(QStringLiteral("demo@vantra.test")), false));
    if (!first->isAuthenticated()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    QList<double> samples;
    const int restores = parser.value(QStringLiteral("restores")).toInt();
    // Stops with exit code 1 at the first failed restore and prints no figures for the restores
    // already timed.
    for (int i = 0; i < restores; ++i) {
        // A fresh provider is a fresh program start with the same secure store.
        auto *provider = new CognitoACIDAuthenticationProvider(service, &app);
        AuthenticationService::installInstance(provider);
        QElapsedTimer timer;
        timer.start();
        // Timed from before the call until the task has run to its end, including the nested event
        // loop.
        runToEnd(provider->tryReauthenticate());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!provider->isAuthenticated()) {
            std::fprintf(stderr, "restore %d failed\n", i);
            return 1;
        }
        samples << ms;
    }
    print("restore from stored tokens to isAuthenticated", stats(samples));
    return 0;
}
