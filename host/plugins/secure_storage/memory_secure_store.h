#pragma once

// In-memory secure store for tests: same contract as the real store, nothing
// is written anywhere.

#include "platform/platform_plugins.h"

#include <QMap>
#include <QString>
#include <optional>

namespace vantra::platform {

class MemorySecureStore : public SecureStore {
public:
    MemorySecureStore() = default;
    explicit MemorySecureStore(QMap<QString, QString> entries)
        : m_entries(std::move(entries))
    {
    }

    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        // A copy on purpose: QCoro 0.8 moves from an lvalue handed to co_return.
        co_return QMap<QString, QString>(m_entries);
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.cend())
            co_return std::nullopt;
        co_return *it;
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        m_entries.insert(key, value);
        ++m_writeCount;
        co_return;
    }

    QCoro::Task<void> remove(QString key) override
    {
        m_entries.remove(key);
        ++m_writeCount;
        co_return;
    }

    // Synchronous access for test assertions.
    const QMap<QString, QString> &entries() const { return m_entries; }
    int writeCount() const { return m_writeCount; }

private:
    QMap<QString, QString> m_entries;
    int m_writeCount = 0;
};

} // namespace vantra::platform
