#pragma once

#include "key_provider.h"
#include "vantra_secure_storage_export.h"

#include <QString>

namespace vantra::platform {

// Keeps the store's key as a binary entry in the OS keychain (Secret Service,
// Windows credentials, macOS keychain) and creates it on first use.
class VANTRA_SECURE_STORAGE_EXPORT KeychainKeyProvider : public KeyProvider {
public:
    KeychainKeyProvider(QString service, QString keyName);

    QCoro::Task<KeyResult> loadOrCreateKey() override;

private:
    QString m_service;
    QString m_keyName;
};

} // namespace vantra::platform
