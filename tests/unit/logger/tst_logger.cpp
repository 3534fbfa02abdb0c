/*
 * Checks the logger from the outside: how a line is formatted, which levels reach console and
 * file, how stack traces and long payloads are cut, and where the log folder is looked up. It also
 * covers how the day's log file is appended to, pruned, capped and restricted to its owner, and
 * how Qt's own messages are routed. Each test points LOCALAPPDATA at a temporary folder through
 * SafePlatform's test override before a Logger writes. StdoutCapture swaps the standard output
 * descriptor for a temporary file around the writes, and its finish() returns what was printed.
 * Most tests then compare those console lines with the lines read back from the day's file.
 */
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "src/system/system_service.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantra;

namespace {

// Redirects the process's standard output into a temporary file while alive.
class StdoutCapture {
public:
    // Flushes pending stdio output first, keeps a duplicate of descriptor 1 and points descriptor
    // 1 at an anonymous temporary file. Anything written to standard output, through stdio or
    // straight to the descriptor, then lands in that file until finish() runs.
    StdoutCapture()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDOUT_FILENO);
    }
    // Restores the real standard output even when a failed check returns from the test before
    // finish() was called.
    ~StdoutCapture() { finish(); }

    // Can be called more than once: the first call restores descriptor 1 and reads the file back,
    // and every later call only returns the text cached by the first. entry_and_file_caps relies
    // on this to read the console a second time.
    QString finish()
    {
        if (!m_file)
            return m_text;
        // Flushes again before restoring; otherwise text still in the stdio buffer would reach the
        // real console after the switch and be missing from the result.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        // Reads from the start in 4096-byte blocks until fread returns 0, then decodes all bytes
        // as UTF-8 at once, so a multi-byte character split across two blocks is still decoded
        // whole.
        std::rewind(m_file);
        QByteArray data;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            data.append(buffer, qsizetype(n));
        // Closing a tmpfile stream also removes the file; clearing m_file marks the capture as
        // finished for later calls.
        std::fclose(m_file);
        m_file = nullptr;
        m_text = QString::fromUtf8(data);
        return m_text;
    }

private:
    // Duplicate of the original descriptor 1, used to restore it and then closed.
    int m_saved = -1;
    FILE *m_file = nullptr;
    QString m_text;
};

