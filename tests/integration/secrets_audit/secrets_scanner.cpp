/*
 * Turns each added secret into a set of byte patterns (clear, trimmed, token parts, base64 and
 * base64url cores, percent-encoding, UTF-16 and, for TOTP secrets, the decoded bytes), then
 * searches buffers and folder trees for them. addSecret and its loaders fill m_patterns and index
 * each pattern by its first four bytes in m_index and its first two bytes in m_prefix2. scanBytes
 * uses both indexes to pick candidates at each offset before doing a full compare, so secrets must
 * be added before scanning. Within one buffer, each pair of secret and form is reported at most
 * once.
 */
#include "secrets_scanner.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cstring>
#include <optional>

namespace vantra::testing {

namespace {

constexpr qsizetype kMinimumClear = 4; // "Ab#1" is a password the tests use
constexpr qsizetype kMinimumEncoded = 8; // shorter encoded cores would match by chance

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isToken(const QString &kind)
{
    return kind.endsWith(QLatin1String("_token")) || kind == QLatin1String("session");
}

// The part of base64(x) that depends on x alone, for x starting at each of the three byte offsets
// of a 3-byte group: that is what shows when the secret is encoded inside a longer text.
QList<QByteArray> base64Cores(const QByteArray &value, QByteArray::Base64Options options)
{
    QList<QByteArray> cores;
    for (int offset = 0; offset < 3; ++offset) {
        const QByteArray padded = QByteArray(offset, '\0') + value;
        const QByteArray encoded = padded.toBase64(options | QByteArray::OmitTrailingEquals);
        // Leading zero bytes fill the first offset+1 characters, which are dropped. Example: with
        // offset 2, the 16 zero bits fill characters 0 and 1, and character 2 still holds 4 zero
        // bits. When the length is not a multiple of 3, the last character holds zero fill that
        // the following text would change, so it is dropped as well.
        const qsizetype head = offset == 0 ? 0 : offset + 1;
        const qsizetype tail = padded.size() % 3 == 0 ? 0 : 1;
        const QByteArray core = encoded.mid(head, encoded.size() - head - tail);
        if (!cores.contains(core))
            cores << core;
    }
    return cores;
}

QByteArray utf16(const QByteArray &utf8, bool bigEndian)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    for (const QChar c : text) {
        // Splits each UTF-16 code unit into two bytes. A character outside the BMP is already a
        // surrogate pair in QString, so it comes out as two units.
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

std::optional<QByteArray> base32Decode(const QByteArray &text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char raw : text) {
        // Lower case is folded to upper, '=' ends the input and any other non-alphabet character
        // rejects the whole text. Bits left over at the end (fewer than 8) are dropped, so 16
        // characters (80 bits) give exactly 10 bytes.
        const char c = raw >= 'a' && raw <= 'z' ? char(raw - 'a' + 'A') : raw;
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        else if (c == '=')
            break;
        if (value < 0)
            return std::nullopt;
        // At most 12 bits are pending after the shift, so the high bits pushed out of the 32-bit
        // buffer are never read.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

} // namespace

QString SecretsScanner::Finding::toString() const
{
    return QStringLiteral("%1: %2 (%3) sha256:%4").arg(file, kind, form, hash);
}

QString SecretsScanner::shortHash(const QByteArray &value)
{
    // The first 8 hex digits are the first 4 bytes of the digest. They identify a secret in
    // reports without printing it.
    return QString::fromLatin1(QCryptographicHash::hash(value, QCryptographicHash::Sha256).toHex().left(8));
}

int SecretsScanner::secretCount(const QString &kind) const
{
    int count = 0;
    for (const Secret &s : m_secrets)
        count += s.kind == kind ? 1 : 0;
    return count;
}

void SecretsScanner::addPattern(int secret, const QByteArray &bytes, const QString &form, bool digitBounded)
{
    // The four-byte minimum keeps the memcpy below and the key read in scanBytes in bounds.
    // m_currentForms is cleared for each secret, so the same bytes can still be added under
    // another secret.
    if (bytes.size() < kMinimumClear || m_currentForms.contains(bytes))
        return;
    m_currentForms.insert(bytes);
    const int index = int(m_patterns.size());
    m_patterns.push_back({ bytes, secret, form, digitBounded });
    quint32 key = 0;
    // The key is in host byte order, which is what scanBytes builds with the same memcpy, so the
    // two always agree.
    std::memcpy(&key, bytes.constData(), sizeof key);
    m_index[key].append(index);
    m_prefix2[quint8(bytes[0]) | (quint8(bytes[1]) << 8)] = true;
}

void SecretsScanner::addEncodedForms(
    int secret, const QByteArray &bytes, const QString &what, qsizetype minimum)
{
    const QString prefix = what.isEmpty() ? QString() : what + QStringLiteral(", ");
    for (const auto &[options, name] : { std::pair { QByteArray::Base64Encoding, "base64" },
             std::pair { QByteArray::Base64UrlEncoding, "base64url" } }) {
        // Encoded cores shorter than the larger of minimum and kMinimumEncoded are skipped.
        for (const QByteArray &core : base64Cores(bytes, options))
            if (core.size() >= std::max(minimum, kMinimumEncoded))
                addPattern(secret, core, prefix + QLatin1String(name));
    }
    const QByteArray percent = QUrl::toPercentEncoding(QString::fromUtf8(bytes));
    // A value that percent-encoding leaves unchanged is already covered by its clear pattern.
    if (percent != bytes)
        addPattern(secret, percent, prefix + QStringLiteral("percent-encoded"));
    // Six input bytes give at least 12 bytes of UTF-16.
    if (bytes.size() >= 6) {
        addPattern(secret, utf16(bytes, false), prefix + QStringLiteral("UTF-16LE"));
        addPattern(secret, utf16(bytes, true), prefix + QStringLiteral("UTF-16BE"));
    }
}

void SecretsScanner::addSecret(const QString &kind, const QByteArray &value)
{
    // A repeated kind and value is ignored. The same value under a different kind becomes a
    // separate secret.
    if (value.size() < kMinimumClear || m_known.contains({ kind, value }))
        return;
    const int secret = int(m_secrets.size());
    m_secrets.append({ kind, value });
    m_currentForms.clear();
    m_known.insert({ kind, value }, secret);

    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // An all-digit code adds only its clear, digit-bounded pattern and no encoded forms. "121212"
    // has two distinct digits and adds nothing, while "123123" has three and is added.
    if (kind == QLatin1String("code") && digits.match(QString::fromLatin1(value)).hasMatch()) {
        // A code such as 000000 or 121212 turns up in any log by chance.
        if (QSet<char>(value.begin(), value.end()).size() >= 3)
            addPattern(secret, value, QStringLiteral("clear"), true);
        return;
    }
    if (isToken(kind)) {
        // A token cut short still gives itself away by its random parts: the signature of a JWT, the
        // key, vector, text and tag of an encrypted token. A JWT's payload is not secret by itself.
        const QList<QByteArray> parts = value.split('.');
        // Three parts (a JWT) keep only the signature. More than three parts keep all but the
        // first, and fewer than three keep the whole value.
        QList<QByteArray> pieces;
        if (parts.size() == 3)
            pieces << parts.last();
        else if (parts.size() > 3)
            pieces = parts.mid(1);
        else
            pieces << value;
        for (const QByteArray &piece : pieces) {
            if (piece.size() < 16)
                continue;
            // The form is "token part" only when the value split into three or more parts;
            // otherwise the piece is the whole value and is reported as "clear".
            const QString form = parts.size() >= 3 ? QStringLiteral("token part") : QString();
            addPattern(secret, piece, form.isEmpty() ? QStringLiteral("clear") : form);
            addEncodedForms(secret, piece, form, 16);
            // A token cut inside such a part leaves its start or its end.
            if (piece.size() >= 48) {
                addPattern(secret, piece.left(24), QStringLiteral("token part, start"));
                addPattern(secret, piece.right(24), QStringLiteral("token part, end"));
            }
        }
        return;
    }
    addPattern(secret, value, QStringLiteral("clear"));
    // The encoded forms are built from the trimmed value, since surrounding whitespace would shift
    // the base64 cores.
    const QByteArray trimmed = value.trimmed();
    if (trimmed != value)
        addPattern(secret, trimmed, QStringLiteral("clear, trimmed"));
    addEncodedForms(secret, trimmed, QString(), 0);
    if (kind == QLatin1String("totp_secret")) {
        // The unpadded base32 text is matched in both cases. Its decoded bytes are matched raw, as
        // hex in both cases and in the encoded forms.
        QByteArray unpadded = trimmed;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        addPattern(secret, unpadded, QStringLiteral("clear"));
        addPattern(secret, unpadded.toLower(), QStringLiteral("lower case"));
        if (const auto raw = base32Decode(unpadded); raw && raw->size() >= 10) {
            addPattern(secret, *raw, QStringLiteral("raw bytes"));
            addPattern(secret, raw->toHex(), QStringLiteral("hex"));
            addPattern(secret, raw->toHex().toUpper(), QStringLiteral("hex"));
            addEncodedForms(secret, *raw, QStringLiteral("raw bytes"), 0);
        }
    }
}

bool SecretsScanner::addLedger(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        // A line without a tab, or starting with one, is skipped. The text before the tab is the
        // kind and the rest is base64-decoded into the value.
        const QByteArray line = file.readLine().trimmed();
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        addSecret(QString::fromLatin1(line.left(tab)), QByteArray::fromBase64(line.mid(tab + 1)));
    }
    return true;
}

int SecretsScanner::addPasswordLiterals(const QString &folder)
{
    // Captures, between double quotes with optional spaces around, a run of letters and digits
    // that has a letter before one of #!$%&* and a digit after it. The shortest match, such as
    // "a#1", is three bytes long, and addSecret drops it.
    static const QRegularExpression literal(QStringLiteral(
        R"re("\s*([A-Za-z0-9]*[A-Za-z][A-Za-z0-9]*[#!$%&*][A-Za-z0-9]*[0-9][A-Za-z0-9]*)\s*")re"));
    const int before = int(m_secrets.size());
    QDirIterator it(folder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();)
            addSecret(QStringLiteral("password"), match.next().captured(1).toUtf8());
    }
    // Only new secrets are counted, since addSecret skips duplicates.
    return int(m_secrets.size()) - before;
}

QList<SecretsScanner::Finding> SecretsScanner::scanBytes(const QString &name, const QByteArray &data) const
{
    QList<Finding> findings;
    QSet<QPair<int, QString>> seen;
    const char *bytes = data.constData();
    const qsizetype size = data.size();
    // Stopping four bytes before the end keeps the two-byte filter and the four-byte key inside
    // the buffer. Patterns that would run past the end are rejected by the length check below.
    for (qsizetype i = 0; i + kMinimumClear <= size; ++i) {
        if (!m_prefix2[quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)])
            continue;
        quint32 key = 0;
        std::memcpy(&key, bytes + i, sizeof key);
        const auto candidates = m_index.constFind(key);
        if (candidates == m_index.constEnd())
            continue;
        for (const int index : *candidates) {
            const Pattern &p = m_patterns[size_t(index)];
            const qsizetype length = p.bytes.size();
            if (i + length > size || std::memcmp(bytes + i, p.bytes.constData(), size_t(length)) != 0)
                continue;
            // A digit-bounded code found inside a longer run of digits is not reported.
            if (p.digitBounded
                && ((i > 0 && isDigit(bytes[i - 1])) || (i + length < size && isDigit(bytes[i + length]))))
                continue;
            if (seen.contains({ p.secret, p.form }))
                continue;
            seen.insert({ p.secret, p.form });
            const Secret &s = m_secrets[p.secret];
            findings.append({ name, s.kind, p.form, shortHash(s.value) });
        }
    }
    return findings;
}

QList<SecretsScanner::Finding> SecretsScanner::scan(const QString &folder, Summary *summary) const
{
    QList<Finding> findings;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // The relative path is scanned too, so a secret used as a file or folder name is found.
        findings += scanBytes(relative + QStringLiteral(" (file name)"), relative.toUtf8());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened is reported as a finding whose form is the error text
            // and whose hash is empty. It is not counted in the summary.
            findings.append({ relative, QStringLiteral("unreadable"), file.errorString(), QString() });
            continue;
        }
        const QByteArray data = file.readAll();
        findings += scanBytes(relative, data);
        if (summary) {
            ++summary->files;
            summary->bytes += data.size();
            // Only readable files are counted; log files are recognised by the ".log" suffix.
            if (relative.endsWith(QLatin1String(".log")))
                summary->logFiles << relative;
        }
    }
    return findings;
}

} // namespace vantra::testing
