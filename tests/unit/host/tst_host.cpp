// The desktop host's command line and its one-window-per-user rule.
#include "command_line.h"
#include "single_instance.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TestHost : public QObject {
    Q_OBJECT

private slots:
    void command_line_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output"); // start of stdout
        QTest::addColumn<QString>("error"); // start of stderr
        const QString version = QStringLiteral("Vantra 1.1.0 (Build 880)\n");
        QTest::newRow("nothing") << QStringList() << false << 0 << QString() << QString();
        QTest::newRow("words for the app")
            << QStringList { QStringLiteral("open") } << false << 0 << QString() << QString();
        QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << true << 0 << version
                                   << QString();
        QTest::newRow("-v") << QStringList { QStringLiteral("-v") } << true << 0 << version << QString();
        QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << true << 0
                                << QStringLiteral("Usage: vantra [OPTION]...") << QString();
        QTest::newRow("unknown option") << QStringList { QStringLiteral("--verbose") } << true << 2
                                        << QString() << QStringLiteral("vantra: unknown option '--verbose'");
        QTest::newRow("after --") << QStringList { QStringLiteral("--"), QStringLiteral("--verbose") }
                                  << false << 0 << QString() << QString();
    }
    void command_line()
    {
        QFETCH(QStringList, words);
        QFETCH(bool, exits);
        QFETCH(int, code);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const HostCommandLine line = HostCommandLine::parse(QStringList { QStringLiteral("vantra") } + words);
        QCOMPARE(line.exit, exits);
        QCOMPARE(line.exitCode, code);
        QVERIFY2(line.output.startsWith(output) && output.isEmpty() == line.output.isEmpty(),
            qPrintable(line.output));
        QVERIFY2(
            line.error.startsWith(error) && error.isEmpty() == line.error.isEmpty(), qPrintable(line.error));
    }

    // The first start listens; a second one hands over (the first is asked to show itself) and
    // would end; once the first is gone, a start is the first again.
    void second_start_hands_over()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantra.socket"));
        auto first = std::make_unique<SingleInstance>(name);
        QVERIFY(!first->handOver());
        QVERIFY(first->listen());
        QSignalSpy shown(first.get(), &SingleInstance::showRequested);

        // The second start blocks in handOver(); the first answers from its own event loop.
        bool handedOver = false;
        QThread *second = QThread::create([&] { handedOver = SingleInstance(name).handOver(); });
        second->start();
        QTRY_VERIFY(second->isFinished());
        delete second;
        QVERIFY(handedOver);
        QCOMPARE(shown.size(), 1);

        first.reset();
        SingleInstance next(name);
        QVERIFY(!next.handOver());
        QVERIFY(next.listen());
    }

    // A socket file left by a crashed instance does not keep the next start from listening.
    void left_over_socket()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantra.socket"));
        // Bound and closed without removing the file, as a crash leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(name));

        SingleInstance next(name);
        QVERIFY(!next.handOver());
        QVERIFY(next.listen());
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
