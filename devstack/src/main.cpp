// vantra-devstack: the local stand-in for the hosted service. See devstack/README.md.
#include "devstack.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the write end is used in signal context and the read end is watched by the event
// loop.
int g_signalPipe[2] = { -1, -1 };

// Only a one-byte write happens here, since write() may be called from a signal handler while Qt
// calls may not. With the pipe non-blocking, a full pipe drops the byte instead of blocking, which
// is harmless because any one byte already triggers the quit.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

void printLine(const QString &line)
{
    std::fputs(qPrintable(line), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantra-devstack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the Vantra service, identity pool and geocoder"));
    parser.addHelpOption();
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("State folder"),
        QStringLiteral("DIR"),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/vantra-devstack"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("HTTPS port on 127.0.0.1 (0: a free one)"), QStringLiteral("N"),
        QStringLiteral("8443"));
    const QCommandLineOption adminPortOption(QStringLiteral("admin-port"),
        QStringLiteral("Admin port on 127.0.0.1 (0: a free one)"), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("demo, stress or test"),
        QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the simulated situation"), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption speedOption(QStringLiteral("clock-speed"),
        QStringLiteral("Speed of the dev stack's clock (0: stands still)"), QStringLiteral("X"),
        QStringLiteral("1"));
    const QCommandLineOption clockStartOption(QStringLiteral("clock-start"),
        QStringLiteral("Start instant of the clock, ISO 8601 (default: now)"), QStringLiteral("TIME"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Folder holding areas_de.tsv"), QStringLiteral("DIR"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print every request"));
    // For the secrets audit of the tests; the variable reaches every dev stack a test fixture starts.
    const QCommandLineOption secretsLogOption(QStringLiteral("secrets-log"),
        QStringLiteral(
            "Append every password, code, token and TOTP secret the pool sees to FILE (tests only)"),
        QStringLiteral("FILE"), qEnvironmentVariable("VANTRA_DEVSTACK_SECRETS_LOG"));
    const QCommandLineOption poolSettingOption(QStringLiteral("pool-setting"),
        QStringLiteral("Identity pool setting NAME=VALUE, repeatable (see devstack/idp/README.md)"),
        QStringLiteral("NAME=VALUE"));
    parser.addOption(poolSettingOption);
    parser.addOptions({ stateOption, portOption, adminPortOption, profileOption, seedOption, speedOption,
        clockStartOption, dataOption, verboseOption, secretsLogOption });
    parser.process(app);

    devstack::DevStackOptions options;
    options.stateDir = parser.value(stateOption);
    options.dataDir = parser.value(dataOption);
    options.profile = parser.value(profileOption);
    options.verbose = parser.isSet(verboseOption);
    options.secretsLog = parser.value(secretsLogOption);
    options.poolSettings = parser.values(poolSettingOption);
    // ok is reused for each conversion and allOk collects them, so every option is parsed before a
    // single error decides the exit.
    bool ok = true;
    bool allOk = true;
    const uint port = parser.value(portOption).toUInt(&ok);
    // A port above 65535 would wrap when cast to quint16 below, so it counts as invalid.
    allOk &= ok && port <= 65535;
    const uint adminPort = parser.value(adminPortOption).toUInt(&ok);
    allOk &= ok && adminPort <= 65535;
    options.port = quint16(port);
    options.adminPort = quint16(adminPort);
    options.seed = parser.value(seedOption).toULongLong(&ok);
    allOk &= ok;
    options.clockSpeed = parser.value(speedOption).toDouble(&ok);
    allOk &= ok && options.clockSpeed >= 0 && options.clockSpeed <= 100000;
    if (parser.isSet(clockStartOption)) {
        // Offsets in the given text are applied, and the instant is kept in UTC.
        options.clockStart = QDateTime::fromString(parser.value(clockStartOption), Qt::ISODateWithMs).toUTC();
        allOk &= options.clockStart.isValid();
    }
    if (!allOk) {
        std::fprintf(stderr, "vantra-devstack: invalid option value\n");
        // Exit code 2 marks bad options; pipe and start failures return 1.
        return 2;
    }

    // SIGINT/SIGTERM end the event loop; the rest of the shutdown runs as usual.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        // Reads until the non-blocking pipe is empty, so several signals that arrive together lead
        // to one quit.
        while (::read(g_signalPipe[0], &byte, 1) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The stack is created only after the handlers are installed, so a signal during start is seen
    // once the loop runs.
    devstack::DevStack stack(options);
    QObject::connect(&stack, &devstack::DevStack::outboxMessage, &app,
        [](const QString &to, const QString &kind, const QString &text) {
            printLine(QStringLiteral("[outbox] %1 to %2: %3").arg(kind, to, text));
        });
    QString error;
    // Exits before any credential or ready line is printed, so a reader that waits for the ready
    // line sees only the error.
    if (!stack.start(&error)) {
        std::fprintf(stderr, "vantra-devstack: %s\n", qPrintable(error));
        return 1;
    }
    printLine(QStringLiteral("vantra-devstack: profile %1, seed %2, state %3")
                  .arg(options.profile, QString::number(options.seed), options.stateDir));
    for (const QString &line : stack.credentialLines())
        printLine(line);
    // Printed last, after the credentials, and flushed, so a reader that stops at this line has
    // everything before it.
    printLine(stack.readyLine());

    const int rc = app.exec();
    // Runs after the event loop has ended, while the stack is still in scope; its destructor runs
    // at return.
    printLine(QStringLiteral("vantra-devstack: stopped"));
    return rc;
}
