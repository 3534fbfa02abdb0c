// Finds known secrets in a folder of files: in clear, cut short (a token's signature part alone) and in
// the encodings a program is likely to write them in (base64, percent-encoding, UTF-16). Reports name
// the file, the kind of secret and a short hash of it, never the secret itself.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace vantra::testing {

class SecretsScanner {
public:
    struct Finding {
        QString file; // relative to the scanned folder
        QString kind; // password, code, id_token, ...
        QString form; // how it was written: clear, base64, percent-encoded, signature part, ...
        QString hash; // first 8 hex digits of the secret's SHA-256

        QString toString() const;
        bool operator==(const Finding &other) const = default;
    };
    struct Summary {
        int files = 0;
        qint64 bytes = 0;
        QStringList logFiles; // *.log below the folder, relative
    };

    // Kinds: password, code, totp_secret, and tokens (id_token, access_token, refresh_token, session).
    void addSecret(const QString &kind, const QByteArray &value);
    // The dev stack's ledger: "<kind>\t<base64 of the value>" lines. False if it cannot be read.
    bool addLedger(const QString &path);
    // Password-shaped string literals ("Word#Word1") in the C++ sources below folder: passwords the tests
    // type that the pool never sees in clear (a refused sign-in runs SRP).
    int addPasswordLiterals(const QString &folder);

    int secretCount() const { return m_secrets.size(); }
    int secretCount(const QString &kind) const;

    // Every file below folder (and every file name), binary-safe.
    QList<Finding> scan(const QString &folder, Summary *summary = nullptr) const;
    // One buffer; name is used in the findings.
    QList<Finding> scanBytes(const QString &name, const QByteArray &data) const;

    static QString shortHash(const QByteArray &value);

private:
    struct Secret {
        QString kind;
        QByteArray value;
    };
    struct Pattern {
        QByteArray bytes;
        int secret = 0;
        QString form;
        bool digitBounded = false; // codes: a match inside a longer run of digits does not count
    };

    void addPattern(int secret, const QByteArray &bytes, const QString &form, bool digitBounded = false);
    void addEncodedForms(int secret, const QByteArray &bytes, const QString &what, qsizetype minimum);

    QList<Secret> m_secrets;
    QHash<QPair<QString, QByteArray>, int> m_known;
    std::vector<Pattern> m_patterns;
    QSet<QByteArray> m_currentForms; // patterns of the secret being added
    QHash<quint32, QList<int>> m_index; // first four bytes of a pattern
    std::vector<bool> m_prefix2 = std::vector<bool>(65536); // first two bytes, a quick filter
};

} // namespace vantra::testing
