// Runs against a real Secret Service (see run_with_keyring.sh).

#include "encrypted_file_store.h"
#include "keychain_key_provider.h"
#include "run_to_end.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

using namespace vantra::platform;
using vantra::testing::runToEnd;
using Entries = QMap<QString, QString>;

namespace {

// Taken from the store's own constants, so the test reads and deletes the same entry the store
// uses.
const QString service = QLatin1String(EncryptedFileStore::keychainService);
const QString keyName = QLatin1String(EncryptedFileStore::keychainKeyName);

// Each store gets its own KeychainKeyProvider, so a second store must read the key from the
// keychain rather than from an earlier provider.
std::unique_ptr<EncryptedFileStore> openStore(const QString &folder)
{
    return std::make_unique<EncryptedFileStore>(
        std::make_unique<KeychainKeyProvider>(service, keyName), folder);
}

struct Entry {
    // Defaults to OtherError so an unfilled result never reads as NoError.
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Jobs live on the caller's stack, so auto-deletion is off; start is deferred to the event loop so
// finished cannot fire before the co_await has connected to it.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

QCoro::Task<Entry> readKeychainEntry()
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(keyName);
    co_await runJob(&job);
    co_return Entry { job.error(), job.binaryData() };
}

QCoro::Task<QKeychain::Error> deleteKeychainEntry()
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(keyName);
    co_await runJob(&job);
    co_return job.error();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which the isEmpty check catches.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSecureStorageKeychain : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
            "no D-Bus session: run through run_with_keyring.sh");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Any warning fails the test unless it is ignored beforehand, as lost_key does.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    // The first store creates the key in the keychain; a second one, with a
    // provider of its own, reads the values back through it.
    void key_created_and_reused()
    {
        // The entry must be absent at the start; a key left by an earlier run fails here.
        QCOMPARE(runToEnd(readKeychainEntry()).error, QKeychain::EntryNotFound);
        const Entries values { { QStringLiteral("Password"), QStringLiteral("Keychain-Secret-42") },
            { QStringLiteral("LoginName"), QStringLiteral("erika") } };
        {
            // The scope closes the store before the keychain and the file are checked.
            auto store = openStore(m_dir->path());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                runToEnd(store->write(it.key(), it.value()));
            QVERIFY(store->isPersistent());
        }
        const Entry entry = runToEnd(readKeychainEntry());
        QCOMPARE(entry.error, QKeychain::NoError);
        QCOMPARE(entry.data.size(), KeyResult::keySize);

        const QByteArray onDisk
            = fileBytes(QDir(m_dir->path()).filePath(QLatin1String(EncryptedFileStore::defaultFileName)));
        QVERIFY(!onDisk.isEmpty());
        // Neither the plaintext value nor the raw key bytes may appear in the file.
        QVERIFY(!onDisk.contains("Keychain-Secret-42"));
        QVERIFY(!onDisk.contains(entry.data));

        auto second = openStore(m_dir->path());
        QCOMPARE(runToEnd(second->readAll()), values);
        QVERIFY(second->isPersistent());
        QCOMPARE(runToEnd(readKeychainEntry()).data, entry.data); // not replaced
    }

    // A keychain that lost the key (reset, new profile) gets a new one; the
    // old file is set aside, not destroyed.
    void lost_key()
    {
        {
            auto store = openStore(m_dir->path());
            runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("dark")));
        }
        // Kept so the replacement key can be shown to differ.
        const QByteArray oldKey = runToEnd(readKeychainEntry()).data;
        QCOMPARE(runToEnd(deleteKeychainEntry()), QKeychain::NoError);

        // Needed because init turns every unexpected warning into a failure.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Secure store: .* cannot be opened .*moved it to")));
        auto store = openStore(m_dir->path());
        QCOMPARE(runToEnd(store->readAll()), Entries());
        runToEnd(store->write(QStringLiteral("UiTheme"), QStringLiteral("light")));

        const QByteArray newKey = runToEnd(readKeychainEntry()).data;
        QCOMPARE(newKey.size(), KeyResult::keySize);
        QVERIFY(newKey != oldKey);
        // Exactly one set-aside file matching *.broken-* remains next to the new store.
        QCOMPARE(QDir(m_dir->path()).entryList({ QStringLiteral("*.broken-*") }, QDir::Files).size(), 1);
    }

    // The product's store: the application data folder and the keychain.
    void default_store()
    {
        // Set before writableLocation, because AppDataLocation includes these names.
        QCoreApplication::setOrganizationName(QStringLiteral("Corvexa"));
        QCoreApplication::setApplicationName(QStringLiteral("Vantra"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME"))); // the script's fresh HOME
        {
            auto store = EncryptedFileStore::createDefault();
            QCOMPARE(
                store->filePath(), QDir(folder).filePath(QLatin1String(EncryptedFileStore::defaultFileName)));
            runToEnd(store->write(QStringLiteral("Locale"), QStringLiteral("de_DE")));
        }
        // The file exists after the first store closed, and a second default store reads the value
        // back from it.
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QLatin1String(EncryptedFileStore::defaultFileName))));
        auto again = EncryptedFileStore::createDefault();
        QCOMPARE(runToEnd(again->read(QStringLiteral("Locale"))), QStringLiteral("de_DE"));
    }
};

QTEST_GUILESS_MAIN(TestSecureStorageKeychain)
#include "tst_secure_storage_keychain.moc"
