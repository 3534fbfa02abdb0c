// The secrets audit of the integration suite. `prepare` empties the audit folder before the program's
// integration tests run; `scan` runs after them and fails when any file they left (logs, settings, secure
// store, kept temporary folders) holds a password, code, token or TOTP secret the dev stack recorded in its
// ledger, or a password literal of the tests. The other cases check the scanner itself on planted files.
#include "secrets_scanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using vantra::testing::SecretsScanner;

namespace {

// Shaped like the dev stack's tokens, random enough not to occur by chance.
const QByteArray kIdToken = "eyJhbGciOiJSUzI1NiIsImtpZCI6ImRldiJ9.eyJzdWIiOiJhYmMiLCJ0b2tlbl91c2UiOiJpZCJ9."
                            "Qm9ndXNTaWduYXR1cmVfXzEyMzQ1Njc4OTBhYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5eg";
const QByteArray kRefreshToken
    = "eyJjdHkiOiJKV1QiLCJlbmMiOiJBMjU2R0NNIiwiYWxnIjoiUlNBLU9BRVAifQ."
      "a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5.aXZpdml2aXZpdml2.Y2lwaGVydGV4dGNpcGhlcnRleHQ."
      "dGFndGFndGFndGFndGFn";
const QByteArray kPassword = "Fresh#Vantra9";
const QByteArray kCode = "482913";
const QByteArray kTotp = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";

QString auditDir()
{
    return qEnvironmentVariable("VANTRA_AUDIT_DIR");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

SecretsScanner plantedScanner()
{
    SecretsScanner scanner;
    scanner.addSecret(QStringLiteral("id_token"), kIdToken);
    scanner.addSecret(QStringLiteral("refresh_token"), kRefreshToken);
    scanner.addSecret(QStringLiteral("password"), kPassword);
    scanner.addSecret(QStringLiteral("code"), kCode);
    scanner.addSecret(QStringLiteral("totp_secret"), kTotp);
    return scanner;
}

} // namespace

class TestSecretsAudit : public QObject {
    Q_OBJECT

private slots:
    void finds_planted_secrets_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("form");

