/*
 * Formats log messages and writes them to standard output and to a daily file that only the owner
 * can read. Logger::log() drops levels below Info. QelLogPrinter::format() turns one message into
 * up to three entries: a header line, the error text and up to two stack frames.
 * QelLogOutput::output() writes those entries under a mutex, cutting each to kMaxEntryBytes. The
 * file path is fixed by the first successful obtainLogFile() call, which also prunes the folder
 * once per instance, and Qt's own messages reach the same path through the installed handler.
 */
#include "logger.h"

#include "src/system/system_service.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace vantra {

namespace {
// Counted in UTF-16 code units, not bytes; the suffix that clipForLog adds reports UTF-8 bytes
// instead.
constexpr qsizetype kMaxPayloadChars = 2048;
// Shared by every QelLogOutput instance; tests change it through setMaxFileBytesForTesting.
qint64 g_maxFileBytes = QelLogOutput::kDefaultMaxFileBytes;

QString sizeSuffix(qint64 bytes)
{
    return QStringLiteral(" \u2026 (%1 bytes)").arg(bytes);
}

// The log folder and its files hold e-mail addresses and request URLs: owner only.
constexpr QFileDevice::Permissions kOwnerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the missing folders of path, each for the owner only.
bool makeOwnerFolders(const QString &path)
{
    QStringList missing;
    // Walks up to the nearest existing ancestor and collects the missing folders outermost first,
    // so each one is created and restricted in order.
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // At a filesystem root path() returns the same string; stopping here keeps a missing root
        // from looping forever.
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // A folder that some other caller creates at the same moment still counts as success,
        // because it exists afterwards.
        if (!QDir().mkdir(folder) && !QDir(folder).exists())
            return false;
        QFile::setPermissions(folder, kOwnerFolder);
    }
    // A folder left open by an earlier version is closed again.
    QFile::setPermissions(path, kOwnerFolder);
    return QDir(path).exists();
}
} // namespace

QString clipForLog(const QString &payload)
{
    if (payload.size() <= kMaxPayloadChars)
        return payload;
    qsizetype cut = kMaxPayloadChars;
    // Keeps a surrogate pair whole: if unit 2048 starts a pair, only 2047 units are kept.
    if (payload.at(cut - 1).isHighSurrogate())
        --cut;
    // The suffix states the UTF-8 size of the whole payload, not of the part that is kept.
    return payload.left(cut) + sizeSuffix(payload.toUtf8().size());
}

void QelLogOutput::setMaxFileBytesForTesting(qint64 bytes)
{
    g_maxFileBytes = bytes;
}

QString QelLogPrinter::levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return QStringLiteral("TRACE");
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Fatal:
        return QStringLiteral("FATAL");
    }
    return {};
}

QString QelLogPrinter::formatTime(const QDateTime &localTime)
{
    static const QLocale enUs(QLocale::English, QLocale::UnitedStates);
    // A fixed English locale keeps the full month name independent of the system language; the
    // hours use the 24-hour clock.
    return enUs.toString(localTime, QStringLiteral("dd MMMM yyyy - HH:mm:ss"));
}

QString QelLogPrinter::formatStackTrace(const QString &stackTrace)
{
    static const QRegularExpression framePrefix(QStringLiteral("^#\\d+\\s*"));
    QStringList frames;
    const auto lines = stackTrace.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // The logger's own frames say nothing about the caller.
        if (line.contains(QLatin1String("common/logger")) || line.contains(QLatin1String("vantra::Logger"))
            || line.contains(QLatin1String("vantra::currentStackTrace")))
            continue;
        QString text = line;
        text.remove(framePrefix);
        // The original "#N" prefix is stripped and the kept frames are renumbered from zero; the
        // loop stops after two.
        frames << QStringLiteral("#%1   %2").arg(frames.size()).arg(text);
        if (frames.size() == 2)
            break;
    }
    return frames.join(QLatin1Char('\n'));
}

QStringList QelLogPrinter::format(LogLevel level, const QString &message, const QString &error,
    const QString &stackTrace, const QDateTime &now)
{
    QStringList entries;
    entries << levelName(level) + QLatin1Char(' ') + formatTime(now) + QStringLiteral(" - ") + message;
    if (!error.isEmpty())
        entries << error;
    if (!stackTrace.isEmpty()) {
        const QString frames = formatStackTrace(stackTrace);
        if (!frames.isEmpty())
            entries << frames;
    }
    return entries;
}

