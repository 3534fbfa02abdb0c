#pragma once

// On-disk form of the secure store:
//   magic "VNSS" | format version (1 byte) | nonce (12) | ciphertext | GCM tag (16)
// Magic and version are authenticated as additional data, so neither can be
// changed without the file failing to open. The plaintext is a compact JSON
// object of text values.

#include "vantra_secure_storage_export.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace vantra::platform::storefile {

inline constexpr char magic[] = "VNSS";
inline constexpr quint8 formatVersion = 1;
inline constexpr qsizetype headerSize = 5;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// Encrypts with a fresh random nonce. Empty on failure (bad key, no randomness).
VANTRA_SECURE_STORAGE_EXPORT QByteArray seal(const QByteArray &key, const QByteArray &plaintext);

// Decrypts and authenticates; nullopt when the key is wrong or the data was
// changed, cut short or is not a store file. `error` names the reason.
VANTRA_SECURE_STORAGE_EXPORT std::optional<QByteArray> open(
    const QByteArray &key, const QByteArray &sealed, QString *error = nullptr);

VANTRA_SECURE_STORAGE_EXPORT QByteArray encodeEntries(const QMap<QString, QString> &entries);
VANTRA_SECURE_STORAGE_EXPORT std::optional<QMap<QString, QString>> decodeEntries(
    const QByteArray &plaintext, QString *error = nullptr);

// Overwrites a buffer that held secrets before it is released.
VANTRA_SECURE_STORAGE_EXPORT void wipe(QByteArray &buffer);

} // namespace vantra::platform::storefile
