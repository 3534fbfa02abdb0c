/*
 * Runs the application's QML root end to end in one QQuickView and checks what it shows by finding
 * items by name, clicking them and reading their properties. start() runs vantra_app_main once per
 * process, with a GatedStore as the secure store, so every slot shares one root, one view and one
 * store. Slots that check the splash or the first reading of stored preferences skip unless they
 * are the first to start the root. The other slots call startAtLogin, which opens the store and
 * waits for the login page. Small coroutines open QelSimpleDialogs dialogs and write the outcome
 * into variables that the slots poll with QTRY_ macros, and the slots close the dialogs they open.
 */
#include "authentication/authentication_service.h"
#include "common/dialog.h"
#include "common/safeplatformaccess.h"
#include "common/snackbar.h"
#include "common/styling/styles.h"
#include "gated_store.h"
#include "main.h"
#include "platform/platform_plugins.h"
#include "quick_items.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace vantra;
using vantra::testing::findItems;
using vantra::testing::GatedStore;

namespace {

// An in-memory store whose first read waits until the test opens it, so the
// splash stays up as long as the test needs it.
QQuickItem *findVisible(QQuickView &view, const QString &name)
{
    // findItems may yield several items with the same name, such as dialog buttons that stay in a
    // row but are hidden. Only a visible one counts, so callers can test for absence by comparing
    // with nullptr.
    for (QQuickItem *item : findItems(view.contentItem(), name))
        if (item->isVisible())
            return item;
    return nullptr;
}

// The popup an item belongs to, or nullptr.
QObject *popupOf(QQuickItem *item)
{
    // First walks QObject owners, which reaches the popup when the item was created with the popup
    // as its owner. Failing that, it climbs visual parents to the popup's QQuickPopupItem and
    // takes that item's QObject parent as the popup.
    for (QObject *o = item; o; o = o->parent())
        if (o->inherits("QQuickPopup"))
            return o;
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->inherits("QQuickPopupItem"))
            return i->parent();
    return nullptr;
}

void click(QQuickView &view, QQuickItem *item)
{
    // Maps the item's centre into scene coordinates, which are the window coordinates QTest
    // expects. For example, a 100 x 40 button at scene (200, 300) is clicked at (250, 320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The outer optional stays empty until the dialog returns. An inner nullopt means it was dismissed
// without a choice, as the "tap outside" row of question_dialog_buttons expects.
QCoro::Task<void> ask(std::optional<std::optional<bool>> *out)
{
    *out = co_await QelSimpleDialogs::showBasicQuestionDialog(
        QStringLiteral("Delete?"), QStringLiteral("Delete the area?"), nullptr);
}

// Builds the items "Area 0" up to "Area count-1", so chooseFrom(50, ...) ends with "Area 49",
// which list_dialog_scrolls looks for.
QCoro::Task<void> chooseFrom(int count, std::optional<std::optional<bool>> *out)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QStringLiteral("Area %1").arg(i);
    *out = co_await QelSimpleDialogs::showListDialog(
        QStringLiteral("Areas"), QStringLiteral("These areas:"), items, nullptr);
}

// done turns true only after the key/value dialog has been closed, because the assignment follows
// the co_await.
QCoro::Task<void> showDetails(int rows, bool *done)
{
    QList<QPair<QString, QString>> keyValues;
    for (int i = 0; i < rows; ++i)
        keyValues << qMakePair(QStringLiteral("Key %1").arg(i), QStringLiteral("Value %1").arg(i));
    co_await QelSimpleDialogs::showKeyValueDialog(QStringLiteral("Details"), keyValues, nullptr);
    *done = true;
}

QUrl layerContent()
{
    // VANTRA_TEST_SOURCE_DIR is a string literal joined to the file name at compile time, so the
    // QML is loaded from the source tree.
    return QUrl::fromLocalFile(QStringLiteral(VANTRA_TEST_SOURCE_DIR "/LayerContent.qml"));
}

