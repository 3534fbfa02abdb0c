#pragma once

#include "vantra_secure_storage_export.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantra::platform {

// The 256-bit key of the encrypted store, or why there is none.
struct KeyResult {
    static constexpr qsizetype keySize = 32;

    QByteArray key;
    QString error;

    bool isValid() const { return key.size() == keySize; }
};

// Where the store's key comes from. The real one is the OS keychain; tests
// use a fixed key.
class VANTRA_SECURE_STORAGE_EXPORT KeyProvider {
public:
    virtual ~KeyProvider() = default;
    // Returns the key, creating and saving a new one when none exists yet.
    // An invalid result means the key cannot be had right now (no keychain,
    // access refused); the store must then leave its file alone.
    virtual QCoro::Task<KeyResult> loadOrCreateKey() = 0;
};

// A key held in memory, for tests. An empty key stands for an unavailable
// keychain.
class MemoryKeyProvider : public KeyProvider {
public:
    explicit MemoryKeyProvider(QByteArray key)
        : m_key(std::move(key))
    {
    }

    QCoro::Task<KeyResult> loadOrCreateKey() override
    {
        if (m_key.size() != KeyResult::keySize)
            co_return KeyResult { {}, QStringLiteral("no key") };
        co_return KeyResult { m_key, {} };
    }

private:
    QByteArray m_key;
};

} // namespace vantra::platform