        const auto row = [](const char *name, const QByteArray &content, const char *kind, const char *form) {
            QTest::newRow(name) << content << QString::fromLatin1(kind) << QString::fromLatin1(form);
        };
        row("whole token", "Authorization: Bearer " + kIdToken + "\n", "id_token", "token part");
        row("token cut inside its signature", "token=" + kIdToken.left(kIdToken.size() - 10) + "...\n",
            "id_token", "token part, start");
        row("signature alone", "sig " + kIdToken.split('.').last(), "id_token", "token part");
        row("refresh token part", "x" + kRefreshToken.split('.').at(3) + "y", "refresh_token", "token part");
        row("password in clear", "INFO login with " + kPassword, "password", "clear");
        row("password in a query", "GET /x?p=Fresh%23Vantra9&y", "password", "percent-encoded");
        row("password base64, offset 0", "Basic " + kPassword.toBase64(), "password", "base64");
        row("password base64, offset 1", "Basic " + (":" + kPassword).toBase64(), "password", "base64");
        row("password base64, offset 2", "Basic " + ("u:" + kPassword).toBase64(), "password", "base64");
        const QString wide = QString::fromLatin1(kPassword);
        row("password UTF-16",
            QByteArray("\x00\x0c", 2)
                + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2),
            "password", "UTF-16");
        row("code between words", "code: " + kCode + ", sent", "code", "clear");
        row("TOTP secret", "otpauth://totp/Vantra?secret=" + kTotp, "totp_secret", "clear");
        row("TOTP secret, lower case", "secret=" + kTotp.toLower(), "totp_secret", "lower case");
    }

    void finds_planted_secrets()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, form);
        QTemporaryDir dir;
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("logs/Vantra-2024-01-01.log")), "INFO start\n" + content));
        const auto findings = plantedScanner().scan(dir.path());
        QVERIFY2(!findings.isEmpty(), "nothing found");
        bool match = false;
        for (const auto &f : findings)
            match |= f.kind == kind && f.form.startsWith(form)
                && f.file == QLatin1String("logs/Vantra-2024-01-01.log");
        QVERIFY2(match, qPrintable(findings.first().toString()));
        for (const auto &f : findings) {
            // A report names the secret by its hash only.
            QVERIFY(!f.toString().toUtf8().contains(kPassword));
            QVERIFY(!f.toString().toUtf8().contains(kIdToken.split('.').last()));
        }
    }

    void no_false_alarms_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("code inside a longer number") << "area 09" + kCode + "000 value 0.5\n";
        QTest::newRow("code glued to digits") << "id=1" + kCode;
        QTest::newRow("token header and payload only") << kIdToken.left(kIdToken.lastIndexOf('.'));
        QTest::newRow("other base64") << QByteArray("Basic ") + QByteArray("u:Other#Pass1").toBase64();
        QTest::newRow("binary noise") << QByteArray(4096, '\xa5');
    }

    void no_false_alarms()
    {
        QFETCH(QByteArray, content);
        const auto findings = plantedScanner().scanBytes(QStringLiteral("f"), content);
        QVERIFY2(
            findings.isEmpty(), qPrintable(findings.isEmpty() ? QString() : findings.first().toString()));
    }

    void finds_secrets_in_file_names()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(
            dir.filePath(QStringLiteral("cache/") + QString::fromLatin1(kCode) + QStringLiteral(".json")),
            "{}"));
        const auto findings = plantedScanner().scan(dir.path());
        QCOMPARE(findings.size(), 1);
        QVERIFY(findings.first().file.endsWith(QLatin1String("(file name)")));
    }

    void reads_the_ledger()
    {
        QTemporaryDir dir;
        const QString ledger = dir.filePath(QStringLiteral("ledger.tsv"));
        QVERIFY(writeFile(ledger,
            "password\t" + kPassword.toBase64() + "\ncode\t" + kCode.toBase64() + "\nid_token\t"
                + kIdToken.toBase64() + "\npassword\t" + kPassword.toBase64() + "\nbroken line\n"));
        SecretsScanner scanner;
        QVERIFY(scanner.addLedger(ledger));
        QCOMPARE(scanner.secretCount(), 3);
        QCOMPARE(scanner.secretCount(QStringLiteral("password")), 1);
        QVERIFY(!scanner.addLedger(dir.filePath(QStringLiteral("missing.tsv"))));
        QCOMPARE(scanner.scanBytes(QStringLiteral("f"), "x " + kCode + " y").size(), 1);
    }

    void reads_password_literals()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a/tst_x.cpp")),
            R"(const QString p = QStringLiteral("Wrong#Pass1"); f(" Longer#1 "); g("com.x#Error1"); h("Ab#1");)"
            R"( i("not a password"); j("#hash"); k("Hello!\xDE");)"));
        SecretsScanner scanner;
        QCOMPARE(scanner.addPasswordLiterals(dir.path()), 3);
        QCOMPARE(scanner.scanBytes(QStringLiteral("f"), "login Wrong#Pass1").size(), 1);
        QCOMPARE(scanner.scanBytes(QStringLiteral("f"), "pw=Longer#1;").size(), 1);
    }

    // Runs first (fixture setup): nothing of an earlier run may be blamed on this one.
    void prepare()
    {
        const QString audit = auditDir();
        QVERIFY2(!audit.isEmpty(), "VANTRA_AUDIT_DIR is not set");
        for (const QString &name : { QStringLiteral("files"), QStringLiteral("stack") }) {
            QDir dir(audit + QLatin1Char('/') + name);
            QVERIFY2(!dir.exists() || dir.removeRecursively(), qPrintable(dir.path()));
        }
        QFile::remove(audit + QStringLiteral("/ledger.tsv"));
        QFile::remove(audit + QStringLiteral("/signed-in"));
        QVERIFY(QDir().mkpath(audit + QStringLiteral("/files/tmp")));
    }

    // Runs last (fixture cleanup). A run of a few tests in which nobody signed in (ctest -R ...) has
    // no ledger: its files are still scanned for the tests' password literals, and the checks that
    // the audit saw secrets at all are skipped. Every run of the whole label signs in (the remembered
    // session leaves a marker), so there a missing ledger fails.
    void scan()
    {
        const QString audit = auditDir();
        QVERIFY2(!audit.isEmpty(), "VANTRA_AUDIT_DIR is not set");
        SecretsScanner scanner;
        const bool ledger = scanner.addLedger(audit + QStringLiteral("/ledger.tsv"));
        const bool signedIn = QFile::exists(audit + QStringLiteral("/signed-in"));
        QVERIFY2(
            ledger || !signedIn, "no ledger: the dev stack recorded no secret (VANTRA_DEVSTACK_SECRETS_LOG)");
        QStringList kinds;
        for (const char *kind :
            { "password", "code", "totp_secret", "id_token", "access_token", "refresh_token", "session" })
            kinds << QStringLiteral("%1 %2")
                         .arg(scanner.secretCount(QLatin1String(kind)))
                         .arg(QLatin1String(kind));
        const int literals = scanner.addPasswordLiterals(QStringLiteral(VANTRA_TEST_SOURCES));
        SecretsScanner::Summary summary;
        const auto findings = scanner.scan(audit + QStringLiteral("/files"), &summary);
        qInfo("ledger: %s; password literals of the tests: %d; scanned %d files, %lld bytes, %d logs",
            qPrintable(kinds.join(QStringLiteral(", "))), literals, summary.files, summary.bytes,
            int(summary.logFiles.size()));
        QStringList lines;
        for (const auto &f : findings)
            lines << f.toString();
        QVERIFY2(findings.isEmpty(),
            qPrintable(QStringLiteral("secrets in the program's files:\n") + lines.join(QLatin1Char('\n'))));
        if (!ledger)
            QSKIP("nothing recorded: no test of this run signed in");
        // Not vacuous: the dev stack handed out secrets and the program's logs landed in the audit folder.
        QVERIFY2(scanner.secretCount(QStringLiteral("id_token")) > 0, "the ledger holds no ID token");
        QVERIFY2(!summary.logFiles.isEmpty(), "no log file below the audit folder");
    }
};

QTEST_GUILESS_MAIN(TestSecretsAudit)
#include "tst_secrets_audit.moc"
