/*
 * Keeps string pairs in an in-memory map and mirrors it into one encrypted file. read, readAll,
 * write, remove and flush first await ready(), which starts the one-time load (the key from the
 * provider, then the file) and queues callers in call order until it ends. write and remove change
 * the map and await persist(), which raises a generation counter. One writer coroutine seals and
 * writes the current map on a one-thread pool and repeats while newer generations exist, so
 * changes made during a write share the next one. Without a key, or when the file can be neither
 * read nor moved aside, values stay in memory for the run.
 */
#include "encrypted_file_store.h"

#include "keychain_key_provider.h"
#include "store_file_format.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace vantra::platform {

namespace {

struct WriteOutcome {
    bool ok = false;
    QString error;
};

// Runs on the writer thread: everything it needs is passed by value.
WriteOutcome writeFile(const QString &folder, const QString &path, QByteArray key, QByteArray plaintext)
{
    // Seals first and wipes this thread's copies of key and plaintext at once; an empty sealed
    // buffer means encryption failed.
    QByteArray sealed = storefile::seal(key, plaintext);
    storefile::wipe(plaintext);
    storefile::wipe(key);
    if (sealed.isEmpty())
        return { false, QStringLiteral("encryption failed") };
    if (!QDir().mkpath(folder))
        return { false, QStringLiteral("cannot create the folder") };
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return { false, file.errorString() };
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(sealed) != sealed.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return { false, error };
    }
    if (!file.commit())
        return { false, file.errorString() };
    return { true, {} };
}

} // namespace

EncryptedFileStore::EncryptedFileStore(
    std::unique_ptr<KeyProvider> keys, const QString &folder, const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_keys(std::move(keys))
    , m_folder(folder)
    , m_path(QDir(folder).filePath(fileName))
{
    // One thread for writes, so writes never run side by side and land in the order they were
    // started.
    m_writerThread.setMaxThreadCount(1);
}

EncryptedFileStore::~EncryptedFileStore()
{
    // Waits for any write still on the pool before the synchronous write below, so the two never
    // touch the file together.
    m_writerThread.waitForDone();
    // Changes whose write had not finished yet: the program is closing, so
    // write them here rather than lose them.
    if (m_state == State::Ready && m_persistent && m_writtenGeneration < m_generation) {
        // Written on this thread from the map as it is now, covering every generation not yet
        // written.
        const WriteOutcome outcome = writeFile(m_folder, m_path, m_key, storefile::encodeEntries(m_entries));
        if (!outcome.ok)
            qWarning("Secure store: could not write %s: %s", qUtf8Printable(m_path),
                qUtf8Printable(outcome.error));
    }
    // The writes still waiting have landed (or failed as logged); let them finish once this
    // object is gone instead of leaving them suspended for good. What runs on after them
    // does not touch the store.
    if (QCoreApplication *app = QCoreApplication::instance(); app && !m_writeWaiters.empty()) {
        QMetaObject::invokeMethod(
            app,
            [waiters = std::move(m_writeWaiters)] {
                for (const WriteWaiter &waiter : waiters)
                    waiter.handle.resume();
            },
            Qt::QueuedConnection);
    }
    storefile::wipe(m_key);
}

std::unique_ptr<EncryptedFileStore> EncryptedFileStore::createDefault(QObject *parent)
{
    return std::make_unique<EncryptedFileStore>(
        std::make_unique<KeychainKeyProvider>(QLatin1String(keychainService), QLatin1String(keychainKeyName)),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QLatin1String(defaultFileName),
        parent);
}

// Starts the load only from Idle; later calls, including those from ready(), do nothing.
void EncryptedFileStore::preload()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Loading;
    auto loading = load(); // runs on by itself; waiters are resumed when it ends
}

bool EncryptedFileStore::ReadyAwaiter::await_ready() const
{
    store->preload();
    // Ready only once loading has finished and no earlier caller is still queued, so a call made
    // while queued callers resume goes behind them and order is kept.
    return store->m_state == State::Ready && store->m_loadWaiters.empty();
}

void EncryptedFileStore::ReadyAwaiter::await_suspend(std::coroutine_handle<> h)
{
    store->m_loadWaiters.push_back(h);
}

bool EncryptedFileStore::WrittenAwaiter::await_ready() const noexcept
{
    return store->m_writtenGeneration >= generation;
}

void EncryptedFileStore::WrittenAwaiter::await_suspend(std::coroutine_handle<> h)
{
    store->m_writeWaiters.push_back({ generation, h });
}

QCoro::Task<void> EncryptedFileStore::load()
{
    QPointer<EncryptedFileStore> guard(this);
    KeyResult result = co_await m_keys->loadOrCreateKey();
    if (!guard)
        co_return;
    if (result.isValid()) {
        m_key = result.key;
        loadFile();
    } else {
        // Without a key the store still becomes Ready with persistence off, so callers get
        // in-memory values and persist() writes nothing.
        m_persistent = false;
        qWarning("Secure store: no key available (%s); values are kept in memory for this run and %s is "
                 "left untouched",
            qUtf8Printable(result.error), qUtf8Printable(m_path));
    }
    storefile::wipe(result.key);
    m_state = State::Ready;

    // In call order; a call made while these run queues up behind them.
    while (guard && !m_loadWaiters.empty()) {
        const auto waiter = m_loadWaiters.front();
        m_loadWaiters.pop_front();
        waiter.resume();
    }
}

