// Which status changes of followed areas become desktop alerts, and that each is told once.
#include "src/notifications/desktop_alerts.h"

#include <QTest>

using namespace vantra;

Q_DECLARE_METATYPE(vantra::AlertStatus)

namespace {

using S = AlertStatus;
using Followed = DesktopAlertRules::Followed;

Followed area(const QString &name, AlertStatus status, int level = 2, bool allClears = true)
{
    return Followed { name, level, allClears, status };
}

} // namespace

class TestDesktopAlerts : public QObject {
    Q_OBJECT

private slots:
    void which_changes_are_told_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allClears");
        QTest::addColumn<AlertStatus>("before");
        QTest::addColumn<AlertStatus>("after");
        QTest::addColumn<bool>("told");
        // One line per level and all-clear switch; x = told, for the changes in this order.
        const struct {
            S before, after;
            const char *name;
        } changes[] = { { S::green, S::yellow, "green>yellow" }, { S::green, S::red, "green>red" },
            { S::yellow, S::red, "yellow>red" }, { S::red, S::yellow, "red>yellow" },
            { S::red, S::green, "red>green" }, { S::yellow, S::green, "yellow>green" } };
        const struct {
            int level;
            bool allClears;
            const char *told;
        } lines[] = { { 0, false, "------" }, { 0, true, "------" }, { 1, false, "-xx---" },
            { 1, true, "-xxxx-" }, { 2, false, "xxx---" }, { 2, true, "xxxxxx" } };
        for (const auto &line : lines)
            for (int i = 0; i < 6; ++i)
                QTest::addRow(
                    "level %d, all-clears %s, %s", line.level, line.allClears ? "on" : "off", changes[i].name)
                    << line.level << line.allClears << changes[i].before << changes[i].after
                    << (line.told[i] == 'x');
        // No change, and no known status on either side, is never told.
        QTest::newRow("red stays red") << 2 << true << S::red << S::red << false;
        QTest::newRow("from no index to red") << 2 << true << S::unknown << S::red << false;
        QTest::newRow("from red to no index") << 2 << true << S::red << S::unknown << false;
    }
    void which_changes_are_told()
    {
        QFETCH(int, level);
        QFETCH(bool, allClears);
        QFETCH(AlertStatus, before);
        QFETCH(AlertStatus, after);
        QFETCH(bool, told);
        QCOMPARE(DesktopAlertRules::raises(level, allClears, before, after), told);
    }

    void refreshes_tell_each_change_once()
    {
        DesktopAlertRules rules;
        const QString home = QStringLiteral("DE-BY-09162");
        const QString other = QStringLiteral("DE-BY-09372");
        // The first load after sign-in tells nothing, however red it is.
        QCOMPARE(rules.update({ area(home, S::red), area(other, S::green) }), QStringList());
        QCOMPARE(rules.update({ area(home, S::yellow), area(other, S::red) }), QStringList({ home, other }));
        QCOMPARE(rules.update({ area(home, S::yellow), area(other, S::red) }), QStringList());
        // A refresh without an index keeps the last status: the same red is not told again.
        QCOMPARE(rules.update({ area(home, S::yellow), area(other, S::unknown) }), QStringList());
        QCOMPARE(rules.update({ area(home, S::yellow), area(other, S::red) }), QStringList());
        // An area followed from now on is only recorded at first sight.
        const QString added = QStringLiteral("DE-BY-09161");
        QCOMPARE(rules.update({ area(home, S::yellow), area(added, S::red) }), QStringList());
        QCOMPARE(rules.update({ area(home, S::yellow), area(added, S::green) }), QStringList({ added }));
        // One followed again after a pause starts afresh.
        QCOMPARE(rules.update({ area(home, S::yellow), area(other, S::green) }), QStringList());
        // The level of each area counts: red only, no all-clears.
        QCOMPARE(rules.update({ area(home, S::green, 1, false), area(other, S::yellow, 1, false) }),
            QStringList());
        QCOMPARE(rules.update({ area(home, S::red, 1, false), area(other, S::red, 1, false) }),
            QStringList({ home, other }));
        // After sign-out the next load is a first load again.
        rules.reset();
        QCOMPARE(rules.update({ area(home, S::green), area(other, S::green) }), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDesktopAlerts)
#include "tst_desktop_alerts.moc"
