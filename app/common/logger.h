#pragma once

#include "app_export.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace vantra {

enum class LogLevel { Trace, Debug, Info, Warning, Error, Fatal };

// Lets only info and more severe through.
class APP_EXPORT QelLogFilter {
public:
    static bool shouldLog(LogLevel level) { return level >= LogLevel::Info; }
};

// One message → one to three output entries.
class APP_EXPORT QelLogPrinter {
public:
    static QString levelName(LogLevel level);
    static QString formatTime(const QDateTime &localTime);
    static QStringList format(LogLevel level, const QString &message, const QString &error,
        const QString &stackTrace, const QDateTime &now);
    // Up to two frames that are not the logger's own, renumbered #0 and #1.
    static QString formatStackTrace(const QString &stackTrace);
};

// A payload (body, offending JSON) as it goes into the log: at most about
// 2 KiB, a longer one cut and followed by " … (N bytes)" with its full size.
APP_EXPORT QString clipForLog(const QString &payload);

// Console plus the daily file; the file is chosen once per run. An entry is
// cut to about 8 KiB; the file stops growing at its size cap, saying so once.
class APP_EXPORT QelLogOutput {
public:
    static constexpr qsizetype kMaxEntryBytes = 8 * 1024;
    static constexpr qint64 kDefaultMaxFileBytes = 20 * 1024 * 1024;
    static inline const QString kFileFullNote
        = QStringLiteral("Log file size limit reached; further entries of this day go to the console only");

    void output(const QStringList &entries);

    // Test hooks.
    QString currentFilePath() const { return m_filePath; }
    static void pruneFolder(const QString &folder, int keep = 10);
    static void setMaxFileBytesForTesting(qint64 bytes);

private:
    bool obtainLogFile();
    void append(const QByteArray &line);

    QString m_filePath;
    qint64 m_fileBytes = 0;
    bool m_fileFull = false;
    bool m_prunePending = true;
    QMutex m_fileLock; // serialises appends (logFileLock)
};

class APP_EXPORT Logger {
public:
    void t(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Trace, message, error, stackTrace);
    }
    void d(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Debug, message, error, stackTrace);
    }
    void i(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Info, message, error, stackTrace);
    }
    void w(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Warning, message, error, stackTrace);
    }
    void e(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Error, message, error, stackTrace);
    }
    void f(const QString &message, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Fatal, message, error, stackTrace);
    }

    void log(
        LogLevel level, const QString &message, const QString &error = {}, const QString &stackTrace = {});

    // Routes qDebug/qWarning/QML errors into this logger.
    static void installQtMessageHandler();

    QelLogOutput &output() { return m_output; }

private:
    QelLogOutput m_output;
};

// The process-wide logger, created on first use.
APP_EXPORT Logger &logger();

// A short description of the current call stack for error reports.
APP_EXPORT QString currentStackTrace();

} // namespace vantra