void EncryptedFileStore::loadFile()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_persistent = false;
        qWarning("Secure store: cannot read %s (%s); values are kept in memory for this run",
            qUtf8Printable(m_path), qUtf8Printable(file.errorString()));
        return;
    }
    const QByteArray sealed = file.readAll();
    file.close();

    QString error;
    std::optional<QByteArray> plaintext = storefile::open(m_key, sealed, &error);
    if (plaintext) {
        std::optional<QMap<QString, QString>> entries = storefile::decodeEntries(*plaintext, &error);
        storefile::wipe(*plaintext);
        if (entries) {
            m_entries = std::move(*entries);
            return;
        }
    }
    moveAside(error);
}

bool EncryptedFileStore::moveAside(const QString &reason)
{
    const QString stem = m_path + QStringLiteral(".broken-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    // If the stamped name is taken, -1, -2 and so on are appended until a free name is found.
    for (int i = 1; QFileInfo::exists(target); ++i)
        target = stem + QLatin1Char('-') + QString::number(i);
    if (QFile::rename(m_path, target)) {
        qWarning("Secure store: %s cannot be opened (%s); moved it to %s and starting with defaults",
            qUtf8Printable(m_path), qUtf8Printable(reason), qUtf8Printable(target));
        return true;
    }
    // When the unreadable file cannot be moved, persistence is switched off so the file is not
    // overwritten.
    m_persistent = false;
    qWarning("Secure store: %s cannot be opened (%s) nor moved aside; values are kept in memory for this run",
        qUtf8Printable(m_path), qUtf8Printable(reason));
    return false;
}

QCoro::Task<void> EncryptedFileStore::persist()
{
    if (!m_persistent)
        co_return;
    // Each change gets a higher generation; the caller resumes once a write that began at or after
    // this generation has finished.
    const quint64 generation = ++m_generation;
    // Only one writer loop runs at a time; a loop already running picks up the new generation on
    // its next round.
    if (!m_writerRunning) {
        auto writing = writerLoop(); // runs on by itself
    }
    co_await WrittenAwaiter { this, generation };
}

QCoro::Task<void> EncryptedFileStore::writerLoop()
{
    QPointer<EncryptedFileStore> guard(this);
    m_writerRunning = true;
    while (m_writtenGeneration < m_generation) {
        const quint64 generation = m_generation;
        // The map is encoded here on the store's thread, and the copies go to the pool by value
        // while this coroutine waits.
        const WriteOutcome outcome = co_await QtConcurrent::run(
            &m_writerThread, writeFile, m_folder, m_path, m_key, storefile::encodeEntries(m_entries));
        if (!guard)
            co_return;
        if (!outcome.ok)
            qWarning("Secure store: could not write %s: %s", qUtf8Printable(m_path),
                qUtf8Printable(outcome.error));
        // Marks the generation taken at the start of the round, not m_generation, so changes made
        // during the write keep the loop going for another round. A failed write is logged and
        // still counts, so its waiters are resumed.
        m_writtenGeneration = generation;
        resumeWriteWaiters();
        if (!guard)
            co_return;
    }
    m_writerRunning = false;
}

void EncryptedFileStore::resumeWriteWaiters()
{
    std::vector<std::coroutine_handle<>> due;
    // Collects the due waiters first, since a resumed one may call persist() and add to
    // m_writeWaiters while it is being walked.
    for (auto it = m_writeWaiters.begin(); it != m_writeWaiters.end();) {
        if (it->generation <= m_writtenGeneration) {
            due.push_back(it->handle);
            it = m_writeWaiters.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<EncryptedFileStore> guard(this);
    for (const auto waiter : due) {
        if (!guard)
            return;
        waiter.resume();
    }
}

QCoro::Task<void> EncryptedFileStore::flush()
{
    co_await ready();
    // Waits for the newest generation; it returns at once when nothing is waiting to be written,
    // which includes a store without persistence, since persist() then raises no generation.
    co_await WrittenAwaiter { this, m_generation };
}

QCoro::Task<QMap<QString, QString>> EncryptedFileStore::readAll()
{
    co_await ready();
    // A copy on purpose: QCoro 0.8 moves from an lvalue handed to co_return.
    co_return QMap<QString, QString>(m_entries);
}

// The key is taken by value so it stays valid across the suspension in ready().
QCoro::Task<std::optional<QString>> EncryptedFileStore::read(QString key)
{
    co_await ready();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

// Changes the map only after loading, so the loaded file cannot replace the new value; then waits
// until a write covering it has finished.
QCoro::Task<void> EncryptedFileStore::write(QString key, QString value)
{
    co_await ready();
    m_entries.insert(key, value);
    co_await persist();
}

QCoro::Task<void> EncryptedFileStore::remove(QString key)
{
    co_await ready();
    m_entries.remove(key);
    co_await persist();
}

} // namespace vantra::platform
