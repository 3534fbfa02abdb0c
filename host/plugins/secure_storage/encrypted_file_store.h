#pragma once

#include "key_provider.h"
#include "platform/platform_plugins.h"
#include "vantra_secure_storage_export.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace vantra::platform {

// The desktop secure store: all entries in one AES-256-GCM encrypted file
// whose key comes from a KeyProvider (the OS keychain in the product).
//
// The file is read once, on the first operation; from then on the map in
// memory is authoritative, so a read sees every write started before it,
// awaited or not. Changes are applied in call order and written in the
// background, one file replacement at a time; several changes made while a
// replacement is running are written together by the next one. A write's task
// finishes once a file holding that change (or a later state) is in place, or
// the replacement failed; a failure is logged and the value stays in memory.
//
// A file that cannot be decrypted or parsed is renamed aside (never deleted)
// and the store starts empty. Without a key the store keeps its values in
// memory only and leaves the file untouched.
class VANTRA_SECURE_STORAGE_EXPORT EncryptedFileStore : public QObject, public SecureStore {
    Q_OBJECT

public:
    static constexpr auto defaultFileName = "secure-store.dat";

    // `folder` is created on the first write.
    EncryptedFileStore(std::unique_ptr<KeyProvider> keys, const QString &folder,
        const QString &fileName = QLatin1String(defaultFileName), QObject *parent = nullptr);
    // Writes out any change still pending, blocking.
    ~EncryptedFileStore() override;

    // The product's store: the application data folder and the key from the
    // OS keychain (service `keychainService`, entry `keychainKeyName`).
    static constexpr auto keychainService = "Vantra";
    static constexpr auto keychainKeyName = "secure-store-key";
    static std::unique_ptr<EncryptedFileStore> createDefault(QObject *parent = nullptr);

    QString filePath() const { return m_path; }
    // False when the store could not get its key or could not move a broken
    // file aside; values then live in memory for this run only.
    bool isPersistent() const override { return m_persistent; }
    // Starts reading the file and the key without waiting for a first call.
    void preload();
    // Finishes once everything changed so far is on disk.
    QCoro::Task<void> flush();

    QCoro::Task<QMap<QString, QString>> readAll() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    enum class State { Idle, Loading, Ready };

    struct ReadyAwaiter {
        EncryptedFileStore *store;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept { }
    };
    struct WrittenAwaiter {
        EncryptedFileStore *store;
        quint64 generation;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept { }
    };
    struct WriteWaiter {
        quint64 generation;
        std::coroutine_handle<> handle;
    };

    ReadyAwaiter ready() { return { this }; }
    QCoro::Task<void> load();
    void loadFile();
    bool moveAside(const QString &reason);
    QCoro::Task<void> persist();
    QCoro::Task<void> writerLoop();
    void resumeWriteWaiters();

    std::unique_ptr<KeyProvider> m_keys;
    QString m_folder;
    QString m_path;
    QByteArray m_key;
    QMap<QString, QString> m_entries;
    State m_state = State::Idle;
    bool m_persistent = true;
    std::deque<std::coroutine_handle<>> m_loadWaiters;
    std::deque<WriteWaiter> m_writeWaiters;
    quint64 m_generation = 0; // bumped by every change
    quint64 m_writtenGeneration = 0; // last change a finished file replacement covered
    bool m_writerRunning = false;
    QThreadPool m_writerThread;
};

} // namespace vantra::platform
