#include "main.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QResource>
#include <QTest>

using namespace vantra;

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Every shipped font is registered, read in place from uncompressed resources (a compressed
    // one would be loaded through a decompressed copy that stays in memory for the whole run).
    void bundled_fonts()
    {
        for (const char *path : { ":/assets/fonts/Roboto-Regular.ttf", ":/assets/fonts/Roboto-Medium.ttf",
                 ":/assets/fonts/Roboto-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf" }) {
            const QResource resource(QString::fromLatin1(path));
            QVERIFY2(resource.isValid(), path);
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        }
        const QStringList families = loadBundledFonts();
        QCOMPARE(families.count(QStringLiteral("Roboto")), 3);
        QVERIFY(families.contains(QStringLiteral("Material Icons")));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Roboto")));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
        // The regular face draws text, and the icon font has the glyph the login page's gear uses.
        QVERIFY(QFontDatabase::styles(QStringLiteral("Roboto")).contains(QStringLiteral("Regular")));
        QVERIFY(QFontMetrics(QFont(QStringLiteral("Material Icons"))).inFontUcs4(0xe8b8));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