// Name the Logger is expected to give the day's file, built from the local date as year, month and
// day, each zero-padded.
QString todaysFileName()
{
    return QStringLiteral("Vantra-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// Reads a file as UTF-8 lines; a file that cannot be opened, such as one never created, gives an
// empty list.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Drops only the final newline, so text of a, newline, b, newline gives [a, b] rather than a
    // trailing empty entry; empty lines inside the text are kept.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string would give one empty entry, so an empty file yields an empty list
    // instead.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Unlike readLines, drops every empty line, so blank lines on the console are not counted.
QStringList nonEmptyLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Opening read-write creates the file if it does not exist yet, so the tests use this both to
// create files and to age them. A failed QVERIFY here returns only from this helper, not from the
// calling test.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Sets a folder's times through utimensat, since QFile::setFileTime needs an opened file and a
// folder cannot be opened that way.
void setFolderModified(const QString &path, const QDateTime &time)
{
    // Whole seconds only; access and modification time, in that order in the array, get the same
    // stamp.
    const timespec stamp { time_t(time.toSecsSinceEpoch()), 0 };
    const timespec times[2] = { stamp, stamp };
    // A relative path resolves against the working directory through AT_FDCWD, and flag 0 follows
    // a symbolic link; utimensat returns 0 on success.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Matches an INFO line: two-digit day, capitalised English month name, four-digit year, 24-hour
// time with seconds. Group 1 captures the message after the last separator.
const QRegularExpression kInfoLine(
    QStringLiteral("^INFO \\d\\d [A-Z][a-z]+ \\d{4} - \\d\\d:\\d\\d:\\d\\d - (.*)$"));

// Five frames of the application, surrounded by the logging facility's own.
const QString kTraceWithFiveAppFrames
    = QStringLiteral("#0      vantra::currentStackTrace() (common/logger.cpp:180)\n"
                     "#1      vantra::Logger::e(QString const&) (common/logger.h:70)\n"
                     "#2      vantra::SystemService::initialise() (src/system/system_service.cpp:128)\n"
                     "\n"
                     "#3      vantra::SystemService::getInstance() (src/system/system_service.cpp:101)\n"
                     "#4      vantra::ServiceProvider::obtainServices() (main.cpp:54)\n"
                     "#5      vantra::ServiceProvider::start() (main.cpp:46)\n"
                     "#6      vantra_app_main (main.cpp:150)\n");

} // namespace

class TestLogger : public QObject {
    Q_OBJECT

private:
    // Created together with the test object; init points LOCALAPPDATA at it.
    QTemporaryDir m_dir;
    // Where the Logger is expected to write when LOCALAPPDATA names m_dir: a fixed sub-path below
    // it, the same tail that log_folder checks.
    QString logFolder() const { return m_dir.path() + QStringLiteral("/Corvexa/Vantra/logs"); }
    void useLocalAppData(const QString &path)
    {
        // The tests expect each call to replace the whole overridden environment rather than add
        // to it. The home-only row of log_folder expects HOME to decide even though init has set
        // LOCALAPPDATA before.
        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), path } });
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Runs before every test slot, so each test starts with LOCALAPPDATA on m_dir, including
        // after tests that changed it.
        useLocalAppData(m_dir.path());
    }

    void line_format_data()
    {
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("warning") << LogLevel::Warning << QDateTime(QDate(2025, 3, 3), QTime(14, 7, 55))
                                 << QStringLiteral("WARNING 03 March 2025 - 14:07:55 - msg");
        QTest::newRow("info, afternoon on a 24-hour clock")
            << LogLevel::Info << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
            << QStringLiteral("INFO 31 December 2024 - 23:59:59 - msg");
        // Midnight shows as 00:00:00, and a single-digit day is zero-padded.
        QTest::newRow("error at midnight") << LogLevel::Error << QDateTime(QDate(2025, 5, 1), QTime(0, 0, 0))
                                           << QStringLiteral("ERROR 01 May 2025 - 00:00:00 - msg");
        // Every time field is padded to two digits, so 9:05:07 prints as 09:05:07.
        QTest::newRow("fatal") << LogLevel::Fatal << QDateTime(QDate(2025, 9, 9), QTime(9, 5, 7))
                               << QStringLiteral("FATAL 09 September 2025 - 09:05:07 - msg");
    }

    void line_format()
    {
        QFETCH(LogLevel, level);
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        // Month names stay English whatever the user's language is.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // With no error text and no trace, format returns exactly one entry, the header line.
        const QStringList entries = QelLogPrinter::format(level, QStringLiteral("msg"), {}, {}, time);
        // Restored before QCOMPARE, because a failing comparison returns at once and would
        // otherwise leave the German locale in place for every later test.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(entries, QStringList { expected });
    }

    // Trace and debug messages are dropped entirely; an info message is printed once and written
    // to the day's file unchanged.
    void filter()
    {
        Logger logger;
        StdoutCapture quiet;
        logger.t(QStringLiteral("trace text"));
        logger.d(QStringLiteral("debug text"));
        // The first capture must end before the second starts; otherwise the second would save the
        // temporary file as the real output and restore to it.
        const QString quietOutput = quiet.finish();
        QCOMPARE(quietOutput, QString());
        // The file check follows the capture: a dropped message must not even create the day's
        // file.
        QVERIFY2(!QFileInfo::exists(logFolder() + QLatin1Char('/') + todaysFileName()),
            "a debug message must not even create the log file");

        StdoutCapture capture;
        logger.i(QStringLiteral("hello"));
        const QStringList console = nonEmptyLines(capture.finish());
        QCOMPARE(console.size(), 1);
        QVERIFY2(kInfoLine.match(console.first()).hasMatch(), qPrintable(console.first()));
        QCOMPARE(kInfoLine.match(console.first()).captured(1), QStringLiteral("hello"));
        // Console and file hold the same lines, in the same order.
        QCOMPARE(readLines(logFolder() + QLatin1Char('/') + todaysFileName()), console);
    }

    // Rows pair a raw trace with what formatStackTrace should keep: the logger's own frames
    // removed, the rest renumbered from #0 and followed by three spaces, and an empty result when
    // nothing remains.
    void stack_trace_entries_data()
    {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("expected");
        // Of the five application frames, #2 to #6, only the first two survive, renumbered #0 and
        // #1; the blank line and the two logger frames disappear.
        QTest::newRow("five app frames") << kTraceWithFiveAppFrames
                                         << QStringLiteral("#0   vantra::SystemService::initialise() "
                                                           "(src/system/system_service.cpp:128)\n"
                                                           "#1   vantra::SystemService::getInstance() "
                                                           "(src/system/system_service.cpp:101)");
        // Leading blanks, a tab as separator and a two-digit number are accepted; frame #12
        // becomes #0 and keeps its text even without a location.
        QTest::newRow("one app frame, indented, two-digit number")
            << QStringLiteral("  #12\tvantra::SituationService::_refreshCore()\n")
            << QStringLiteral("#0   vantra::SituationService::_refreshCore()");
        // A frame naming the logger and a frame pointing into logger.cpp both count as the
        // logger's own, so nothing is left.
        QTest::newRow("only the logger's own frames")
            << QStringLiteral("#0 vantra::Logger::log(vantra::LogLevel)\n#1 common/logger.cpp:12\n\n")
            << QString();
        QTest::newRow("empty lines only") << QStringLiteral("\n\n") << QString();
    }

    void stack_trace_entries()
    {
        QFETCH(QString, trace);
        QFETCH(QString, expected);
        QCOMPARE(QelLogPrinter::formatStackTrace(trace), expected);

        // Message, error text and (when a frame remains) the frames: one entry each.
        const QDateTime now(QDate(2025, 3, 3), QTime(14, 7, 55));
        // format keeps the error text as its own entry. When trimming leaves frames, it adds them
        // as one more entry, with the frames separated by newlines.
        const QStringList entries = QelLogPrinter::format(LogLevel::Error, QStringLiteral("Request failed"),
            QStringLiteral("SocketException: refused"), trace, now);
        QStringList wanted { QStringLiteral("ERROR 03 March 2025 - 14:07:55 - Request failed"),
            QStringLiteral("SocketException: refused") };
        // An empty trimmed trace adds no entry at all, not an empty one.
        if (!expected.isEmpty())
            wanted << expected;
        QCOMPARE(entries, wanted);
    }

    // Unlike stack_trace_entries, the trace here comes from currentStackTrace at run time, so only
    // its shape is checked.
    void current_stack_trace()
    {
        // End to end: an error with a real stack trace goes to console and file alike.
        Logger logger;
        StdoutCapture capture;
        logger.e(QStringLiteral("Failed to initialize"), QStringLiteral("boom"), currentStackTrace());
        const QStringList console = nonEmptyLines(capture.finish());
        QCOMPARE(readLines(logFolder() + QLatin1Char('/') + todaysFileName()), console);
        // Header, error text and at most two frames give two to four console lines. The frames of
        // the single trace entry come out one per line.
        QVERIFY2(console.size() >= 2 && console.size() <= 4, qPrintable(console.join(QLatin1Char('\n'))));
        QVERIFY(console.at(0).startsWith(QStringLiteral("ERROR ")));
        QVERIFY(console.at(0).endsWith(QStringLiteral(" - Failed to initialize")));
        QCOMPARE(console.at(1), QStringLiteral("boom"));
        // Frames start at #0 and count up by one, each followed by three spaces, and the frame of
        // currentStackTrace itself must not appear.
        for (int i = 2; i < console.size(); ++i) {
            QVERIFY2(
                console.at(i).startsWith(QStringLiteral("#%1   ").arg(i - 2)), qPrintable(console.at(i)));
            QVERIFY2(!console.at(i).contains(QStringLiteral("currentStackTrace")), qPrintable(console.at(i)));
        }
    }

    // Pruning keeps the day's file and the nine most recently modified other entries, judged by
    // modification time, not by name.
    void prune()
    {
        QVERIFY(QDir().mkpath(logFolder()));
        const QDateTime now = QDateTime::currentDateTime();
        // Twelve older files whose names do not follow their age.
        QList<QPair<QString, int>> older;
        // Ages are (i*7)%12+2 days. Since 7 and 12 share no factor, every age from 2 to 13 appears
        // exactly once: i=0 gives 2, i=1 gives 9, i=2 gives 4. The names meanwhile follow i in
        // order.
        for (int i = 0; i < 12; ++i)
            older << qMakePair(QStringLiteral("Vantra-2024-01-%1.log").arg(i + 10), (i * 7) % 12 + 2);
        for (const auto &[name, daysOld] : older) {
            const QString path = logFolder() + QLatin1Char('/') + name;
            setModified(path, now.addDays(-daysOld));
        }

        Logger logger;
        StdoutCapture capture;
        logger.i(QStringLiteral("first"));
        capture.finish();

        // Today's file and the nine most recently modified older ones.
        QStringList expected { todaysFileName() };
        // Youngest first. Ages 2 to 10 are kept, which are i = 0, 7, 2, 9, 4, 11, 6, 1 and 8,
        // while i = 3, 10 and 5, aged 11, 12 and 13 days, are removed.
        std::sort(older.begin(), older.end(), [](auto &a, auto &b) { return a.second < b.second; });
        for (int i = 0; i < 9; ++i)
            expected << older.at(i).first;
        expected.sort();
        QCOMPARE(QDir(logFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);

        // Pruning happens once per run, not on every message.
        for (int i = 0; i < 3; ++i)
            setModified(logFolder() + QStringLiteral("/late-%1.txt").arg(i), now.addDays(-30));
        // A second message on the same Logger must leave the three 30-day-old files added after
        // the first prune, so the count is 10 + 3 = 13.
        StdoutCapture second;
        logger.i(QStringLiteral("second"));
        second.finish();
        QCOMPARE(QDir(logFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 13);
    }

    void prune_folders()
    {
        // Every entry counts; a sub-folder goes only when empty, yet leaves the count.
        QVERIFY(QDir().mkpath(logFolder() + QStringLiteral("/empty")));
        QVERIFY(QDir().mkpath(logFolder() + QStringLiteral("/full")));
        const QDateTime now = QDateTime::currentDateTime();
        setModified(logFolder() + QStringLiteral("/full/keep.txt"), now);
        // old-00 to old-10, zero-padded to two digits, aged from 20 days down to 10 days.
        for (int i = 0; i < 11; ++i)
            setModified(logFolder() + QStringLiteral("/old-%1.log").arg(i, 2, 10, QLatin1Char('0')),
                now.addDays(-20 + i));
        // Folder times are set after keep.txt was created, because adding a file to a folder
        // updates the folder's own modification time.
        setFolderModified(logFolder() + QStringLiteral("/empty"), now.addDays(-40));
        setFolderModified(logFolder() + QStringLiteral("/full"), now.addDays(-39));

        Logger logger;
        StdoutCapture capture;
        logger.i(QStringLiteral("x"));
        capture.finish();

        // Of 14 entries, the day's file and the nine youngest others, old-02 to old-10, make ten.
        // old-00, old-01 and the empty folder go, and the full folder stays because it has
        // content.
        QStringList expected { todaysFileName(), QStringLiteral("full") };
        for (int i = 2; i < 11; ++i)
            expected << QStringLiteral("old-%1.log").arg(i, 2, 10, QLatin1Char('0'));
        expected.sort();
        QCOMPARE(QDir(logFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
        QVERIFY(QFileInfo::exists(logFolder() + QStringLiteral("/full/keep.txt")));
    }

    // A day's file that already exists, even with lines the Logger did not write, is appended to
    // by every later Logger instead of being replaced.
    void same_day_append()
    {
        QVERIFY(QDir().mkpath(logFolder()));
        const QString path = logFolder() + QLatin1Char('/') + todaysFileName();
        {
            // Closed at the end of the block, so the line is on disk before any Logger opens the
            // file.
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("INFO earlier run\n");
        }
        StdoutCapture capture;
        {
            // Each Logger in its own block acts as a separate run, and both must resolve the same
            // path.
            Logger firstRun;
            firstRun.i(QStringLiteral("first run"));
            QCOMPARE(firstRun.output().currentFilePath(), path);
        }
        {
            Logger secondRun;
            secondRun.w(QStringLiteral("second run"));
            QCOMPARE(secondRun.output().currentFilePath(), path);
        }
        capture.finish();
        const QStringList lines = readLines(path);
        // The earlier line stays first, then one line per run in run order.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("INFO earlier run"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("INFO "))
            && lines.at(1).endsWith(QStringLiteral(" - first run")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("WARNING "))
            && lines.at(2).endsWith(QStringLiteral(" - second run")));
    }

    // Rows pair a payload with its clipped form. Up to 2048 UTF-16 units are kept, and longer
    // payloads get a note with their full UTF-8 size appended.
    void clip_payload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");
        const QString ascii2048(2048, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("{\"a\":1}") << QStringLiteral("{\"a\":1}");
        // Exactly 2048 characters is not cut and gets no note.
        QTest::newRow("exactly 2 KiB") << ascii2048 << ascii2048;
        // For 5000 ASCII characters, the first 2048 are kept, followed by a space, U+2026 and the
        // size, here 5000 bytes.
        QTest::newRow("longer: cut, full size in bytes")
            << QString(5000, QLatin1Char('a')) << ascii2048 + QStringLiteral(" \u2026 (5000 bytes)");
        // For 3000 characters of U+00E4, two bytes each in UTF-8, the cut still keeps 2048
        // characters, but the note says 6000 bytes.
        QTest::newRow("two-byte characters count twice") << QString(
            3000, QChar(0xE4)) << QString(2048, QChar(0xE4)) + QStringLiteral(" \u2026 (6000 bytes)");
        // A pair split at the cut would leave half a character.
        const QString pairAtCut
            = QString(2047, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QStringLiteral("bb");
        // 2047 a's, then a character outside the Basic Multilingual Plane, then bb make 2051
        // UTF-16 units, with the pair in units 2048 and 2049. The cut drops the whole pair and
        // keeps 2047, and the size is 2047 + 4 + 2 = 2053 bytes.
        QTest::newRow("surrogate pair at the cut")
            << pairAtCut << QString(2047, QLatin1Char('a')) + QStringLiteral(" \u2026 (2053 bytes)");
    }
    void clip_payload()
    {
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        QCOMPARE(clipForLog(payload), expected);
    }

    // One entry stays below 8 KiB; the day's file stops at its cap with one line saying so, across runs.
    void entry_and_file_caps()
    {
        // A fresh folder of its own, so the day's file starts absent and only this test's lines
        // count toward the cap.
        QTemporaryDir dir;
        useLocalAppData(dir.path());
        const QString path = dir.path() + QStringLiteral("/Corvexa/Vantra/logs/") + todaysFileName();
        // Lowers the file cap to 64 KiB so that 40 entries of about 4 KB overflow it.
        QelLogOutput::setMaxFileBytesForTesting(64 * 1024);
        StdoutCapture capture;
        {
            Logger run;
            // About 200,000 UTF-8 bytes in one message. The written line must stay within
            // kMaxEntryBytes and end with the clipping note.
            run.w(QStringLiteral("huge ") + QString(100000, QChar(0xE4)));
            // Read while the Logger is still alive, so each entry must be on disk as soon as it is
            // logged.
            const QStringList lines = readLines(path);
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().toUtf8().size() <= QelLogOutput::kMaxEntryBytes);
            QVERIFY2(lines.first().endsWith(QStringLiteral(" bytes)")), qPrintable(lines.first().right(40)));
            QVERIFY(lines.first().startsWith(QStringLiteral("WARNING ")));
            // 40 entries of roughly 4010 bytes each, about 160 KB in all, well past the 64 KiB
            // cap.
            for (int i = 0; i < 40; ++i)
                run.i(QStringLiteral("entry %1 ").arg(i) + QString(4000, QLatin1Char('x')));
        }
        {
            // A later run on the same full file must add neither its message nor a second note.
            Logger laterRun;
            laterRun.i(QStringLiteral("later run"));
        }
        // This first finish() ends the capture; the later call at the end only returns the cached
        // text.
        capture.finish();
        // Restored right after the runs and before any check can return early, so later tests see
        // the default cap.
        QelLogOutput::setMaxFileBytesForTesting(QelLogOutput::kDefaultMaxFileBytes);
        const QStringList lines = readLines(path);
        // Exactly one note in the whole file, and it is the last line.
        QCOMPARE(lines.filter(QelLogOutput::kFileFullNote).size(), 1);
        QVERIFY(lines.last().endsWith(QelLogOutput::kFileFullNote));
        // Up to 200 bytes beyond the cap are tolerated.
        QVERIFY(QFileInfo(path).size() <= 64 * 1024 + 200);
        // The console still shows everything.
        QVERIFY(capture.finish().contains(QStringLiteral(" - later run")));
    }

    // The log holds e-mail addresses and URLs: only its owner may read it.
    void owner_only_permissions()
    {
        // A separate folder, so the Logger creates the first folder below LOCALAPPDATA itself and
        // its mode can be checked.
        QTemporaryDir dir;
        useLocalAppData(dir.path());
        const QString folder = dir.path() + QStringLiteral("/Corvexa/Vantra/logs");
        StdoutCapture capture;
        {
            Logger run;
            run.i(QStringLiteral("first"));
        }
        const QString path = folder + QLatin1Char('/') + todaysFileName();
        // Permission bits of a path (mode & 0777), or -1 when stat fails.
        const auto folderMode = [](const QString &p) {
            struct stat info { };
            return ::stat(QFile::encodeName(p).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        // The first folder created below LOCALAPPDATA and the logs folder must both be 0700, and
        // the file 0600.
        QCOMPARE(folderMode(dir.path() + QStringLiteral("/Corvexa")), 0700);
        QCOMPARE(folderMode(folder), 0700);
        QCOMPARE(folderMode(path), 0600);
        // Left open by an earlier version: closed at the next run.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Loosened by hand to 0755 and 0644 before a second run.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        {
            // The second run must tighten both again and append, leaving two lines in the file.
            Logger run;
            run.i(QStringLiteral("second"));
        }
        capture.finish();
        QCOMPARE(folderMode(folder), 0700);
        QCOMPARE(folderMode(path), 0600);
        QCOMPARE(readLines(path).size(), 2);
    }

    // Rows give environment variables as a flat list of names and values, plus the expected
    // folder; the same fixed sub-path follows whichever base wins.
    void log_folder_data()
    {
        QTest::addColumn<QStringList>("environment"); // name, value, name, value...
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral("/Corvexa/Vantra/logs");
        // LOCALAPPDATA is taken first even when XDG_DATA_HOME and HOME are set.
        QTest::newRow("LOCALAPPDATA wins") << QStringList { QStringLiteral("LOCALAPPDATA"),
            QStringLiteral("/l"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/x"),
            QStringLiteral("HOME"), QStringLiteral("/h") }
                                           << QStringLiteral("/l") + tail;
        // An empty LOCALAPPDATA counts as unset, so XDG_DATA_HOME is used.
        QTest::newRow("empty LOCALAPPDATA, XDG data home") << QStringList { QStringLiteral("LOCALAPPDATA"),
            QString(), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/x"), QStringLiteral("HOME"),
            QStringLiteral("/h") } << QStringLiteral("/x") + tail;
        // With only HOME set, the base is HOME/.local/share.
        QTest::newRow("home only") << QStringList { QStringLiteral("HOME"), QStringLiteral("/h") }
                                   << QStringLiteral("/h/.local/share") + tail;
        // With no variable at all, the base is the documents folder reported by QStandardPaths.
        QTest::newRow("nothing: documents")
            << QStringList {} << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + tail;
    }

    void log_folder()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, expected);
        QHash<QString, QString> env;
        // Reads pairs; a trailing name without a value is ignored, because i + 1 must still be in
        // range.
        for (int i = 0; i + 1 < environment.size(); i += 2)
            env.insert(environment.at(i), environment.at(i + 1));
        SafePlatform::overrideEnvironmentForTesting(env);
        // Asks SystemService directly, without logging anything.
        QCOMPARE(SystemService::getLogDir(), expected);
    }

    // When the log folder cannot be created the message is lost, and the same Logger tries again
    // on the next message.
    void unwritable_folder()
    {
        // LOCALAPPDATA names a file: no folder, no file, and nothing on the console either.
        const QString blocker = m_dir.path() + QStringLiteral("/blocker");
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A regular file as LOCALAPPDATA makes creating folders beneath it fail.
        useLocalAppData(blocker);
        Logger logger;
        StdoutCapture lost;
        logger.i(QStringLiteral("lost"));
        // Not even the console shows a message whose file could not be written.
        QCOMPARE(lost.finish(), QString());

        // The next message tries again.
        useLocalAppData(m_dir.path());
        // With LOCALAPPDATA back on m_dir, the same Logger resolves the folder again.
        StdoutCapture kept;
        logger.i(QStringLiteral("kept"));
        const QStringList console = nonEmptyLines(kept.finish());
        // Only the second message appears, so the lost one is not replayed later.
        QCOMPARE(console.size(), 1);
        QVERIFY(console.first().endsWith(QStringLiteral(" - kept")));
        QCOMPARE(readLines(logFolder() + QLatin1Char('/') + todaysFileName()), console);
    }

    // Once the handler is installed, Qt's own messages go through the Logger.
    void qt_messages()
    {
        StdoutCapture capture;
        Logger::installQtMessageHandler();
        // Debug level is below the threshold and must not reach the file.
        qDebug("hidden debug");
        // printf-style arguments are formatted before logging, giving qt warning 7.
        qWarning("qt warning %d", 7);
        QLoggingCategory category("vantra.test");
        // A categorised message is logged with the category name and a colon before its text.
        qCWarning(category, "categorised");
        // Restores Qt's default handler before the checks, so a failing check cannot leave the
        // Logger installed for later tests.
        qInstallMessageHandler(nullptr);
        capture.finish();
        const QStringList lines = readLines(logFolder() + QLatin1Char('/') + todaysFileName());
        // Two lines: the plain warning, then the categorised one.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("WARNING ")), qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" - qt warning 7")));
        QVERIFY2(
            lines.at(1).endsWith(QStringLiteral(" - vantra.test: categorised")), qPrintable(lines.at(1)));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
