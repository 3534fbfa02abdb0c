/*
 * Turns the store's entries into the sealed file bytes and back. encodeEntries makes compact JSON,
 * seal encrypts it with AES-256-GCM under a fresh nonce, with the header as authenticated data;
 * open checks and decrypts, and decodeEntries rebuilds the map. seal reports failure as an empty
 * array; open and decodeEntries return nullopt and fill an optional reason text. Decrypted bytes
 * are wiped on open's failure paths.
 */
#include "store_file_format.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vantra::platform::storefile {

namespace {

// Frees the OpenSSL context on every early return in seal and open, so none of the many failure
// exits leaks it.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Four magic bytes followed by the version byte, five in all to match headerSize; it is both the
// file prefix and the authenticated additional data.
QByteArray header()
{
    QByteArray h(magic, 4);
    h.append(char(formatVersion));
    return h;
}

// Adapts Qt buffers to OpenSSL's unsigned char pointers; this non-const overload calls data(),
// which detaches a shared array first.
auto *ubytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}
auto *ubytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

// Lets callers pass a null error pointer when they do not want the reason.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// Writes header, nonce, ciphertext and tag into one buffer; for a 100-byte plaintext the result is
// 5 + 12 + 100 + 16 = 133 bytes.
QByteArray seal(const QByteArray &key, const QByteArray &plaintext)
{
    // AES-256 reads exactly 32 bytes through the key pointer, so any other length is refused
    // before it reaches OpenSSL.
    if (key.size() != 32)
        return {};
    const QByteArray aad = header();
    QByteArray nonce(nonceSize, Qt::Uninitialized);
    if (RAND_bytes(ubytes(nonce), int(nonceSize)) != 1)
        return {};

    // The cipher is chosen first, then the nonce length is set to 12, and only then are key and
    // nonce given, as GCM set-up requires.
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, ubytes(key), ubytes(nonce)) != 1)
        return {};

    int len = 0;
    // A null output pointer makes this call feed the header as additional data: it is
    // authenticated, not encrypted, and must come before the plaintext.
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, ubytes(aad), int(aad.size())) != 1)
        return {};

    QByteArray out = aad + nonce;
    const qsizetype cipherStart = out.size();
    // GCM ciphertext is as long as the plaintext, so the buffer is sized once and ciphertext and
    // tag are written in place behind the nonce.
    out.resize(cipherStart + plaintext.size() + tagSize);
    auto *cipher = ubytes(out) + cipherStart;
    // An empty map's plaintext skips the update and still yields a valid tag.
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), cipher, &len, ubytes(plaintext), int(plaintext.size())) != 1)
        return {};
    int finalLen = 0;
    // GCM hands out everything during update, so any final output would break the size worked out
    // above.
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + plaintext.size(), &finalLen) != 1 || finalLen != 0)
        return {};
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), cipher + plaintext.size()) != 1)
        return {};
    return out;
}

// Takes the layout apart by fixed offsets, then decrypts and checks the tag.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, QString *error)
{
    if (key.size() != 32) {
        setError(error, QStringLiteral("invalid key"));
        return std::nullopt;
    }
    // 5 + 12 + 16 = 33 bytes is the smallest valid file, a sealed empty plaintext.
    if (sealed.size() < headerSize + nonceSize + tagSize) {
        setError(error, QStringLiteral("file too short"));
        return std::nullopt;
    }
    const QByteArray aad = sealed.first(headerSize);
    if (!aad.startsWith(QByteArrayView(magic, 4))) {
        setError(error, QStringLiteral("not a store file"));
        return std::nullopt;
    }
    if (quint8(aad.at(4)) != formatVersion) {
        setError(error, QStringLiteral("unknown format version %1").arg(quint8(aad.at(4))));
        return std::nullopt;
    }
    const QByteArray nonce = sealed.sliced(headerSize, nonceSize);
    const qsizetype cipherSize = sealed.size() - headerSize - nonceSize - tagSize;
    const QByteArray cipher = sealed.sliced(headerSize + nonceSize, cipherSize);
    // A mutable copy, because the tag is handed to OpenSSL through the non-const ubytes overload.
    QByteArray tag = sealed.last(tagSize);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The additional data fed here must equal what seal fed, so the header as read is
    // authenticated along with the rest.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, ubytes(key), ubytes(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, ubytes(aad), int(aad.size())) != 1) {
        setError(error, QStringLiteral("cipher set-up failed"));
        return std::nullopt;
    }
    QByteArray plain(cipherSize, Qt::Uninitialized);
    if (cipherSize > 0
        && EVP_DecryptUpdate(ctx.get(), ubytes(plain), &len, ubytes(cipher), int(cipherSize)) != 1) {
        wipe(plain);
        setError(error, QStringLiteral("decryption failed"));
        return std::nullopt;
    }
    int finalLen = 0;
    // Authentication happens only at the final step, after update has already produced plaintext;
    // a wrong key or a changed byte shows up here, so the unchecked plaintext is wiped.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), ubytes(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), ubytes(plain) + cipherSize, &finalLen) != 1) {
        wipe(plain);
        setError(error, QStringLiteral("authentication failed (wrong key or changed file)"));
        return std::nullopt;
    }
    return plain;
}

// QMap iterates in key order, so the same entries always give the same JSON.
QByteArray encodeEntries(const QMap<QString, QString> &entries)
{
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QMap<QString, QString>> decodeEntries(const QByteArray &plaintext, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(plaintext, &parseError);
    // Rejects parse errors and any top level that is not an object, such as an array or a bare
    // string.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        setError(error, QStringLiteral("content is not a JSON object"));
        return std::nullopt;
    }
    QMap<QString, QString> entries;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One non-text value rejects the whole content; no partial map is returned.
        if (!it.value().isString()) {
            setError(error, QStringLiteral("content holds a value that is not text"));
            return std::nullopt;
        }
        entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

void wipe(QByteArray &buffer)
{
    if (!buffer.isEmpty() && !buffer.isDetached()) {
        // Shared data belongs to someone else as well; just let go of it.
        buffer.clear();
        return;
    }
    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop; clear then releases
    // the memory.
    if (!buffer.isEmpty())
        OPENSSL_cleanse(buffer.data(), size_t(buffer.size()));
    buffer.clear();
}

} // namespace vantra::platform::storefile
