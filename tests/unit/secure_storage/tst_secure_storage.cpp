#include "encrypted_file_store.h"
#include "memory_secure_store.h"
#include "run_to_end.h"
#include "store_file_format.h"
#include "writer_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>
#include <numeric>
#include <qcoro/qcorosignal.h>
#include <vector>

using namespace vantra::platform;
using vantra::testing::runToEnd;
using Entries = QMap<QString, QString>;

namespace {

const QByteArray keyA
    = QByteArray::fromHex("8f1e0c2b7a6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f");
const QByteArray keyB
    = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");

const QRegularExpression movedAside(
    QStringLiteral("^Secure store: .* cannot be opened \\(.*\\); moved it to .*"));

std::unique_ptr<EncryptedFileStore> openStore(const QString &folder, const QByteArray &key)
{
    return std::make_unique<EncryptedFileStore>(std::make_unique<MemoryKeyProvider>(key), folder);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What is on disk right now, read past the store.
std::optional<Entries> diskEntries(const QString &path, const QByteArray &key)
{
    const std::optional<QByteArray> plain = storefile::open(key, fileBytes(path));
    return plain ? storefile::decodeEntries(*plain) : std::nullopt;
}

QStringList brokenFiles(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.broken-*") }, QDir::Files, QDir::Name);
}

QCoro::Task<void> record(QCoro::Task<void> task, std::vector<int> *finished, int id)
{
    co_await std::move(task);
    finished->push_back(id);
}

// Notes, for each write as it finishes, the "n" that the file on disk holds.
QCoro::Task<void> recordDisk(QCoro::Task<void> task, QString path, std::vector<int> *seen)
{
    co_await std::move(task);
    const std::optional<Entries> entries = diskEntries(path, keyA);
    seen->push_back(entries ? entries->value(QStringLiteral("n"), QStringLiteral("-1")).toInt() : -2);
}

QCoro::Task<void> recordRead(QCoro::Task<std::optional<QString>> task, std::optional<QString> *out)
{
    *out = co_await std::move(task);
}

QCoro::Task<void> recordReadAll(QCoro::Task<Entries> task, Entries *out)
{
    *out = co_await std::move(task);
}

} // namespace

// Holds the key back until the test opens it, like a keychain that is slow to answer.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

class GatedKeyProvider : public KeyProvider {
public:
    GatedKeyProvider(QByteArray key, Gate *gate)
        : m_key(std::move(key))
        , m_gate(gate)
    {
    }
    QCoro::Task<KeyResult> loadOrCreateKey() override
    {
        const QByteArray key = m_key;
        co_await qCoro(m_gate, &Gate::opened);
        co_return KeyResult { key, {} };
    }

private:
    QByteArray m_key;
    Gate *m_gate;
};

class TestSecureStorage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->filePath(QStringLiteral("data")); }
    QString storePath() const
    {
        return QDir(folder()).filePath(QLatin1String(EncryptedFileStore::defaultFileName));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Only the warnings a case expects (ignoreMessage) may appear.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void round_trip()
    {
        const Entries expected {
            { QStringLiteral("UiTheme"), QStringLiteral("dark") },
            { QStringLiteral("Empty"), QString() },
            { QStringLiteral("FavoriteAreas"), QStringLiteral("DE,DE-BY,\"quoted\",\n newline") },
            { QStringLiteral("Umlaute äöü ß"), QStringLiteral("Grüße 🌍 \u0000 nul") },
            { QStringLiteral("Long"), QString(20000, QLatin1Char('x')) },
        };
        {
            auto store = openStore(folder(), keyA);
            QCOMPARE(runToEnd(store->readAll()), Entries());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                runToEnd(store->write(it.key(), it.value()));
            runToEnd(store->write(QStringLiteral("Gone"), QStringLiteral("soon")));
            runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("light")));
            runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("dark")));
            runToEnd(store->remove(QStringLiteral("Gone")));
            runToEnd(store->remove(QStringLiteral("NeverThere")));
            QCOMPARE(runToEnd(store->readAll()), expected);
        }
        QVERIFY(QFileInfo::exists(storePath()));
        QCOMPARE(QFileInfo(storePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFile::Permissions());

        auto second = openStore(folder(), keyA);
        QCOMPARE(runToEnd(second->readAll()), expected);
        QCOMPARE(runToEnd(second->readAll()), expected); // reading leaves the entries in place
        QCOMPARE(runToEnd(second->read(QStringLiteral("Umlaute äöü ß"))),
            expected.value(QStringLiteral("Umlaute äöü ß")));
        QCOMPARE(runToEnd(second->read(QStringLiteral("Empty"))), std::optional<QString>(QString()));
        QCOMPARE(runToEnd(second->read(QStringLiteral("Gone"))), std::nullopt);
        QVERIFY(second->isPersistent());
        QCOMPARE(brokenFiles(folder()), QStringList());
    }

    void wrong_key()
    {
        {
            auto store = openStore(folder(), keyA);
            runToEnd(store->write(QStringLiteral("Password"), QStringLiteral("kept safe")));
        }
        const QByteArray original = fileBytes(storePath());

        QTest::ignoreMessage(QtWarningMsg, movedAside);
        auto store = openStore(folder(), keyB);
        QCOMPARE(runToEnd(store->readAll()), Entries());
        QVERIFY(store->isPersistent());

        // Nothing is lost: the old file sits next to the new one, unchanged.
        const QStringList broken = brokenFiles(folder());
        QCOMPARE(broken.size(), 1);
        QVERIFY(broken.first().startsWith(
            QLatin1String(EncryptedFileStore::defaultFileName) + QLatin1String(".broken-")));
        QVERIFY(!QFileInfo::exists(storePath()));
        QCOMPARE(fileBytes(QDir(folder()).filePath(broken.first())), original);

        // The store carries on with the key it has.
        runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("light")));
        store.reset();
        auto again = openStore(folder(), keyB);
        QCOMPARE(
            runToEnd(again->readAll()), (Entries { { QStringLiteral("UiTheme"), QStringLiteral("light") } }));
        QCOMPARE(brokenFiles(folder()).size(), 1);
    }

    void damaged_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        Entries entries { { QStringLiteral("LoginName"), QStringLiteral("max") } };
        const QByteArray good = storefile::seal(keyA, storefile::encodeEntries(entries));
        const auto flipped = [&](qsizetype at) {
            QByteArray b = good;
            b[at] = char(b.at(at) ^ 0x01);
            return b;
        };
        QTest::newRow("magic changed") << flipped(0);
        QTest::newRow("version changed") << flipped(4);
        QTest::newRow("nonce changed") << flipped(storefile::headerSize + 3);
        QTest::newRow("ciphertext changed") << flipped(storefile::headerSize + storefile::nonceSize + 2);
        QTest::newRow("tag changed") << flipped(good.size() - 1);
        QTest::newRow("last byte cut") << good.chopped(1);
        QTest::newRow("only header") << good.first(storefile::headerSize + storefile::nonceSize);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("clear JSON") << storefile::encodeEntries(entries);
        QTest::newRow("not JSON inside") << storefile::seal(keyA, "UiTheme=dark");
        QTest::newRow("array inside") << storefile::seal(keyA, "[\"a\"]");
        QTest::newRow("number value inside") << storefile::seal(keyA, "{\"a\":1}");
    }

    void damaged_file()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(folder()));
        putFile(storePath(), bytes);

        QTest::ignoreMessage(QtWarningMsg, movedAside);
        auto store = openStore(folder(), keyA);
        QCOMPARE(runToEnd(store->readAll()), Entries());
        const QStringList broken = brokenFiles(folder());
        QCOMPARE(broken.size(), 1);
        QCOMPARE(fileBytes(QDir(folder()).filePath(broken.first())), bytes);

        runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("dark")));
        QCOMPARE(diskEntries(storePath(), keyA),
            (Entries { { QStringLiteral("UiTheme"), QStringLiteral("dark") } }));
    }

    // A writer killed at random points leaves the old or the new file, whole.
    void interrupted_write()
    {
        QString writer = qEnvironmentVariable("VANTRA_STORE_WRITER");
        if (writer.isEmpty())
            writer = QCoreApplication::applicationDirPath() + QStringLiteral("/secure_storage_writer");
        QVERIFY2(QFileInfo(writer).isExecutable(), qPrintable(writer));

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);
        qint64 previous = 0;
        for (int round = 0; round < 8; ++round) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(writer, { folder(), QString::fromLatin1(keyA.toHex()) });
            QVERIFY(process.waitForStarted());
            QByteArray output;
            while (!output.contains("written")) {
                QVERIFY2(process.waitForReadyRead(20000), "writer did not write");
                output += process.readAllStandardOutput();
            }
            QThread::usleep(random.bounded(30000));
            process.kill();
            QVERIFY(process.waitForFinished());
            output += process.readAllStandardOutput();

            qint64 started = -1;
            qint64 lastWritten = -1;
            for (const QByteArray &line : output.split('\n')) {
                if (line.startsWith("ready "))
                    started = line.mid(6).toLongLong();
                else if (line.startsWith("written "))
                    lastWritten = line.mid(8).toLongLong();
            }
            QCOMPARE(started, previous);
            QVERIFY(lastWritten > started);

            auto store = openStore(folder(), keyA); // a moved-aside file would warn and fail
            const Entries entries = runToEnd(store->readAll());
            const QString state = entries.value(QStringLiteral("state"));
            const qint64 n = state.section(QLatin1Char(':'), 0, 0).toLongLong();
            QCOMPARE(state, writerStateFor(n));
            QVERIFY2(n == lastWritten || n == lastWritten + 1,
                qPrintable(QStringLiteral("on disk %1, last finished %2").arg(n).arg(lastWritten)));
            QCOMPARE(entries.size(), 51);
            QCOMPARE(entries.value(QStringLiteral("fixed.49")), QStringLiteral("value 49"));
            QCOMPARE(brokenFiles(folder()), QStringList());
            previous = n;
        }
    }

    void no_clear_text()
    {
        const QStringList secrets {
            QStringLiteral("S3cr3t-Pässwört-🔑"),
            QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJtYXgifQ.c2lnbmF0dXJl"),
            QStringLiteral("max.mustermann@example.org"),
        };
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
        {
            auto store = openStore(folder(), keyA);
            for (int i = 0; i < secrets.size(); ++i)
                runToEnd(store->write(QStringLiteral("key%1").arg(i), secrets.at(i)));
        }
        {
            // A failed open must not print what it could not read either.
            auto other = openStore(folder(), keyB);
            runToEnd(other->write(QStringLiteral("again"), secrets.first()));
        }
        qInstallMessageHandler(previous);
        QCOMPARE(messages.size(), 1); // the moved-aside warning

        QDirIterator files(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QByteArray bytes = fileBytes(files.next());
            ++count;
            for (const QString &secret : secrets) {
                const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
                QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(files.filePath()));
                QVERIFY(!bytes.contains(utf16));
                QVERIFY(!bytes.contains(secret.toUtf8().toBase64()));
                QVERIFY(!bytes.contains(secret.toUtf8().toHex()));
            }
        }
        QCOMPARE(count, 2); // the store and the moved-aside file
        for (const QString &message : std::as_const(messages))
            for (const QString &secret : secrets)
                QVERIFY2(!message.contains(secret), qPrintable(message));
    }

    // Calls started without waiting are applied in call order; reads see them
    // at once; each write finishes only when the file holds it.
    void ordered_writes()
    {
        auto store = openStore(folder(), keyA);
        runToEnd(store->readAll());

        std::vector<int> finished;
        std::vector<int> onDisk;
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < 50; ++i)
            tasks.push_back(record(
                recordDisk(store->write(QStringLiteral("n"), QString::number(i)), storePath(), &onDisk),
                &finished, i));
        tasks.push_back(record(store->write(QStringLiteral("other"), QStringLiteral("x")), &finished, 50));
        tasks.push_back(record(store->remove(QStringLiteral("other")), &finished, 51));
        tasks.push_back(record(store->write(QStringLiteral("last"), QStringLiteral("y")), &finished, 52));

        QCOMPARE(runToEnd(store->read(QStringLiteral("n"))), QStringLiteral("49"));
        QCOMPARE(runToEnd(store->read(QStringLiteral("other"))), std::nullopt);
        QCOMPARE(runToEnd(store->read(QStringLiteral("last"))), QStringLiteral("y"));
        for (auto &task : tasks)
            runToEnd(std::move(task));

        std::vector<int> inOrder(53);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        QCOMPARE(finished, inOrder);
        QCOMPARE(onDisk.size(), size_t(50));
        for (size_t i = 0; i < onDisk.size(); ++i)
            QVERIFY2(onDisk[i] >= int(i),
                qPrintable(QStringLiteral("write %1 finished with %2 on disk").arg(i).arg(onDisk[i])));

        const Entries expected { { QStringLiteral("n"), QStringLiteral("49") },
            { QStringLiteral("last"), QStringLiteral("y") } };
        QCOMPARE(diskEntries(storePath(), keyA), expected);
        store.reset();
        QCOMPARE(runToEnd(openStore(folder(), keyA)->readAll()), expected);
    }

    // Calls made while the key is still awaited queue up in call order.
    void writes_before_load()
    {
        {
            auto store = openStore(folder(), keyA);
            runToEnd(store->write(QStringLiteral("k"), QStringLiteral("0")));
            runToEnd(store->write(QStringLiteral("keep"), QStringLiteral("yes")));
        }
        Gate gate;
        EncryptedFileStore store(std::make_unique<GatedKeyProvider>(keyA, &gate), folder());

        std::vector<int> finished;
        std::optional<QString> firstRead, secondRead;
        Entries all;
        std::vector<QCoro::Task<void>> tasks;
        tasks.push_back(record(store.write(QStringLiteral("k"), QStringLiteral("1")), &finished, 1));
        tasks.push_back(recordRead(store.read(QStringLiteral("k")), &firstRead));
        tasks.push_back(record(store.write(QStringLiteral("k"), QStringLiteral("2")), &finished, 2));
        tasks.push_back(record(store.remove(QStringLiteral("k")), &finished, 3));
        tasks.push_back(recordRead(store.read(QStringLiteral("k")), &secondRead));
        tasks.push_back(record(store.write(QStringLiteral("k"), QStringLiteral("3")), &finished, 4));
        tasks.push_back(recordReadAll(store.readAll(), &all));
        QCoreApplication::processEvents();
        QVERIFY(finished.empty());
        QVERIFY(!firstRead);

        emit gate.opened();
        for (auto &task : tasks)
            runToEnd(std::move(task));
        QCOMPARE(firstRead, QStringLiteral("1"));
        QCOMPARE(secondRead, std::nullopt);
        const Entries expected { { QStringLiteral("k"), QStringLiteral("3") },
            { QStringLiteral("keep"), QStringLiteral("yes") } };
        QCOMPARE(all, expected);
        QCOMPARE(finished, (std::vector<int> { 1, 2, 3, 4 }));
        QCOMPARE(diskEntries(storePath(), keyA), expected);
    }

    // Without a key the values live for this run only and the file is left alone.
    void key_unavailable()
    {
        {
            auto store = openStore(folder(), keyA);
            runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("dark")));
        }
        const QByteArray before = fileBytes(storePath());

        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("^Secure store: no key available \\(no key\\); values are kept in memory")));
        auto store = openStore(folder(), QByteArray());
        QCOMPARE(runToEnd(store->readAll()), Entries());
        QVERIFY(!store->isPersistent());
        runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("light")));
        QCOMPARE(runToEnd(store->read(QStringLiteral("UiTheme"))), QStringLiteral("light"));
        runToEnd(store->flush());
        store.reset();

        QCOMPARE(fileBytes(storePath()), before);
        QCOMPARE(brokenFiles(folder()), QStringList());
        QCOMPARE(runToEnd(openStore(folder(), keyA)->readAll()),
            (Entries { { QStringLiteral("UiTheme"), QStringLiteral("dark") } }));
    }

    // Writes started but not awaited when the program closes still land.
    void close_flushes()
    {
        auto store = openStore(folder(), keyA);
        runToEnd(store->readAll());
        std::vector<QCoro::Task<void>> pending;
        for (int i = 0; i < 10; ++i)
            pending.push_back(store->write(QStringLiteral("k%1").arg(i), QString::number(i)));
        store.reset();
        // The writes that were waiting end too, once the store is gone.
        QTRY_VERIFY(
            std::all_of(pending.begin(), pending.end(), [](const auto &task) { return task.isReady(); }));

        const Entries entries = runToEnd(openStore(folder(), keyA)->readAll());
        QCOMPARE(entries.size(), 10);
        QCOMPARE(entries.value(QStringLiteral("k9")), QStringLiteral("9"));
    }

    // A write that cannot reach the disk is logged; the value stays in memory.
    void write_failure()
    {
        putFile(m_dir->filePath(QStringLiteral("occupied")), "a file where the folder should be");
        auto store = openStore(m_dir->filePath(QStringLiteral("occupied")), keyA);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Secure store: could not write .*")));
        runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("dark")));
        QCOMPARE(runToEnd(store->read(QStringLiteral("UiTheme"))), QStringLiteral("dark"));
        runToEnd(store->flush());
    }

    void memory_store()
    {
        MemorySecureStore store({ { QStringLiteral("a"), QStringLiteral("1") } });
        runToEnd(store.write(QStringLiteral("b"), QStringLiteral("2")));
        runToEnd(store.remove(QStringLiteral("a")));
        QCOMPARE(runToEnd(store.read(QStringLiteral("a"))), std::nullopt);
        QCOMPARE(runToEnd(store.read(QStringLiteral("b"))), QStringLiteral("2"));
        QCOMPARE(runToEnd(store.readAll()), (Entries { { QStringLiteral("b"), QStringLiteral("2") } }));
        QCOMPARE(runToEnd(store.readAll()), (Entries { { QStringLiteral("b"), QStringLiteral("2") } }));
        QCOMPARE(store.writeCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"
