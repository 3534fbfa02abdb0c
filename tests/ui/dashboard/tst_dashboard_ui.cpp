// The dashboard offscreen against the dev stack's test profile, signed in as
// the demo user: down a factor group to a measurement signal table and back up
// with the up button and the breadcrumbs; the narrow layout and the area choice.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "common/widgets/connection_status.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "pages/situation/situation_view_controller.h"
#include "run_to_end.h"
#include "running_app.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "token_provider.h"
#include "ui_driver.h"

#include <QJsonObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace vantra;
using namespace vantra::testing;

namespace {

bool reallyShown(QQuickItem *item)
{
    if (!item || !item->isVisible() || item->opacity() <= 0 || item->width() <= 0 || item->height() <= 0)
        return false;
    // Its centre inside the window: not scrolled out of a list, not sliding in.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return QRectF(QPointF(0, 0), item->window()->size()).contains(centre);
}

} // namespace

class TestDashboardUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    TokenProvider *m_provider = nullptr;
    QQuickView *m_view = nullptr;

    QStringList breadcrumbs()
    {
        QStringList texts;
        for (int i = 0;; ++i) {
            QQuickItem *crumb = find(QStringLiteral("SituationView_Breadcrumb_%1").arg(i));
            if (!crumb)
                return texts;
            texts << QQmlProperty::read(crumb, QStringLiteral("text")).toString();
        }
    }

    SituationService *situation() { return SituationService::getInstance(); }

    // The scene rectangles of the factor cards on show.
    QList<QRectF> cardRects()
    {
        QList<QRectF> rects;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->objectName().startsWith(QLatin1String("SituationView_Card_")) && item->width() > 0)
                rects << QRectF(item->mapToScene(QPointF(0, 0)), item->size());
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(m_view->contentItem());
        return rects;
    }

    // Empty when the cards lie in lines without overlap or gaps: 15 apart in a line, 5 between
    // lines, each line as tall as its tallest card.
    QString cardLayoutFault()
    {
        QList<QRectF> rects = cardRects();
        if (rects.isEmpty())
            return QStringLiteral("no cards");
        std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) {
            return qFuzzyCompare(a.y(), b.y()) ? a.x() < b.x() : a.y() < b.y();
        });
        for (int i = 0; i < rects.size(); ++i)
            for (int j = i + 1; j < rects.size(); ++j)
                if (rects[i].intersects(rects[j]))
                    return QStringLiteral("cards %1 and %2 overlap").arg(i).arg(j);
        qreal lineTop = rects.first().y();
        qreal lineBottom = rects.first().bottom();
        for (int i = 1; i < rects.size(); ++i) {
            if (qAbs(rects[i].y() - lineTop) < 0.5) {
                if (qAbs(rects[i].x() - rects[i - 1].right() - 15) > 0.5)
                    return QStringLiteral("card %1 is not 15 from its neighbour").arg(i);
                lineBottom = qMax(lineBottom, rects[i].bottom());
                continue;
            }
            if (qAbs(rects[i].y() - lineBottom - 5) > 0.5)
                return QStringLiteral("line of card %1 starts %2 below the last")
                    .arg(i)
                    .arg(rects[i].y() - lineBottom);
            lineTop = rects[i].y();
            lineBottom = rects[i].bottom();
        }
        return QString();
    }

    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!situation()->isLoading(), 20000); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithGeocoder);
        m_provider = new TokenProvider();
        m_provider->token = m_devstack.signIn(QStringLiteral("demo@vantra.test"));
        QVERIFY2(!m_provider->token.isEmpty(), qPrintable(m_devstack.lastError()));
        AuthenticationService::installInstance(m_provider);

        m_store.write(
            QStringLiteral("Locale"), qEnvironmentVariable("VANTRA_UI_LOCALE", QStringLiteral("en_US")));
        m_store.write(
            QStringLiteral("UiTheme"), qEnvironmentVariable("VANTRA_UI_THEME", QStringLiteral("light")));
        m_view = new QQuickView;
        view = m_view;
        shown = reallyShown;
        QVERIFY(startApp(m_view, &m_store));
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);

        // What a sign-in leaves behind: the provider reports the user, the situation refresh runs.
        m_provider->signIn();
        if (!situation()->isStarted())
            situation()->start();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("DashboardPage")), 20000);
        // The service names areas in the user's language; the walks below expect English.
        if (qEnvironmentVariableIsSet("VANTRA_UI_LOCALE"))
            QTRY_COMPARE_WITH_TIMEOUT(
                situation()->selectedAreaCN().value_or(QString()), QStringLiteral("K:09162"), 20000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("SituationView_Text_Area")),
                QStringLiteral("M\u00fcnchen (urban district)"), 20000);
        waitIdle();
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void walk_down_and_up()
    {
        // Area level: one disabled breadcrumb, the up button disabled, the home card in the panel.
        QCOMPARE(breadcrumbs(), QStringList { QStringLiteral("M\u00fcnchen (urban district)") });
        QVERIFY(!enabled(QStringLiteral("SituationView_Breadcrumb_0")));
        QVERIFY(!enabled(QStringLiteral("SituationView_Button_NavigateUp")));
        QVERIFY(find(QStringLiteral("DashboardPage_SizedBox_HomeArea")));
        QVERIFY(find(QStringLiteral("DashboardPage_Button_Refresh")));
        QCOMPARE(textOf(QStringLiteral("DashboardPage_Button_AllAreas")), QStringLiteral("Select area"));
        screenshot(QStringLiteral("dashboard_area"));

        // Down: the weather group, then the heat measurement.
        clickWhenThere(QStringLiteral("SituationView_Card_K:09162.weather"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Weather"), 20000);
        QCOMPARE(breadcrumbs(), QStringList { QStringLiteral("M\u00fcnchen (urban district)") });
        QVERIFY(enabled(QStringLiteral("SituationView_Breadcrumb_0")));
        QVERIFY(enabled(QStringLiteral("SituationView_Button_NavigateUp")));
        waitIdle();
        screenshot(QStringLiteral("dashboard_weather"));
        clickWhenThere(QStringLiteral("SituationView_Card_K:09162.weather.heat"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Heat"), 20000);
        QCOMPARE(breadcrumbs(),
            (QStringList { QStringLiteral("M\u00fcnchen (urban district)"), QStringLiteral("Weather") }));
        waitIdle();
        const FactorSignalDataList heat
            = situation()->getFactorSignalData(QStringLiteral("K:09162.weather.heat"));
        QVERIFY(heat.size() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("SituationView_SignalCard_0")), 20000);
        screenshot(QStringLiteral("dashboard_heat_signals"));

        // The table of the first signal; the next page becomes the selected signal.
        clickWhenThere(QStringLiteral("SituationView_SignalCard_0"));
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("1 / %1").arg(heat.size()));
        QCOMPARE(situation()->selectedSignalID(), heat[0]->signalId);
        QVERIFY(find(QStringLiteral("SignalTable_Table")));
        screenshot(QStringLiteral("dashboard_heat_table"));
        // In a low window the last rows are below the fold: the bottom edge says so until the
        // table is scrolled to its end.
        {
            QQuickItem *table = find(QStringLiteral("SignalTable_Table"));
            // The page's own flickable: the nearest one above the table.
            QQuickItem *page = table ? table->parentItem() : nullptr;
            while (page && !page->inherits("QQuickFlickable"))
                page = page->parentItem();
            QVERIFY(page);
            m_view->resize(1280, 420);
            QTRY_VERIFY(page->property("contentHeight").toReal() > page->height() + 1);
            auto hint = [&] {
                for (QQuickItem *item : findItems(page, QStringLiteral("SignalTable_ScrollHint")))
                    return item->isVisible();
                return false;
            };
            QTRY_VERIFY(hint());
            screenshot(QStringLiteral("dashboard_heat_table_low"));
            page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
            QTRY_VERIFY(!hint());
            page->setProperty("contentY", 0);
        }
        m_view->resize(1280, 720);
        clickWhenThere(QStringLiteral("SignalTable_Button_NextPage"));
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("2 / %1").arg(heat.size()));
        QTRY_COMPARE(situation()->selectedSignalID(), heat[1]->signalId);
        clickWhenThere(QStringLiteral("SignalTable_Button_PrevPage"));
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("1 / %1").arg(heat.size()));
        clickWhenThere(QStringLiteral("SignalTable_Button_PrevPage"));
        QTest::qWait(400);
        QCOMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("1 / %1").arg(heat.size()));

        // Up: from the table to the cards of the same factor, then to the group.
        clickWhenThere(QStringLiteral("SituationView_Button_NavigateUp"));
        QTRY_VERIFY(find(QStringLiteral("SituationView_SignalCard_0")));
        QVERIFY(!find(QStringLiteral("SignalTable_Table")));
        QCOMPARE(textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Heat"));
        QCOMPARE(situation()->factorStackDepth(), 2);
        clickWhenThere(QStringLiteral("SituationView_Button_NavigateUp"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Weather"), 20000);
        waitIdle();

        // Down again and back with the breadcrumbs: the group's button, then the area's.
        clickWhenThere(QStringLiteral("SituationView_Card_K:09162.weather.rain"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Heavy rain"), 20000);
        waitIdle();
        clickWhenThere(QStringLiteral("SituationView_SignalCard_0"));
        QTRY_VERIFY(find(QStringLiteral("SignalTable_Table")));
        clickWhenThere(QStringLiteral("SituationView_Breadcrumb_1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("SituationView_Text_Area")), QStringLiteral("Weather"), 20000);
        QVERIFY(!situation()->selectedSignalID());
        waitIdle();
        clickWhenThere(QStringLiteral("SituationView_Breadcrumb_0"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("SituationView_Text_Area")),
            QStringLiteral("M\u00fcnchen (urban district)"), 20000);
        QCOMPARE(situation()->factorStackDepth(), 0);
        QVERIFY(!enabled(QStringLiteral("SituationView_Button_NavigateUp")));
    }

    // Switching areas, wide and narrow, the factor cards never overlap nor leave gaps between
    // their lines, whatever the height of the cards the last area had.
    void cards_never_overlap()
    {
        waitIdle();
        QStringList names;
        for (Area *area : situation()->getAreas())
            if (area->canonicalName().startsWith(QLatin1String("K:"))
                || area->canonicalName().startsWith(QLatin1String("L:")))
                names << area->canonicalName();
        names.sort();
        QVERIFY(names.size() >= 3);
        const QString home = situation()->selectedAreaCN().value_or(QString());
        names = names.mid(0, 4);
        names << home;
        int checked = 0;
        QSet<QString> withoutFactors;
        for (const QSize size : { QSize(1280, 720), QSize(900, 720), QSize(500, 720) }) {
            m_view->resize(size);
            for (const QString &name : names) {
                if (withoutFactors.contains(name))
                    continue;
                situation()->selectArea(situation()->getAreaByCN(name));
                waitIdle();
                QTRY_COMPARE_WITH_TIMEOUT(situation()->selectedAreaCN().value_or(QString()), name, 20000);
                // Areas without factors show none.
                if (!QTest::qWaitFor([&] { return !cardRects().isEmpty(); }, 10000)) {
                    withoutFactors.insert(name);
                    continue;
                }
                ++checked;
                QTRY_COMPARE_WITH_TIMEOUT(cardLayoutFault(), QString(), 5000);
            }
        }
        QVERIFY(checked >= 6);
        m_view->resize(1280, 720);
        QTRY_COMPARE_WITH_TIMEOUT(cardLayoutFault(), QString(), 5000);
    }

    // Narrow window: bottom bar with home card and "Select area"; the area choice marks a favourite
    // and the wide panel lists it at once.
    void narrow_layout_and_area_choice()
    {
        waitIdle();
        m_view->resize(500, 720);
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_BottomBar")));
        QVERIFY(!find(QStringLiteral("DashboardPage_SidePanel")));
        QVERIFY(find(QStringLiteral("DashboardPage_SizedBox_HomeArea")));
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_Card_SelectArea")));
        screenshot(QStringLiteral("dashboard_narrow"));

        // The navigation popup switches the view.
        clickWhenThere(QStringLiteral("DashboardPage_Button_NavigationPopup"));
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_Menu_Map")));
        QTRY_VERIFY(QQmlProperty::read(
            popupOf(find(QStringLiteral("DashboardPage_Menu_Map"))), QStringLiteral("opened"))
                        .toBool());
        screenshot(QStringLiteral("dashboard_narrow_menu"));
        clickWhenThere(QStringLiteral("DashboardPage_Menu_Map"));
        QTRY_COMPARE(textOf(QStringLiteral("DashboardPage_Text_Title")), QStringLiteral("Map"));
        QTRY_VERIFY(!find(QStringLiteral("SituationView")));
        clickWhenThere(QStringLiteral("DashboardPage_Button_NavigationPopup"));
        clickWhenThere(QStringLiteral("DashboardPage_Menu_Situation"));
        QTRY_COMPARE(textOf(QStringLiteral("DashboardPage_Text_Title")), QStringLiteral("Situation"));
        QTRY_VERIFY(find(QStringLiteral("SituationView")));

        clickWhenThere(QStringLiteral("DashboardPage_Card_SelectArea"));
        QTRY_VERIFY(find(QStringLiteral("AllAreasPage")));
        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        QTRY_VERIFY(!QQmlProperty::read(navigator, QStringLiteral("busy")).toBool());
        QQuickItem *filter = nullptr;
        QTRY_VERIFY((filter = find(QStringLiteral("AllAreasPage_TextField_Search"))));
        // Home first, then by name.
        QTRY_VERIFY(find(QStringLiteral("K:09162")));
        click(filter);
        QTRY_VERIFY(filter->hasActiveFocus());
        for (const char c : QByteArray("GARCH"))
            QTest::keyClick(m_view, c);
        QTRY_VERIFY(!find(QStringLiteral("K:09162")));
        QVERIFY(find(QStringLiteral("G:09184119")));
        screenshot(QStringLiteral("area_choice_filtered"));
        clickWhenThere(QStringLiteral("AllAreasPage_Button_Favorite_G:09184119"));
        QTRY_VERIFY(situation()->getAreaByCN(QStringLiteral("G:09184119"))->isFavorite());

        // Choosing closes the page and selects the area.
        clickWhenThere(QStringLiteral("G:09184119"));
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AllAreasPage")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("SituationView_Text_Area")),
            QStringLiteral("Garching b. M\u00fcnchen"), 20000);
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_Card_Second")));
        waitIdle();
        screenshot(QStringLiteral("dashboard_narrow_selected"));

        m_view->resize(1280, 720);
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_SidePanel")));
        QTRY_VERIFY(find(QStringLiteral("DashboardPage_Card_G:09184119")));
        // A favourite's card shows the star, a card that is only selected the location pin.
        QCOMPARE(find(QStringLiteral("DashboardPage_Card_G:09184119"))->property("iconOverride").toString(),
            QString(QChar(0xe838)));
        situation()->removeFavorite(QStringLiteral("G:09184119"));
        // Still selected: it stays in the list.
        QVERIFY(find(QStringLiteral("DashboardPage_Card_G:09184119")));
        QTRY_COMPARE(
            find(QStringLiteral("DashboardPage_Card_G:09184119"))->property("iconOverride").toString(),
            QString(QChar(0xe0c8)));
        screenshot(QStringLiteral("dashboard_wide_selected"));
    }

    // The service drops every request: the situation view says it is offline and since when, the
    // notice stays clear of the signal table's pager; once the service answers again the next try
    // (5 s after the loss) brings the data back and says so.
    void offline_banner_and_recovery()
    {
        waitIdle();
        // Any language (VANTRA_UI_LOCALE): the texts come from the program itself.
        const auto selectedFactor = [this] {
            Factor *factor = situation()->getSelectedFactor();
            return factor ? factor->canonicalName() : QString();
        };
        clickWhenThere(QStringLiteral("SituationView_Card_K:09162.weather"));
        QTRY_COMPARE_WITH_TIMEOUT(selectedFactor(), QStringLiteral("K:09162.weather"), 20000);
        waitIdle();
        clickWhenThere(QStringLiteral("SituationView_Card_K:09162.weather.heat"));
        QTRY_COMPARE_WITH_TIMEOUT(selectedFactor(), QStringLiteral("K:09162.weather.heat"), 20000);
        waitIdle();
        clickWhenThere(QStringLiteral("SituationView_SignalCard_0"));
        QTRY_VERIFY(find(QStringLiteral("SignalTable_Pager")));
        QVERIFY(!find(QStringLiteral("SituationView_Banner_Offline")));
        QVERIFY(!find(QStringLiteral("SituationCard_LastUpdated"))); // the panel's area cards show no age
        const std::optional<qint64> lastData = situation()->lastDataMs();
        QVERIFY(lastData);

        QVERIFY(m_devstack.injectFault(QJsonObject { { QStringLiteral("path"), QStringLiteral("/clientv1/") },
                    { QStringLiteral("match"), QStringLiteral("prefix") },
                    { QStringLiteral("action"), QStringLiteral("drop") } })
            >= 0);
        auto failing = situation()->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("SituationView_Banner_Offline")), 30000);
        QCOMPARE(textOf(QStringLiteral("SituationView_Text_Offline")),
            SituationViewController::offlineBannerText(lastData, SituationClock::current().nowMs()));
        QVERIFY(textOf(QStringLiteral("SituationView_Text_Offline")).startsWith(QStringLiteral("Offline ")));
        QTRY_COMPARE(textOf(QStringLiteral("Snackbar_Text")), connectionLostText());
        QQuickItem *pager = find(QStringLiteral("SignalTable_Pager"));
        QQuickItem *notice = nullptr;
        QTRY_VERIFY((notice = find(QStringLiteral("Snackbar"))));
        QTRY_VERIFY(!QRectF(notice->mapToScene(QPointF(0, 0)), notice->size())
                         .intersects(QRectF(pager->mapToScene(QPointF(0, 0)), pager->size())));
        // The cards' ages are muted, also those that show none while connected.
        QVERIFY(find(QStringLiteral("SituationCard_LastUpdated")));
        screenshot(QStringLiteral("dashboard_offline"));

        QVERIFY(m_devstack.clearFaults());
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("SituationView_Banner_Offline")), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("Snackbar_Text")), connectionRestoredText(), 10000);
        if (QLocale().language() == QLocale::English)
            QCOMPARE(connectionRestoredText(), QStringLiteral("Connection restored"));
        QVERIFY(*situation()->lastDataMs() >= *lastData);
        QCOMPARE(situation()->retryAttempt(), 0);
        QVERIFY(find(QStringLiteral("SignalTable_Table")));
        screenshot(QStringLiteral("dashboard_restored"));
    }

    // The sparkline of the selected area in the header, empty until the index moved, and the
    // same trend in the details of the home card (a right click).
    void session_trend()
    {
        waitIdle();
        QQuickItem *chart = nullptr;
        QTRY_VERIFY((chart = find(QStringLiteral("SituationView_Chart_Trend"))));
        QVERIFY(reallyShown(chart));
        const QString area = situation()->selectedAreaCN().value_or(QString());
        const QString home = situation()->getHomeArea() ? situation()->getHomeArea()->canonicalName() : area;
        QCOMPARE(QQmlProperty::read(chart, QStringLiteral("drawn")).toBool(),
            situation()->trend().points(area).size() >= 2);
        // The dev stack's indices take one step per minute of its clock.
        for (int i = 0; i < 20
             && (situation()->trend().points(area).size() < 4
                 || situation()->trend().points(home).size() < 2);
             ++i) {
            QVERIFY(m_devstack.advanceClock(60));
            runToEnd(situation()->refresh());
        }
        QVERIFY(situation()->trend().points(area).size() >= 4);
        QTRY_VERIFY(QQmlProperty::read(chart, QStringLiteral("drawn")).toBool());
        QCOMPARE(QQmlProperty::read(chart, QStringLiteral("pointCount")).toInt(),
            situation()->trend().points(area).size());
        screenshot(QStringLiteral("dashboard_trend"));

        QQuickItem *card = find(QStringLiteral("DashboardPage_SizedBox_HomeArea"));
        QVERIFY(reallyShown(card));
        QTest::mouseClick(m_view, Qt::RightButton, {},
            card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QQuickItem *details = nullptr;
        QTRY_VERIFY((details = find(QStringLiteral("SituationCard_Chart_Trend"))));
        QTRY_VERIFY(QQmlProperty::read(details, QStringLiteral("drawn")).toBool());
        QVERIFY(details->height() >= 40);
        QTRY_VERIFY(QQmlProperty::read(popupOf(details), QStringLiteral("opened")).toBool());
        screenshot(QStringLiteral("dashboard_trend_details"));
        clickWhenThere(QStringLiteral("QelSimpleDialogs_Cancel_Button"));
        QTRY_VERIFY(!find(QStringLiteral("SituationCard_Chart_Trend")));
    }
};

QTEST_MAIN(TestDashboardUi)
#include "tst_dashboard_ui.moc"
