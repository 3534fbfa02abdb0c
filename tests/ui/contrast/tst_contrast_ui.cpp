// Every visible text of each page and dialog, rendered offscreen in the light and the dark theme,
// against the pixels really drawn around it: 4.5:1 at least (3:1 for large text and icon glyphs).

#include "authentication/authentication_service.h"
#include "common/snackbar.h"
#include "contrast.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QFont>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Account used by signIn. Its password comes from the dev stack fixture.
const QString kManager = QStringLiteral("demo@vantra.test");

bool isText(const QQuickItem *item)
{
    // The three Qt Quick text item classes count as text.
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit");
}

// Product of the opacities up to the window: a faded text is not what the user reads at rest.
qreal effectiveOpacity(const QQuickItem *item)
{
    // Multiplies the opacities from the item up to the root: a child at 0.8 under a parent at 0.5
    // gives 0.4.
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// How an item is found again when it fails: its name or text and its named ancestors.
QString describe(const QQuickItem *item)
{
    QStringList chain;
    // Up to six named ancestors, nearest first. Unnamed ancestors are skipped and do not count
    // toward the six.
    for (const QQuickItem *i = item->parentItem(); i && chain.size() < 6; i = i->parentItem())
        if (!i->objectName().isEmpty())
            chain << i->objectName();
    // Text is cut to 40 characters. An unnamed item is shown by its class name instead.
    const QString text = QQmlProperty::read(item, QStringLiteral("text")).toString().left(40);
    return QStringLiteral("\"%1\" %2 in %3")
        .arg(text,
            item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                         : item->objectName(),
            chain.join(QStringLiteral(" < ")));
}

// The box the glyphs take inside a text item, in item coordinates.
QRectF glyphBox(const QQuickItem *item)
{
    // Properties an item lacks read as 0, so a text type without padding gets a zero margin.
    auto real = [item](const char *name) { return item->property(name).toReal(); };
    const qreal left = real("leftPadding"), right = real("rightPadding");
    const qreal top = real("topPadding"), bottom = real("bottomPadding");
    // Content larger than the space inside the padding is cut to that space, so overflowing text
    // does not widen the box.
    const qreal w = std::min(real("contentWidth"), item->width() - left - right);
    const qreal h = std::min(real("contentHeight"), item->height() - top - bottom);
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    const qreal freeX = item->width() - left - right - w;
    const qreal freeY = item->height() - top - bottom - h;
    // Free space goes according to the alignment: width 200, no padding, contentWidth 80 and
    // AlignHCenter give x = 60.
    const qreal x = left
        + (horizontal & Qt::AlignRight          ? freeX
                : horizontal & Qt::AlignHCenter ? freeX / 2
                                                : 0);
    const qreal y = top + (vertical & Qt::AlignBottom ? freeY : vertical & Qt::AlignVCenter ? freeY / 2 : 0);
    // At least 1×1, so an empty content size still yields a ring to sample.
    return QRectF(x, y, std::max<qreal>(w, 1), std::max<qreal>(h, 1));
}

// The pixels of a ring 2 pixels wide, 1 pixel outside the glyph box, inside the window and
// inside every clipping ancestor (in device pixels: the test also runs on scaled screens).
QList<QColor> ringAround(const QQuickItem *item, const QImage &window)
{
    // The grab does not always carry its pixel ratio: taken from the sizes.
    const qreal dpr = window.width() / std::max<qreal>(1, item->window()->width());
    auto device = [dpr](const QRectF &r) { return QRectF(r.topLeft() * dpr, r.size() * dpr); };
    // Starts as the whole image and is narrowed by every clipping ancestor, converted to device
    // pixels.
    QRectF visible = QRectF(QPointF(0, 0), window.size());
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem())
        if (i->clip())
            visible &= device(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    // inner is the glyph box grown by 1 pixel on each side, and outer is 2 pixels larger again.
    // Each pixel of outer that is not in inner, and whose centre lies in the visible area, is
    // sampled. A 10×4 inner box gives 14×8 − 40 = 72 pixels.
    const QRect inner = device(item->mapRectToScene(glyphBox(item))).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect outer = inner.adjusted(-2, -2, 2, 2);
    QList<QColor> ring;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y) || !visible.contains(QPointF(x + 0.5, y + 0.5)))
                continue;
            ring << window.pixelColor(x, y);
        }
    return ring;
}