void QelLogOutput::pruneFolder(const QString &folder, int keep)
{
    QDir dir(folder);
    QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Sorted oldest first, so the loop below removes entries from the front until keep of them
    // remain.
    std::sort(entries.begin(), entries.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    while (entries.size() > keep) {
        const QFileInfo oldest = entries.takeFirst();
        if (oldest.isDir() && !oldest.isSymLink())
            dir.rmdir(oldest.fileName()); // only when empty
        else
            QFile::remove(oldest.absoluteFilePath());
    }
}

bool QelLogOutput::obtainLogFile()
{
    // Once a path is resolved it is reused for the rest of the run; the date in the name is the
    // day of the first successful call.
    if (!m_filePath.isEmpty())
        return true;
    const QString folder = SystemService::getLogDir();
    // On failure m_filePath stays empty, so the next output() call tries again.
    if (folder.isEmpty() || !makeOwnerFolders(folder))
        return false;
    const QString path = folder + QStringLiteral("/Vantra-")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QFile file(path);
    // Append keeps the entries of earlier runs on the same day; the permissions argument applies
    // when the file is newly created.
    if (!file.open(QIODevice::Append, kOwnerFile))
        return false;
    file.setPermissions(kOwnerFile);
    // The count starts from the existing size, so the cap covers the whole day's file and not just
    // this run.
    m_fileBytes = file.size();
    // A run earlier today may have filled the file already.
    m_fileFull = false;
    // The note is written when an entry no longer fits, so it ends a file this close to its cap.
    if (m_fileBytes + kMaxEntryBytes + 1 > g_maxFileBytes) {
        // With the default 20 MiB cap, the last 512 bytes are searched for the note only when
        // fewer than 8 KiB + 1 bytes are left, because the note is written only when an entry
        // would overflow.
        QFile reader(path);
        if (reader.open(QIODevice::ReadOnly) && reader.seek(m_fileBytes - qMin<qint64>(m_fileBytes, 512)))
            m_fileFull = QString::fromUtf8(reader.readAll()).contains(kFileFullNote);
    }
    file.close();
    m_filePath = path;
    if (m_prunePending) {
        m_prunePending = false;
        pruneFolder(folder);
    }
    return true;
}

void QelLogOutput::output(const QStringList &entries)
{
    // The lock covers obtaining the file and every entry of one message, so entries from different
    // threads do not interleave.
    QMutexLocker lock(&m_fileLock);
    if (!obtainLogFile())
        return; // no console output either; the next message tries again
    for (const QString &entry : entries) {
        QByteArray utf8 = entry.toUtf8();
        if (utf8.size() > kMaxEntryBytes) {
            const QByteArray suffix = sizeSuffix(utf8.size()).toUtf8();
            // Bytes of the form 10xxxxxx are continuation bytes, so stepping back to a lead byte
            // cuts before a whole character. Example: a 9000-byte entry gets the 17-byte suffix "
            // … (9000 bytes)" and keeps at most 8175 bytes.
            qsizetype cut = kMaxEntryBytes - suffix.size();
            // Never cut inside a UTF-8 sequence.
            while (cut > 0 && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80)
                --cut;
            utf8.truncate(cut);
            utf8 += suffix;
        }
        // Every entry reaches stdout, even when the file is full or the append fails.
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (m_fileFull)
            continue;
        // The +1 counts the newline that append() adds. The first entry that would pass the cap is
        // replaced by the note, and m_fileFull then stops every later file write.
        if (m_fileBytes + utf8.size() + 1 > g_maxFileBytes) {
            m_fileFull = true;
            const QByteArray note = (QelLogPrinter::levelName(LogLevel::Warning) + QLatin1Char(' ')
                + QelLogPrinter::formatTime(QDateTime::currentDateTime()) + QStringLiteral(" - ")
                + kFileFullNote)
                                        .toUtf8();
            append(note);
            continue;
        }
        append(utf8);
    }
}

void QelLogOutput::append(const QByteArray &line)
{
    QFile file(m_filePath);
    if (file.open(QIODevice::Append, kOwnerFile)) {
        file.write(line);
        file.write("\n");
        file.close();
        // Only a successful write is counted; after a failed open the count is unchanged and the
        // next entry tries again.
        m_fileBytes += line.size() + 1;
    } else {
        std::fputs("Log file append failed\n", stderr);
    }
}

void Logger::log(LogLevel level, const QString &message, const QString &error, const QString &stackTrace)
{
    // Trace and Debug messages are dropped before any formatting or file access.
    if (!QelLogFilter::shouldLog(level))
        return;
    m_output.output(QelLogPrinter::format(level, message, error, stackTrace, QDateTime::currentDateTime()));
}

Logger &logger()
{
    static Logger instance;
    return instance;
}

namespace {
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogLevel level = LogLevel::Debug;
    switch (type) {
    case QtDebugMsg:
        level = LogLevel::Debug;
        break;
    case QtInfoMsg:
        level = LogLevel::Info;
        break;
    case QtWarningMsg:
        level = LogLevel::Warning;
        break;
    case QtCriticalMsg:
        level = LogLevel::Error;
        break;
    case QtFatalMsg:
        level = LogLevel::Fatal;
        break;
    }
    QString text = message;
    // The "default" and "qml" categories add nothing, so only other categories become a
    // "<category>: <message>" prefix.
    if (context.category && qstrcmp(context.category, "default") != 0
        && qstrcmp(context.category, "qml") != 0)
        text = QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    // Qt debug messages map to Debug and are therefore dropped by the Info filter.
    logger().log(level, text);
}
} // namespace

void Logger::installQtMessageHandler()
{
    qInstallMessageHandler(qtMessageHandler);
}

QString currentStackTrace()
{
#if defined(__GLIBC__)
    // At most 16 frames are captured. They include the logger's own frames, which
    // formatStackTrace() removes later.
    void *frames[16];
    const int count = backtrace(frames, 16);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; i < count && symbols; ++i) {
        QString symbol = QString::fromLocal8Bit(symbols[i]);
        // "lib(mangled+0x12) [0x...]" → demangled name when possible
        const int open = symbol.indexOf(QLatin1Char('('));
        const int plus = symbol.indexOf(QLatin1Char('+'), open);
        // Only frames of the form "lib(name+0x12) [addr]" with a non-empty name are demangled; all
        // others keep the raw symbol text.
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = symbol.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            // Status 0 means the name was demangled. The buffer is malloc'ed and freed right
            // after, and free(nullptr) does nothing.
            char *demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
            if (status == 0 && demangled)
                symbol = QString::fromLatin1(demangled);
            std::free(demangled);
        }
        lines << QStringLiteral("#%1 %2").arg(i).arg(symbol);
    }
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    // Without glibc no trace is collected, so log entries carry no frames.
    return {};
#endif
}

} // namespace vantra