// The greeting property reaches the loaded content, and dialog_with_snackbar reads it back from
// the item. out receives whatever the layer returns, which is an invalid QVariant when it is
// closed by a tap beside it.
QCoro::Task<void> layer(QVariant *out, bool *done)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("greeting"), QStringLiteral("hello"));
    *out = co_await QelSimpleDialogs::showDialogWithSnackbar(nullptr, layerContent(), properties);
    *done = true;
}

// done is set once the message dialog closes, whether by a click or by Enter.
QCoro::Task<void> tell(bool *done)
{
    co_await QelSimpleDialogs::showMessageDialog(QStringLiteral("Saved."), nullptr);
    *done = true;
}

} // namespace

// Qt Test runs the slots in declaration order against the same view and store. When the whole
// class runs, the skip-guarded slots after the first one that starts the root are skipped, so each
// needs a run of its own, selected by name.
class TestRoot : public QObject {
    Q_OBJECT

private:
    // Serves as LOCALAPPDATA for the app and is deleted together with the test object.
    QTemporaryDir m_dir;
    // Values inserted before start() are what the app reads as its stored preferences. The first
    // read waits until open(), and retranslate reads this store back to see what the app saved.
    GatedStore m_store;
    QQuickView *m_view = nullptr;
    // Guards start() so the host's main runs at most once in this process.
    bool m_started = false;

    // The root as the host starts it, once per process.
    bool start()
    {
        if (m_started)
            return true;
        m_started = true;
        // Owned here and deleted in cleanupTestCase.
        m_view = new QQuickView;
        // A fixed window size gives the dialogs and the splash the same room to lay out in on
        // every run.
        m_view->resize(1280, 720);
        VantraHostContext context;
        context.view = m_view;
        context.secureStore = &m_store;
        // The view is shown only after the host has set up its root in it.
        if (!vantra_app_main(&context))
            return false;
        m_view->show();
        return true;
    }

    bool showsLogin() { return findVisible(*m_view, QStringLiteral("LoginPage")) != nullptr; }

    // QVERIFY and QTRY_VERIFY in this helper return from the helper only, not from the calling
    // slot. After a failure here the slot goes on, although the test is already marked as failed.
    void startAtLogin()
    {
        QVERIFY(start());
        // Slots other than the first call this on a root that is already running, and open() is
        // then called again.
        m_store.open();
        QTRY_VERIFY(showsLogin());
    }

    QString textOf(const QString &name)
    {
        // "<missing>" in place of an empty string makes a failed QCOMPARE show that the item was
        // not visible at all.
        QQuickItem *item = findVisible(*m_view, name);
        return item ? QQmlProperty::read(item, QStringLiteral("text")).toString()
                    : QStringLiteral("<missing>");
    }

    // The room between a dialog button's right edge and the dialog's right edge.
    qreal roomRightOf(const QString &name)
    {
        // Returns -1 when the button or the button row is not visible, and -2 when the row does
        // not span the popup's width. The callers expect 8.0, so either case fails their
        // comparison. For example, a row ending at x 900 and a button ending at 892 give 8.
        QQuickItem *button = findVisible(*m_view, name);
        QQuickItem *row = findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Buttons"));
        if (!button || !row)
            return -1;
        QObject *popup = popupOf(button);
        const qreal dialogRight = row->mapToScene(QPointF(row->width(), 0)).x();
        const qreal buttonRight = button->mapToScene(QPointF(button->width(), 0)).x();
        // The row spans the whole dialog.
        if (!popup
            || !qFuzzyCompare(row->width(), QQmlProperty::read(popup, QStringLiteral("width")).toReal()))
            return -2;
        return dialogRight - buttonRight;
    }

    // Clicks the dialog button and waits for the dialog to be fully open first.
    void clickDialogButton(const QString &name)
    {
        // The assignment sits inside QTRY_VERIFY, so the lookup is repeated until the button shows
        // up or the timeout fails the check.
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = findVisible(*m_view, name)));
        QObject *popup = popupOf(button);
        QVERIFY(popup);
        // Waits for the popup's opened property, so the click lands only after the dialog has
        // finished opening.
        QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
        click(*m_view, button);
    }

