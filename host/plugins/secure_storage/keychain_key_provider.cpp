#include "keychain_key_provider.h"

#include "store_file_format.h"

#include <QTimer>
#include <memory>
#include <openssl/rand.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace vantra::platform {

namespace {

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Starts the job from the event loop, after the awaiter is connected, so
// a job that finishes at once cannot be missed.
QCoro::Task<void> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

QCoro::Task<JobOutcome> readEntry(QString service, QString keyName)
{
    std::unique_ptr<QKeychain::ReadPasswordJob, LaterDeleter> job(new QKeychain::ReadPasswordJob(service));
    job->setKey(keyName);
    co_await run(job.get());
    co_return JobOutcome { job->error(), job->errorString(), job->binaryData() };
}

QCoro::Task<JobOutcome> writeEntry(QString service, QString keyName, QByteArray data)
{
    std::unique_ptr<QKeychain::WritePasswordJob, LaterDeleter> job(new QKeychain::WritePasswordJob(service));
    job->setKey(keyName);
    job->setBinaryData(data);
    storefile::wipe(data);
    co_await run(job.get());
    co_return JobOutcome { job->error(), job->errorString(), {} };
}

QString describe(const JobOutcome &outcome)
{
    return QStringLiteral("keychain error %1: %2").arg(int(outcome.error)).arg(outcome.errorString);
}

} // namespace

KeychainKeyProvider::KeychainKeyProvider(QString service, QString keyName)
    : m_service(std::move(service))
    , m_keyName(std::move(keyName))
{
}

QCoro::Task<KeyResult> KeychainKeyProvider::loadOrCreateKey()
{
    // Nothing of `this` is used after the first wait: the provider may be
    // gone by the time the keychain answers.
    const QString service = m_service;
    const QString keyName = m_keyName;

    JobOutcome found = co_await readEntry(service, keyName);
    if (found.error == QKeychain::NoError) {
        if (found.data.size() == KeyResult::keySize)
            co_return KeyResult { found.data, {} };
        storefile::wipe(found.data);
        // Not ours to overwrite: the file stays as it is until this is sorted out.
        co_return KeyResult { {},
            QStringLiteral("the keychain entry does not hold a key of the expected size") };
    }
    if (found.error != QKeychain::EntryNotFound)
        co_return KeyResult { {}, describe(found) };

    QByteArray key(KeyResult::keySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1) {
        storefile::wipe(key);
        co_return KeyResult { {}, QStringLiteral("no random source for a new key") };
    }
    const JobOutcome saved = co_await writeEntry(service, keyName, key);
    if (saved.error != QKeychain::NoError) {
        // A key that is not kept would lock the file away after a restart.
        storefile::wipe(key);
        co_return KeyResult { {}, describe(saved) };
    }
    co_return KeyResult { key, {} };
}

} // namespace vantra::platform