// The popup item on top while a modal popup is open: only its texts are read then.
QQuickItem *topModalPopup(QQuickItem *root)
{
    QQuickItem *top = nullptr;
    // A visible popup item ends the descent into its branch whether it is modal or not. It is kept
    // only when its QObject parent's modal property is true. A later modal popup in depth-first
    // child order replaces an earlier one.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->inherits("QQuickPopupItem") && item->isVisible()) {
            if (QObject *popup = item->parent(); popup && popup->property("modal").toBool())
                top = item;
            return;
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return top;
}

bool inside(const QQuickItem *item, const QQuickItem *ancestor)
{
    // Also true when item is ancestor itself.
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

// One instance and one view serve all slots. Qt runs the slots in declaration order, and nothing
// signs out, so the signed-out pages are tested first and every later slot inherits the previous
// one's session and screen. Each data row sets the "dark" column read by useTheme and
// contrastFaults.
class TestContrastUi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    QQuickView *m_view = nullptr;
    UiDriver m_ui;
    // Running total over all checks. It is only ever increased.
    int m_measured = 0;

    SystemService *system() const { return SystemService::instanceIfReady(); }

    void signIn()
    {
        auto *provider = AuthenticationService::instanceIfReady();
        // Returns at once when a session exists. Otherwise it logs in and waits up to 20 s each
        // for authentication, the dashboard page and the weather card.
        if (provider->isAuthenticated())
            return;
        system()->login(kManager, DevstackFixture::fixturePassword(kManager), false);
        QTRY_VERIFY_WITH_TIMEOUT(provider->isAuthenticated(), 20000);
        QVERIFY(m_ui.waitFor("DashboardPage", 20000));
        QTRY_VERIFY_WITH_TIMEOUT(m_ui.find("SituationView_Card_K:09162.weather"), 20000);
    }

    void useTheme()
    {
        // Reads the current data row, so it works only from data-driven slots. The wait afterwards
        // holds until the content item has children again.
        QFETCH(bool, dark);
        system()->setThemeMode(dark ? SystemService::ThemeMode::Dark : SystemService::ThemeMode::Light);
        QTRY_COMPARE(m_view->contentItem()->childItems().isEmpty(), false);
    }

    // Waits for transitions and the theme's cross-fade to end, then reads every visible text;
    // what fell short, one line each, or "no text found".
    QString contrastFaults(const QString &what)
    {
        // The 600 ms pause outlasts the transitions. Converting to RGB32 drops alpha, so every
        // sampled pixel is opaque.
        QTest::qWait(600);
        const QImage window = m_view->grabWindow().convertToFormat(QImage::Format_RGB32);
        QFETCH(bool, dark);
        m_ui.screenshot(what + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        QQuickItem *modal = topModalPopup(m_view->contentItem());
        QStringList failures;
        int measured = 0;
        // Invisible subtrees and those faded below 0.99 are skipped with all their children.
        // Children are visited before the item itself is checked.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible() || effectiveOpacity(item) < 0.99)
                return;
            for (QQuickItem *child : item->childItems())
                walk(child);
            if (!isText(item) || item->width() <= 0 || item->height() <= 0)
                return;
            if (QQmlProperty::read(item, QStringLiteral("text")).toString().trimmed().isEmpty())
                return;
            // Greyed-out controls are exempt; what the user cannot reach under a modal layer too.
            if (!item->isEnabled() || (modal && !inside(item, modal)))
                return;
            const QList<QColor> ring = ringAround(item, window);
            // Fewer than 8 ring pixels, as when the item is mostly clipped away, means the text is
            // not measured.
            if (ring.size() < 8)
                return;
            const QFont font = item->property("font").value<QFont>();
            // Without a pixel size, points become pixels at 4/3: 12 pt counts as 16 px.
            const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
            const bool glyph = font.family() == QLatin1String("Material Icons");
            const double required = requiredRatio(pixels, font.weight() >= QFont::Bold, glyph);
            const QColor colour = item->property("color").value<QColor>();
            // Text drawn fully transparent is not measured.
            if (colour.alpha() == 0)
                return;
            const Measured m = worstContrast(colour, ring);
            ++measured;
            // Each failure line gives the item's description, the ratio to two decimals, the
            // required ratio, and the text and background colours that worstContrast reported.
            if (m.ratio < required)
                failures << QStringLiteral("%1: %2 < %3 (text %4 on %5)")
                                .arg(describe(item))
                                .arg(m.ratio, 0, 'f', 2)
                                .arg(required)
                                .arg(m.text.name(), m.background.name());
        };
        walk(m_view->contentItem());
        m_measured += measured;
        qInfo("%s: %d texts measured", qPrintable(what), measured);
        // Measuring nothing is itself a fault, so a page that never appeared cannot pass.
        if (measured == 0)
            return what + QStringLiteral(": no text found");
        return failures.isEmpty() ? QString()
                                  : what + QStringLiteral(":\n  ") + failures.join(QStringLiteral("\n  "));
    }

    void verifyContrast(const QString &what)
    {
        const QString faults = contrastFaults(what);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    void closeAll()
    {
        // At most three Escape presses, 400 ms apart, stopping as soon as no modal popup remains.
        for (int i = 0; i < 3 && topModalPopup(m_view->contentItem()); ++i) {
            QTest::keyClick(m_view, Qt::Key_Escape);
            QTest::qWait(400);
        }
    }

    void themes()
    {
        // Two rows, light first, then dark.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool | WithGeocoder);
        // The store is filled before startApp so that the app starts with this locale, the light
        // theme and the change highlighting on.
        m_store.write(
            QStringLiteral("Locale"), qEnvironmentVariable("VANTRA_UI_LOCALE", QStringLiteral("en_US")));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        // Highlighted cards: the tint of a recent colour change, bold type for changed values.
        m_store.write(QStringLiteral("SituationColorStateChanges"), QStringLiteral("true"));
        m_store.write(QStringLiteral("SituationBoldValueChanges"), QStringLiteral("true"));
        m_store.write(QStringLiteral("SituationStateChangeDuration"), QStringLiteral("60"));
        // Created here and deleted in cleanupTestCase. m_ui shares the same view.
        m_view = new QQuickView;
        m_ui.view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        // Either page counts as started.
        QTRY_VERIFY_WITH_TIMEOUT(m_ui.find("LoginPage") || m_ui.find("DashboardPage"), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void login_data() { themes(); }
    void login()
    {
        useTheme();
        QVERIFY(m_ui.waitFor("LoginPage", 20000));
        verifyContrast(QStringLiteral("login"));
    }

    void system_settings_data() { themes(); }
    void system_settings()
    {
        useTheme();
        QVERIFY(m_ui.waitFor("LoginPage", 20000));
        m_ui.click(m_ui.waitFor("LoginPage_Button_Settings"));
        QVERIFY(m_ui.waitFor("SettingsDialog_EditableCombo_Baseurl"));
        verifyContrast(QStringLiteral("system_settings"));
        closeAll();
    }

    void password_reset_data() { themes(); }
    void password_reset()
    {
        useTheme();
        QVERIFY(m_ui.waitFor("LoginPage", 20000));
        m_ui.click(m_ui.waitFor("LoginPage_Button_ResetPassword"));
        QVERIFY(m_ui.waitFor("StartResetPasswordDialog_TextField_Email"));
        // Faults are gathered before closeAll so that the dialog closes even on failure, leaving
        // the login page for the next row.
        const QString faults = contrastFaults(QStringLiteral("password_reset"));
        closeAll();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    void dashboard_data() { themes(); }
    void dashboard()
    {
        signIn();
        useTheme();
        verifyContrast(QStringLiteral("dashboard"));
    }

    void situation_data() { themes(); }
    void situation()
    {
        signIn();
        useTheme();
        // The descent runs only when the signal cards are not already shown. This slot ends back
        // on them, so the dark row skips it.
        if (!m_ui.find("SituationView_SignalCard_0")) {
            m_ui.clickWhenThere("SituationView_Card_K:09162.weather");
            m_ui.clickWhenThere("SituationView_Card_K:09162.weather.heat");
            QTRY_VERIFY_WITH_TIMEOUT(m_ui.find("SituationView_SignalCard_0"), 20000);
        }
        verifyContrast(QStringLiteral("factor_signals"));
        m_ui.clickWhenThere("SituationView_SignalCard_0");
        QTRY_VERIFY_WITH_TIMEOUT(m_ui.find("SignalTable_Table"), 20000);
        verifyContrast(QStringLiteral("signal_table"));
        m_ui.clickWhenThere("SituationView_Button_NavigateUp");
        QTRY_VERIFY(m_ui.find("SituationView_SignalCard_0"));
    }

    void map_data() { themes(); }
    void map()
    {
        signIn();
        useTheme();
        m_ui.clickWhenThere("DashboardPage_Nav_Map");
        QVERIFY(m_ui.waitFor("MapAttribution_Button", 20000));
        // Opens the attribution only if its text is not already showing.
        if (!m_ui.find("MapAttribution_Text"))
            m_ui.click(m_ui.find("MapAttribution_Button"));
        QVERIFY(m_ui.waitFor("MapAttribution_Text"));
        verifyContrast(QStringLiteral("map"));
        // Returns to the situation view for the slots that follow.
        m_ui.clickWhenThere("DashboardPage_Nav_Situation");
    }

    void drawer_data() { themes(); }
    void drawer()
    {
        signIn();
        useTheme();
        m_ui.click(m_ui.waitFor("DrawerMenu_Button_Open"));
        QVERIFY(m_ui.waitFor("DrawerMenu_To_Settings"));
        // The drawer counts as open once its header reaches x 0, meaning its slide-in has ended.
        QTRY_VERIFY(m_ui.find("DrawerMenu_Header")->mapToScene(QPointF(0, 0)).x() == 0.0);
        verifyContrast(QStringLiteral("drawer"));
        closeAll();
    }

    void all_areas_data() { themes(); }
    void all_areas()
    {
        signIn();
        useTheme();
        m_ui.click(m_ui.waitFor("DashboardPage_Button_AllAreas"));
        QVERIFY(m_ui.waitFor("AllAreasPage_List_Areas", 20000));
        // The page is left before the verdict, so a failure does not strand later slots on it.
        const QString faults = contrastFaults(QStringLiteral("all_areas"));
        m_ui.click(m_ui.waitFor("AllAreasPage_Button_Back"));
        QTRY_VERIFY(!m_ui.find("AllAreasPage"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // A notice with its action button over the dashboard.
    void snackbar_data() { themes(); }
    void snackbar()
    {
        signIn();
        useTheme();
        // The action does nothing; only the notice's colours matter here.
        showTextAndButtonSnackbar(
            QStringLiteral("Area added to the favourites"), QStringLiteral("Undo"), [] {});
        QTRY_COMPARE(m_ui.snackbarText(), QStringLiteral("Area added to the favourites"));
        verifyContrast(QStringLiteral("snackbar"));
    }

    // The identity check before it, then the page.
    void user_management_data() { themes(); }
    void user_management()
    {
        signIn();
        useTheme();
        m_ui.click(m_ui.waitFor("DrawerMenu_Button_Open"));
        QTRY_VERIFY_WITH_TIMEOUT(shownWith(m_ui.find("DrawerMenu_To_UserMngt"), "enabled", true), 20000);
        QTRY_VERIFY(m_ui.find("DrawerMenu_Header")->mapToScene(QPointF(0, 0)).x() == 0.0);
        m_ui.click(m_ui.find("DrawerMenu_To_UserMngt"));
        // Waiting for focus makes the password typed later land in this field.
        QTRY_VERIFY(m_ui.waitFor("ConfirmIdentifyDialog_TextField_Password")->hasActiveFocus());
        // Faults from the dialog and the page are joined and checked only after leaving the page.
        QString faults = contrastFaults(QStringLiteral("confirm_identity"));
        m_ui.typeText(DevstackFixture::fixturePassword(kManager));
        QTest::keyClick(m_view, Qt::Key_Return);
        QVERIFY(m_ui.waitFor("UserManagementPage", 20000));
        // The drawer must be gone before the page is read.
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        faults += contrastFaults(QStringLiteral("user_management"));
        m_ui.click(m_ui.waitFor("UserManagementPage_Button_Back"));
        QTRY_VERIFY(!m_ui.find("UserManagementPage"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The pages behind the drawer's entries.
    void pages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("back");
        // Each entry holds the drawer entry, the page and its back button. Three pages times two
        // themes make six rows named like "SettingsPage dark", light rows first.
        const QList<std::array<QString, 3>> pages {
            { "DrawerMenu_To_Settings", "SettingsPage", "SettingsPage_Button_Back" },
            { "DrawerMenu_To_Notification_Settings", "NotificationConfigurationPage",
                "NotificationConfigurationPage_Button_Back" },
            { "DrawerMenu_To_AccMngt", "ManageAccountPage", "ManageAccountPage_Button_Back" },
        };
        for (const bool dark : { false, true })
            for (const auto &[entry, page, back] : pages)
                QTest::newRow(qPrintable(page + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))))
                    << dark << entry << page << back;
    }
    void pages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(QString, back);
        signIn();
        useTheme();
        m_ui.click(m_ui.waitFor("DrawerMenu_Button_Open"));
        m_ui.click(m_ui.waitFor(entry));
        QVERIFY(m_ui.waitFor(page, 20000));
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        const QString faults = contrastFaults(page);
        m_ui.click(m_ui.waitFor(back));
        // Waiting until the page is gone returns every row to the dashboard for the next one.
        QTRY_VERIFY(!m_ui.find(page));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

// Generates main(), which runs every private slot of TestContrastUi.
QTEST_MAIN(TestContrastUi)
#include "tst_contrast_ui.moc"