private slots:
    void initTestCase()
    {
        // The environment is overridden before any slot starts the root, so the app's local data
        // goes to the temporary directory and its instance URL points at the local machine.
        QVERIFY(m_dir.isValid());
        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), m_dir.path() },
            { QStringLiteral("VANTRA_INSTANCE_URL"), QStringLiteral("https://127.0.0.1:9") } });
    }

    void cleanupTestCase()
    {
        // Deleting the view tears down the root while the application object still exists.
        delete m_view;
        m_view = nullptr;
    }

    void splash_then_login()
    {
        // Once another slot has started the root, the splash and the first read of the store are
        // already over.
        if (m_started)
            QSKIP("needs a process of its own");
        QVERIFY(start());
        // While the preferences are still being read: the splash only.
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("SplashPage")));
        QVERIFY(findVisible(*m_view, QStringLiteral("SplashPage_ProgressRing")));
        QCOMPARE(findVisible(*m_view, QStringLiteral("SplashPage_ProgressRing"))->size(), QSizeF(400, 400));
        QVERIFY(!showsLogin());
        QCOMPARE(ServiceProvider::instance()->state(), ServiceProvider::State::Initialising);

        // Opening the store releases the waiting read, after which the provider reports Running
        // and the login page replaces the splash.
        m_store.open();
        QTRY_VERIFY(showsLogin());
        QCOMPARE(ServiceProvider::instance()->state(), ServiceProvider::State::Running);
        QVERIFY(!findVisible(*m_view, QStringLiteral("SplashPage")));
        QVERIFY(!AuthenticationService::instanceIfReady()->isAuthenticated());
        // QVERIFY2 reports the name that was not found.
        for (const char *key : { "LoginPage_TextField_Username", "LoginPage_TextField_Password",
                 "LoginPage_Checkbox_SaveCredentials", "LoginPage_Button_Settings",
                 "LoginPage_Button_ResetPassword", "LoginPage_Button_LogIn" })
            QVERIFY2(findVisible(*m_view, QString::fromLatin1(key)), key);
        // The store keeps its default of being persistent here, so saving credentials is allowed
        // and the notice about a missing keyring stays hidden.
        QVERIFY(findVisible(*m_view, QStringLiteral("LoginPage_Checkbox_SaveCredentials"))->isEnabled());
        QVERIFY(!findVisible(*m_view, QStringLiteral("LoginPage_Text_NoKeyring")));
    }

    // The software renderer paints the ring antialiased itself: no supersampling layer there, which
    // would render two 800 x 800 images and scale them down in every frame of the animation.
    void splash_ring_painted_directly()
    {
        if (m_started)
            QSKIP("needs a process of its own");
        QVERIFY(start());
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("SplashPage_ProgressRing")));
        // Under a GPU-backed scene graph the layer is expected to be kept, so the check only
        // applies to the software renderer.
        if (m_view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the layer is kept where the scene graph has a GPU behind it");
        QQuickItem *ring = findVisible(*m_view, QStringLiteral("SplashPage_ProgressRing"));
        // Reads the grouped property through its dotted path on the ring item.
        QCOMPARE(QQmlProperty::read(ring, QStringLiteral("layer.enabled")).toBool(), false);
        // Lets the root finish starting, so the process does not end with the read still waiting.
        m_store.open();
        QTRY_VERIFY(showsLogin());
    }

    // Without a keyring "Save credentials" cannot be ticked, and the page says why.
    void no_keyring_told()
    {
        if (m_started)
            QSKIP("needs a process of its own");
        // A non-persistent store stands for having no keyring. The stored German locale then
        // decides the language of the notice that is compared below.
        m_store.persistent = false;
        m_store.values.insert(QStringLiteral("Locale"), QStringLiteral("de_DE"));
        startAtLogin();
        QQuickItem *remember = findVisible(*m_view, QStringLiteral("LoginPage_Checkbox_SaveCredentials"));
        QVERIFY(remember);
        QVERIFY(!remember->isEnabled());
        QVERIFY(!remember->property("checked").toBool());
        QCOMPARE(textOf(QStringLiteral("LoginPage_Text_NoKeyring")),
            QStringLiteral(
                "Kein System-Schlüsselbund verfügbar – Zugangsdaten und Einstellungen können nicht "
                "gespeichert werden"));
        // Clicking the disabled checkbox must leave it unticked.
        click(*m_view, remember);
        QVERIFY(!remember->property("checked").toBool());
    }

    void stored_language()
    {
        if (m_started)
            QSKIP("needs a process of its own");
        // Both values are in the store before start(), so the login page comes up in German with
        // the login name already filled in.
        m_store.values.insert(QStringLiteral("Locale"), QStringLiteral("de_DE"));
        m_store.values.insert(QStringLiteral("LoginName"), QStringLiteral("anna@example.org"));
        startAtLogin();
        QCOMPARE(textOf(QStringLiteral("LoginPage_Button_LogIn")), QStringLiteral("Anmelden"));
        // Pages see the one SystemService, not an object of their own.
        QQuickItem *page = findVisible(*m_view, QStringLiteral("LoginPage"));
        // The expression is evaluated in the page's own QML context, so the name resolves just as
        // it does for the page's bindings.
        QQmlExpression service(qmlContext(page), page, QStringLiteral("SystemService"));
        QCOMPARE(service.evaluate().value<QObject *>(), SystemService::instanceIfReady());
        QQmlExpression version(qmlContext(page), page,
            QStringLiteral("SystemService.appVersion + ' ' + SystemService.buildNumber"));
        QCOMPARE(version.evaluate().toString(), QStringLiteral("1.1.0 880"));
        QCOMPARE(textOf(QStringLiteral("LoginPage_TextField_Username")), QStringLiteral("anna@example.org"));
    }

    void retranslate()
    {
        // Not skip-guarded: it works on a root that is already running, whichever slot started it.
        startAtLogin();
        SystemService *system = SystemService::instanceIfReady();
        // The language is switched through the service, and QTRY_ waits for the page's texts to
        // follow.
        system->setLocaleCode(QStringLiteral("en_US"));
        QTRY_COMPARE(textOf(QStringLiteral("LoginPage_Button_LogIn")), QStringLiteral("Login"));
        QCOMPARE(
            textOf(QStringLiteral("LoginPage_Text_SaveCredentials")), QStringLiteral("Save credentials"));

        // The running page changes its language with the preference.
        system->setLocaleCode(QStringLiteral("de_DE"));
        QTRY_COMPARE(textOf(QStringLiteral("LoginPage_Button_LogIn")), QStringLiteral("Anmelden"));
        QCOMPARE(
            textOf(QStringLiteral("LoginPage_Text_SaveCredentials")), QStringLiteral("Anmeldedaten merken"));
        QCOMPARE(
            textOf(QStringLiteral("LoginPage_Button_ResetPassword")), QStringLiteral("Passwort vergessen?"));
        QCOMPARE(QQmlProperty::read(findVisible(*m_view, QStringLiteral("LoginPage_TextField_Password")),
                     QStringLiteral("label"))
                     .toString(),
            QStringLiteral("Passwort"));
        // Choosing a locale explicitly is written to the store under "Locale".
        QCOMPARE(m_store.values.value(QStringLiteral("Locale")), QStringLiteral("de_DE"));

        // Dialogs opened now speak German too.
        std::optional<std::optional<bool>> answer;
        // The task is kept until the slot ends, while the dialog it opened is answered by
        // clicking.
        auto task = ask(&answer);
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Yes_Button")));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_Yes_Button")), QStringLiteral("Ja"));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_No_Button")), QStringLiteral("Nein"));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_Cancel_Button")), QStringLiteral("Abbrechen"));
        clickDialogButton(QStringLiteral("QelSimpleDialogs_Cancel_Button"));
        QTRY_VERIFY(answer.has_value());

        // Back to following the system (C here): English.
        system->setLocalePreference(std::nullopt);
        QTRY_COMPARE(textOf(QStringLiteral("LoginPage_Button_LogIn")), QStringLiteral("Login"));
        QVERIFY(!m_store.values.contains(QStringLiteral("Locale")));
    }

    void question_dialog_buttons_data()
    {
        // An empty button name means the row taps at window point (5, 5) instead of clicking a
        // button.
        QTest::addColumn<QString>("button"); // empty: a tap outside the dialog
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 none
        QTest::newRow("Yes") << QStringLiteral("QelSimpleDialogs_Yes_Button") << 1;
        QTest::newRow("No") << QStringLiteral("QelSimpleDialogs_No_Button") << 0;
        QTest::newRow("Cancel is the same as No") << QStringLiteral("QelSimpleDialogs_Cancel_Button") << 0;
        QTest::newRow("tap outside") << QString() << -1;
    }

    void question_dialog_buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, expected);
        startAtLogin();
        std::optional<std::optional<bool>> answer;
        auto task = ask(&answer);
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Yes_Button")));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_Message_Text")), QStringLiteral("Delete the area?"));
        QVERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        // The last shown button sits at the right edge; the hidden OK takes no room.
        QTRY_COMPARE(roomRightOf(QStringLiteral("QelSimpleDialogs_Cancel_Button")), 8.0);
        if (button.isEmpty()) {
            QObject *popup = popupOf(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Yes_Button")));
            QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
            // (5, 5) in the window lies outside the dialog, and the expected outcome for that row
            // is an answer with no choice.
            QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        } else {
            clickDialogButton(button);
        }
        QTRY_VERIFY(answer.has_value());
        // Maps the data column to the expected answer: 1 becomes optional(true), 0 becomes
        // optional(false) and -1 becomes nullopt.
        QCOMPARE(*answer, expected < 0 ? std::nullopt : std::optional<bool>(expected == 1));
        // Waits until the dialog has gone, so the next data row does not find this one's buttons.
        QTRY_VERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Yes_Button")));
    }

    void message_dialog()
    {
        startAtLogin();
        bool done = false;
        auto task = tell(&done);
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_OK_Button")), QStringLiteral("OK"));
        QVERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Cancel_Button")));
        // OK alone, at the right edge: the three hidden buttons take no room.
        QTRY_COMPARE(roomRightOf(QStringLiteral("QelSimpleDialogs_OK_Button")), 8.0);
        QQuickItem *text = findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Message_Text"));
        QVERIFY(text);
        // The message text must keep a width between 300 and 500.
        QVERIFY(text->width() >= 300 && text->width() <= 500);
        clickDialogButton(QStringLiteral("QelSimpleDialogs_OK_Button"));
        QTRY_VERIFY(done);
    }

    // The one button of a message has the keyboard: Enter confirms it.
    void message_dialog_enter()
    {
        startAtLogin();
        bool done = false;
        auto task = tell(&done);
        QQuickItem *ok = nullptr;
        QTRY_VERIFY((ok = findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button"))));
        // The OK button must hold active focus before Return is sent, so the key reaches it.
        QTRY_VERIFY(ok->hasActiveFocus());
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY(done);
    }

    void list_dialog_scrolls()
    {
        startAtLogin();
        std::optional<std::optional<bool>> answer;
        // Fifty items are more than fit within the 400-pixel limit checked below unless the list
        // scrolls.
        auto task = chooseFrom(50, &answer);
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        QVERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Cancel_Button")));
        QVERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Yes_Button")));
        // Every item carries its text as its key; fifty of them stay within 400.
        QVERIFY(!findItems(m_view->contentItem(), QStringLiteral("Area 49")).isEmpty());
        QObject *popup = popupOf(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Message_Text")));
        QVERIFY(popup);
        auto *content = QQmlProperty::read(popup, QStringLiteral("contentItem")).value<QQuickItem *>();
        QVERIFY(content);
        QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
        // On failure the message gives the actual content height.
        QVERIFY2(content->height() <= 400, qPrintable(QString::number(content->height())));
        clickDialogButton(QStringLiteral("QelSimpleDialogs_OK_Button"));
        QTRY_VERIFY(answer.has_value());
        // Confirming the list dialog with OK yields true.
        QCOMPARE(*answer, std::optional<bool>(true));
    }

    // The details dialog has a scroll bar only when its rows do not fit.
    void details_scroll_bar_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("bar");
        QTest::newRow("six rows fit") << 6 << false;
        QTest::newRow("two hundred rows scroll") << 200 << true;
    }

    void details_scroll_bar()
    {
        QFETCH(int, rows);
        QFETCH(bool, bar);
        startAtLogin();
        bool done = false;
        // The same path runs once with rows that fit and once with rows that must scroll, as set
        // in the data function.
        auto task = showDetails(rows, &done);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Cancel_Button"))));
        QTRY_VERIFY(QQmlProperty::read(popupOf(close), QStringLiteral("opened")).toBool());
        const QList<QQuickItem *> bars
            = findItems(m_view->contentItem(), QStringLiteral("QelSimpleDialogs_KeyValue_ScrollBar"));
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->isVisible(), bar);
        // Close alone, at the right edge.
        QCOMPARE(roomRightOf(QStringLiteral("QelSimpleDialogs_Cancel_Button")), 8.0);
        clickDialogButton(QStringLiteral("QelSimpleDialogs_Cancel_Button"));
        QTRY_VERIFY(done);
        // Gone before the next row looks for its own dialog.
        QTRY_VERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_Cancel_Button")));
    }

    void dialog_with_snackbar()
    {
        startAtLogin();
        QVariant result;
        bool done = false;
        auto task = layer(&result, &done);
        QQuickItem *content = nullptr;
        // The content item only shows up once the coroutine has loaded the QML file into the
        // layer.
        QTRY_VERIFY((content = findVisible(*m_view, QStringLiteral("LayerContent"))));
        QCOMPARE(QQmlProperty::read(content, QStringLiteral("greeting")).toString(), QStringLiteral("hello"));
        QObject *popup = popupOf(content);
        QVERIFY(popup);
        QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());

        // The content's notices show in the layer, above the page, not behind it.
        showTextSnackbar(QStringLiteral("from the dialog"), content);
        QQuickItem *shownBar = nullptr;
        // Among all Snackbar items, the last one reporting shown is taken, and it must belong to
        // the same popup as the content.
        for (QQuickItem *bar : findItems(m_view->contentItem(), QStringLiteral("Snackbar")))
            if (QQmlProperty::read(bar, QStringLiteral("shown")).toBool())
                shownBar = bar;
        QVERIFY(shownBar);
        QCOMPARE(popupOf(shownBar), popup);

        // Taps on the content stay with it; a tap beside it closes without a result.
        click(*m_view, content);
        // A short wait gives the click time to be handled; the layer must still be open
        // afterwards.
        QTest::qWait(50);
        QVERIFY(!done);
        // Window point (20, 20) lies beside the content, and this tap closes the layer.
        QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY(done);
        // Closing by a tap beside the content gives no result, so the QVariant stays invalid.
        QVERIFY(!result.isValid());
        QTRY_VERIFY(!findVisible(*m_view, QStringLiteral("LayerContent")));

        // The content closes it with its own result.
        done = false;
        auto second = layer(&result, &done);
        QTRY_VERIFY((content = findVisible(*m_view, QStringLiteral("LayerContent"))));
        // Calls the content's done method with 42; the layer must then close and hand 42 back to
        // the coroutine.
        QMetaObject::invokeMethod(content, "done", Q_ARG(QVariant, QVariant(42)));
        QTRY_VERIFY(done);
        QCOMPARE(result, QVariant(42));
    }

    void snackbar_replaces()
    {
        startAtLogin();
        // QTRY_COMPARE waits for the first notice to appear; the second notice below is compared
        // without waiting.
        showTextSnackbar(QStringLiteral("first notice"));
        QTRY_COMPARE(textOf(QStringLiteral("Snackbar_Text")), QStringLiteral("first notice"));
        showTextSnackbar(QStringLiteral("second notice"));
        // At once, without waiting for the first to time out.
        QCOMPARE(textOf(QStringLiteral("Snackbar_Text")), QStringLiteral("second notice"));
        int shown = 0;
        // Counts every Snackbar item reporting shown, and exactly one may be shown after the
        // replacement.
        for (QQuickItem *bar : findItems(m_view->contentItem(), QStringLiteral("Snackbar")))
            shown += QQmlProperty::read(bar, QStringLiteral("shown")).toBool() ? 1 : 0;
        QCOMPARE(shown, 1);
    }

    void session_loss()
    {
        startAtLogin();
        AuthenticationService *provider = AuthenticationService::instanceIfReady();
        QVERIFY(provider);
        // Other notifications of the provider are not a session loss.
        emit provider->changed(QStringLiteral("isAuthenticated"));
        QTest::qWait(50);
        QVERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));

        // Requests running side by side each report the same loss: the message comes once.
        emit provider->changed(AuthenticationService::SessionLost);
        emit provider->changed(AuthenticationService::SessionLost);
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        QCOMPARE(textOf(QStringLiteral("QelSimpleDialogs_Message_Text")),
            QStringLiteral("Your session has expired or could not be restored. Please log in again."));
        clickDialogButton(QStringLiteral("QelSimpleDialogs_OK_Button"));
        QTRY_VERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        // A further loss after the message has been acknowledged shows no new dialog within 300
        // ms, and the login page stays.
        emit provider->changed(AuthenticationService::SessionLost);
        QTest::qWait(300);
        QVERIFY(!findVisible(*m_view, QStringLiteral("QelSimpleDialogs_OK_Button")));
        QVERIFY(showsLogin());
    }

    // The splash takes the stored theme as soon as the preferences are read, not only the
    // platform's brightness (light here).
    void splash_takes_stored_theme()
    {
        if (m_started)
            QSKIP("needs a process of its own");
        // The dark theme is stored before start, while the platform's brightness is light.
        m_store.values.insert(QStringLiteral("UiTheme"), QStringLiteral("dark"));
        QVERIFY(start());
        QTRY_VERIFY(findVisible(*m_view, QStringLiteral("SplashPage")));
        QVERIFY(!ServiceProvider::instance()->darkTheme());
        // Counts darkThemeChanged from the moment the splash is up, before the store is opened.
        QSignalSpy changed(ServiceProvider::instance(), &ServiceProvider::darkThemeChanged);
        m_store.open();
        QTRY_VERIFY(ServiceProvider::instance()->darkTheme());
        // Reading the preferences switches to dark exactly once.
        QCOMPARE(changed.size(), 1);
        QTRY_VERIFY(showsLogin());
    }

    // Popups live in the window's overlay: a plain one, as a menu or a drop-down list, takes the
    // application's theme and accent from the window.
    void popups_take_the_theme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void popups_take_the_theme()
    {
        QFETCH(bool, dark);
        startAtLogin();
        // Each data row sets the mode, and the end of the slot sets it back to Light.
        SystemService::instanceIfReady()->setThemeMode(
            dark ? SystemService::ThemeMode::Dark : SystemService::ThemeMode::Light);
        QQuickItem *page = findVisible(*m_view, QStringLiteral("LoginPage"));
        QVERIFY(page);
        // The script creates a plain Popup owned by the page, opens it, reads its Material theme
        // and its accent as a string, then destroys it.
        QQmlExpression read(qmlContext(page), page,
            QStringLiteral("(function() {"
                           "  const popup = Qt.createQmlObject('import QtQuick.Controls; Popup {}', page);"
                           "  popup.open();"
                           "  const seen = [popup.Material.theme, '' + popup.Material.accent];"
                           "  popup.destroy();"
                           "  return seen"
                           "})()"));
        QVariantList seen;
        // Evaluated again until the theme reaches a new popup; Material's theme enum reads 0 for
        // Light and 1 for Dark.
        QTRY_VERIFY((seen = read.evaluate().toList()).size() == 2 && seen.at(0).toInt() == (dark ? 1 : 0));
        // The accent string is parsed back into a QColor and compared with the colour Styles gives
        // for the mode.
        QCOMPARE(QColor(seen.at(1).toString()), Styles::accentColorFor(dark));
        // Leaves the root in the light theme for the slots that follow.
        SystemService::instanceIfReady()->setThemeMode(SystemService::ThemeMode::Light);
    }
};

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// TestRoot is declared with Q_OBJECT in this file.
QTEST_MAIN(TestRoot)
#include "tst_root.moc"
