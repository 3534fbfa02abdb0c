// The contrast measure the ui contrast test uses: luminance, ratio, the background found around a text.

#include "contrast.h"

#include <QTest>

using namespace vantra::testing;

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The expected ratios follow (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top:
        // black on white gives 1.05 / 0.05 = 21, and two equal colours give 1.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor("#2196f3") << QColor("#2196f3") << 1.0;
        // The two greys either side of the 4.5 threshold on white.
        QTest::newRow("grey 77 fails") << QColor("#777777") << QColor(Qt::white) << 4.478;
        QTest::newRow("grey 76 passes") << QColor("#767676") << QColor(Qt::white) << 4.542;
        QTest::newRow("white on blue 500") << QColor(Qt::white) << QColor("#2196f3") << 3.124;
        // Blue 700 reaches 4.5 under white text, while blue 500 above gets only 3.124.
        QTest::newRow("white on blue 700") << QColor(Qt::white) << QColor("#1976d2") << 4.602;
        QTest::newRow("amber on white") << QColor("#ffc107") << QColor(Qt::white) << 1.630;
        // Amber fails badly on white but passes easily on dark grey, so one status colour cannot
        // serve both themes unchanged.
        QTest::newRow("amber on dark grey") << QColor("#ffc107") << QColor("#303030") << 8.097;
    }

    void ratio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // Expected values carry three decimals, so a tolerance of 0.005 allows only rounding; on
        // failure the message shows the measured ratio.
        QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.005, qPrintable(QString::number(contrastRatio(a, b))));
        // Swapping the arguments must not change the result, so callers need not know which colour
        // is the lighter one.
        QCOMPARE(contrastRatio(b, a), contrastRatio(a, b));
    }

    void luminance_and_composite()
    {
        QCOMPARE(relativeLuminance(Qt::black), 0.0);
        QCOMPARE(relativeLuminance(Qt::white), 1.0);
        // Pure red has only a red channel, so its luminance equals the red weight 0.2126 exactly.
        QVERIFY(qAbs(relativeLuminance(Qt::red) - 0.2126) < 1e-6);
        // Secondary text is the foreground at an alpha: it is measured as it lands on the background.
        const QColor half = composite(QColor(255, 255, 255, 128), Qt::black);
        // White at alpha 128 over black gives 255 × 128 / 255 ≈ 128 per channel; one unit of slack
        // covers rounding, and the three channels must stay equal.
        QVERIFY(qAbs(half.red() - 128) <= 1 && half.red() == half.green() && half.green() == half.blue());
        // An opaque foreground covers the background entirely, so compositing returns it
        // unchanged.
        QCOMPARE(composite(QColor(Qt::blue), Qt::white), QColor(Qt::blue));
        // Black at alpha 138 on white lands on grey 117: just above 4.5.
        QVERIFY(qAbs(contrastRatio(composite(QColor(0, 0, 0, 138), Qt::white), Qt::white) - 4.61) < 0.02);
    }

    void required_ratio_data()
    {
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("graphic");
        QTest::addColumn<double>("required");
        QTest::newRow("body 14 px") << 14.0 << false << false << 4.5;
        // 18 px is 13.5 pt, below the 14 pt from which bold text counts as large, so the body
        // requirement of 4.5 still holds.
        QTest::newRow("18 px bold is not large") << 18.0 << true << false << 4.5;
        // 14 pt is 14 × 4 / 3 ≈ 18.67 px, so bold text from this size needs only 3:1.
        QTest::newRow("14 pt bold") << 18.67 << true << false << 3.0;
        QTest::newRow("22 px regular") << 22.0 << false << false << 4.5;
        // 24 px is 18 pt, the size from which regular text counts as large; 22 px just below it
        // still needs 4.5.
        QTest::newRow("24 px regular") << 24.0 << false << false << 3.0;
        // A graphic glyph needs 3:1 whatever its pixel size.
        QTest::newRow("icon glyph") << 14.0 << false << true << 3.0;
    }

    void required_ratio()
    {
        QFETCH(double, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, graphic);
        QFETCH(double, required);
        QCOMPARE(requiredRatio(pixelSize, bold, graphic), required);
    }

    void background_data()
    {
        QTest::addColumn<QList<QColor>>("ring");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QList<QColor>>("backgrounds");
        QTest::addColumn<double>("worst");
        const QColor white(Qt::white), black(Qt::black), tint("#fff3cd");
        // Builds the sampled ring by repeating each colour its count times: 90 white and 10 black
        // give 100 samples, 10 % of them black.
        auto ring = [](QList<std::pair<QColor, int>> parts) {
            QList<QColor> colours;
            for (const auto &[colour, count] : parts)
                colours << QList<QColor>(count, colour);
            return colours;
        };
        // An icon reaching into the ring stays below the share and does not count.
        QTest::newRow("plain field, an intruder")
            << ring({ { white, 90 }, { black, 10 } }) << black << QList<QColor> { white } << 21.0;
        // Anti-aliased shades of the same colour fall into one bin.
        QTest::newRow("shades in one bin") << ring({ { QColor("#303030"), 50 }, { QColor("#323232"), 50 } })
                                           << white << QList<QColor> { QColor("#313131") } << 13.0;
        // A tinted card half over its gradient: measured against the worse of the two.
        QTest::newRow("gradient, the worse counts")
            << ring({ { white, 50 }, { tint, 50 } }) << QColor("#ffc107") << QList<QColor> { white, tint }
            << 1.47;
        // With no samples there are no candidates, and the ratio reported is 21, the largest
        // possible.
        QTest::newRow("nothing around") << QList<QColor>() << black << QList<QColor>() << 21.0;
    }

    void background()
    {
        QFETCH(QList<QColor>, ring);
        QFETCH(QColor, text);
        QFETCH(QList<QColor>, backgrounds);
        QFETCH(double, worst);
        QList<QColor> found = backgroundCandidates(ring);
        // Candidate order is not part of the contract, so both lists are sorted by packed RGB
        // before they are compared.
        std::sort(
            found.begin(), found.end(), [](const QColor &a, const QColor &b) { return a.rgb() < b.rgb(); });
        std::sort(backgrounds.begin(), backgrounds.end(),
            [](const QColor &a, const QColor &b) { return a.rgb() < b.rgb(); });
        QCOMPARE(found, backgrounds);
        // The text is measured against each candidate and the lowest ratio is reported: amber
        // gives about 1.63 on white but 1.47 on the tint, so 1.47 is expected.
        const Measured measured = worstContrast(text, ring);
        QVERIFY2(qAbs(measured.ratio - worst) < 0.05, qPrintable(QString::number(measured.ratio)));
    }
};

QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
