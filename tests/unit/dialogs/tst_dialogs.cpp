/*
 * Tests the dialog, snackbar and translated-text helpers against a FakeUi that is installed
 * through UiPort::install before each test and removed after it. A dialog helper hands a
 * DialogRequest to the port, and its task ends only when request->finish is called. The tests play
 * the user by calling finish and collect the result with store or storeVoid. Snackbar tests either
 * read the specs recorded on FakeUi or use the real UiBridge to check which registered messenger
 * item receives a notice. The last tests load the German catalogue and compare texts.
 */
#include "common/dialog.h"
#include "common/exit_confirmation.h"
#include "common/mfa_check.h"
#include "common/safeplatformaccess.h"
#include "common/snackbar.h"
#include "common/ui_bridge.h"
#include "pages/login/login_page.h"
#include "src/system/monitors.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace vantra;

namespace {

// Records what the logic asks the user interface for; the test answers.
class FakeUi : public UiPort {
public:
    // Held as QPointer so a test can see a request become null once it is answered and deleted.
    QList<QPointer<DialogRequest>> dialogs;
    QList<QPair<SnackbarSpec, QObject *>> snackbars;
    // When false, presentSnackbar drops the notice and returns false, as a port without an
    // application frame would.
    bool rootMessenger = true;
    // When set, every dialog is answered at once, before the caller waits.
    std::optional<QVariant> immediateAnswer;

    void presentDialog(DialogRequest *request) override
    {
        dialogs << request;
        // Finishing inside presentDialog answers the request before the helper has started
        // waiting, which answer_before_waiting relies on.
        if (immediateAnswer)
            request->finish(*immediateAnswer);
    }
    bool presentSnackbar(const SnackbarSpec &spec, QObject *page) override
    {
        if (!rootMessenger)
            return false;
        snackbars << qMakePair(spec, page);
        return true;
    }
    bool hasRootMessenger() const override { return rootMessenger; }
};

// Awaits the task, stores its result, then sets done; the caller keeps the returned task in a
// local and reads done to know whether the inner task has completed.
template<typename T>
QCoro::Task<void> store(QCoro::Task<T> task, std::optional<T> *out, bool *done)
{
    *out = co_await std::move(task);
    *done = true;
}

QCoro::Task<void> storeVoid(QCoro::Task<void> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

// A screen's text function, for the test tables.
struct TextOf {
    // Wraps a plain function pointer in a struct so a text function can sit in a QTest column
    // through Q_DECLARE_METATYPE.
    QString (*get)() = nullptr;
};
Q_DECLARE_METATYPE(TextOf)

class TestDialogs : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeUi *m_ui = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Points LOCALAPPDATA at the temporary directory for code that reads the environment
        // through SafePlatform.
        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), m_dir.path() } });
    }

    void init()
    {
        m_ui = new FakeUi;
        UiPort::install(m_ui);
    }

    void cleanup()
    {
        // The port is uninstalled before the FakeUi is deleted, so it never points at a freed
        // object between tests.
        UiPort::install(nullptr);
        delete m_ui;
        m_ui = nullptr;
    }

    void dialog_answers_data()
    {
        QTest::addColumn<int>("kind");
        // A QVariant holding nullptr counts as dismissed, just like an invalid one.
        QTest::addColumn<QVariant>("answer"); // what the view reports; invalid: dismissed
        // Worked mapping: true gives 1, false gives 0, and an invalid or null answer gives -1,
        // which is nullopt. The key/value dialog has no true row.
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 none
        const int question = int(DialogRequest::Kind::Question);
        const int list = int(DialogRequest::Kind::List);
        const int keyValue = int(DialogRequest::Kind::KeyValue);
        QTest::newRow("question: Yes") << question << QVariant(true) << 1;
        QTest::newRow("question: No or Cancel") << question << QVariant(false) << 0;
        QTest::newRow("question: tap outside") << question << QVariant() << -1;
        QTest::newRow("question: closed by the view with null")
            << question << QVariant::fromValue(nullptr) << -1;
        QTest::newRow("list: OK") << list << QVariant(true) << 1;
        QTest::newRow("list: Cancel") << list << QVariant(false) << 0;
        QTest::newRow("list: dismissed") << list << QVariant() << -1;
        QTest::newRow("key/value: Close") << keyValue << QVariant(false) << 0;
        QTest::newRow("key/value: dismissed") << keyValue << QVariant() << -1;
    }

    void dialog_answers()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, answer);
        QFETCH(int, expected);
        QObject page;
        std::optional<std::optional<bool>> result;
        bool done = false;
        QCoro::Task<std::optional<bool>> task = [&]() {
            switch (DialogRequest::Kind(kind)) {
            case DialogRequest::Kind::List:
                return QelSimpleDialogs::showListDialog(QStringLiteral("Title"), QStringLiteral("Message"),
                    { QStringLiteral("a"), QStringLiteral("b") }, &page);
            case DialogRequest::Kind::KeyValue:
                return QelSimpleDialogs::showKeyValueDialog(
                    QStringLiteral("Title"), { { QStringLiteral("Key"), QStringLiteral("Value") } }, &page);
            default:
                return QelSimpleDialogs::showBasicQuestionDialog(
                    QStringLiteral("Title"), QStringLiteral("Message"), &page);
            }
        }();
        auto waiter = store(std::move(task), &result, &done);
        // The request reaches the port at once, while the caller is still waiting for an answer.
        QCOMPARE(m_ui->dialogs.size(), 1);
        QVERIFY(!done); // waits for the user
        DialogRequest *request = m_ui->dialogs.first();
        QCOMPARE(int(request->kind()), kind);
        QCOMPARE(request->page(), &page);
        request->finish(answer);
        // The first finish decides the answer; this second call with true must not change the
        // false or dismissed results.
        request->finish(QVariant(true)); // a second close changes nothing
        // QTRY_VERIFY spins the event loop, so completion may arrive through it rather than at
        // once.
        QTRY_VERIFY(done);
        QVERIFY(result.has_value());
        const std::optional<bool> wanted = expected < 0 ? std::nullopt : std::optional<bool>(expected == 1);
        QCOMPARE(*result, wanted);
        QVERIFY(!m_ui->dialogs.first()); // the request is gone once answered
    }

    void answer_before_waiting()
    {
        // A view that answers while being asked: the caller still gets the answer.
        m_ui->immediateAnswer = QVariant(false);
        std::optional<std::optional<bool>> result;
        bool done = false;
        auto waiter = store(
            QelSimpleDialogs::showBasicQuestionDialog(QStringLiteral("T"), QStringLiteral("M"), nullptr),
            &result, &done);
        // With the answer given inside presentDialog, the result is there before any event loop
        // runs.
        QVERIFY(done);
        QCOMPARE(*result, std::optional<bool>(false));

        bool messageDone = false;
        auto messageWaiter
            = storeVoid(QelSimpleDialogs::showMessageDialog(QStringLiteral("M"), nullptr), &messageDone);
        QVERIFY(messageDone);
    }

    void no_user_interface()
    {
        // With no port installed, a question resolves at once to nullopt and snackbars are
        // dropped; a button's action must never run.
        UiPort::install(nullptr);
        std::optional<std::optional<bool>> result;
        bool done = false;
        auto waiter = store(
            QelSimpleDialogs::showBasicQuestionDialog(QStringLiteral("T"), QStringLiteral("M"), nullptr),
            &result, &done);
        QVERIFY(done);
        QCOMPARE(*result, std::optional<bool>());
        showTextSnackbar(QStringLiteral("nobody sees this"));
        showTextAndButtonSnackbar(
            QStringLiteral("nor this"), QStringLiteral("Undo"), [] { QFAIL("no action"); });
    }

    void question_texts()
    {
        bool done = false;
        std::optional<std::optional<bool>> result;
        auto waiter = store(QelSimpleDialogs::showListDialog(QStringLiteral("Delete users?"),
                                QStringLiteral("These users will be removed:"),
                                { QStringLiteral("anna"), QStringLiteral("bert") }, nullptr),
            &result, &done);
        DialogRequest *request = m_ui->dialogs.first();
        QCOMPARE(request->title(), QStringLiteral("Delete users?"));
        QCOMPARE(request->message(), QStringLiteral("These users will be removed:"));
        QCOMPARE(request->items(), QStringList({ QStringLiteral("anna"), QStringLiteral("bert") }));
        request->finish(true);

        auto kv = QelSimpleDialogs::showKeyValueDialog(QStringLiteral("Details"),
            { { QStringLiteral("b-key"), QStringLiteral("1") },
                { QStringLiteral("a-key"), QStringLiteral("2") } },
            nullptr);
        // Rows keep the order they were given in.
        QCOMPARE(
            m_ui->dialogs.last()->keys(), QStringList({ QStringLiteral("b-key"), QStringLiteral("a-key") }));
        QCOMPARE(m_ui->dialogs.last()->values(), QStringList({ QStringLiteral("1"), QStringLiteral("2") }));
        m_ui->dialogs.last()->finish(false);
    }

    void snackbar_without_messenger()
    {
        // The running program's bridge before the application frame exists.
        UiBridge *bridge = UiBridge::instance();
        // The bridge has no registered messenger yet, so no snackbar is requested or cleared,
        // whether or not a page is given.
        UiPort::install(bridge);
        QVERIFY(!bridge->hasRootMessenger());
        QSignalSpy requested(bridge, &UiBridge::snackbarRequested);
        QSignalSpy cleared(bridge, &UiBridge::snackbarsCleared);
        showTextSnackbar(QStringLiteral("too early"));
        QObject page;
        showTextSnackbar(QStringLiteral("too early for a page"), &page);
        showTextAndButtonSnackbar(QStringLiteral("too early"), QStringLiteral("Retry"), [] {});
        QCOMPARE(requested.size(), 0);
        QCOMPARE(cleared.size(), 0);
    }

    void snackbar_replaces()
    {
        UiBridge *bridge = UiBridge::instance();
        UiPort::install(bridge);
        QQuickItem root;
        QQuickItem rootArea(&root);
        bridge->registerMessenger(&rootArea);
        QSignalSpy requested(bridge, &UiBridge::snackbarRequested);
        QSignalSpy cleared(bridge, &UiBridge::snackbarsCleared);
        QStringList order;
        connect(bridge, &UiBridge::snackbarsCleared, this, [&] { order << QStringLiteral("clear"); });
        connect(bridge, &UiBridge::snackbarRequested, this,
            [&](QQuickItem *, const QString &text) { order << text; });

        int firstActions = 0;
        showTextAndButtonSnackbar(QStringLiteral("first"), QStringLiteral("Undo"), [&] { ++firstActions; });
        // Argument 3 of snackbarRequested is the id of the notice's action, used below to trigger
        // it.
        const int firstActionId = requested.first().at(3).toInt();
        showTextSnackbar(QStringLiteral("second"));

        // Each notice first removes what is shown or queued: no queueing.
        QCOMPARE(order,
            QStringList({ QStringLiteral("clear"), QStringLiteral("first"), QStringLiteral("clear"),
                QStringLiteral("second") }));
        QCOMPARE(requested.last().at(0).value<QQuickItem *>(), &rootArea);
        // Triggering the replaced notice's id does not run its action.
        bridge->triggerSnackbarAction(firstActionId);
        QCOMPARE(firstActions, 0); // the replaced notice's button is gone with it
        bridge->unregisterMessenger(&rootArea);
    }

    void snackbar_with_button()
    {
        int actions = 0;
        showTextAndButtonSnackbar(QStringLiteral("Saved"), QStringLiteral("Undo"), [&] { ++actions; });
        QCOMPARE(m_ui->snackbars.size(), 1);
        const SnackbarSpec &spec = m_ui->snackbars.first().first;
        QCOMPARE(m_ui->snackbars.first().second, nullptr); // root messenger only
        QCOMPARE(spec.text, QStringLiteral("Saved"));
        QCOMPARE(spec.actionLabel, QStringLiteral("Undo"));
        // A notice with a button lasts 8000 ms and shows a close icon; a plain one has no label
        // and no close icon.
        QCOMPARE(spec.durationMs, 8000);
        QVERIFY(spec.showCloseIcon);
        spec.action();
        QCOMPARE(actions, 1);

        showTextSnackbar(QStringLiteral("Plain"));
        QVERIFY(m_ui->snackbars.last().first.actionLabel.isEmpty());
        QVERIFY(!m_ui->snackbars.last().first.showCloseIcon);

        m_ui->rootMessenger = false;
        showTextAndButtonSnackbar(QStringLiteral("Lost"), QStringLiteral("Undo"), [] {});
        // With no root messenger the button notice is dropped, so the count stays at two.
        QCOMPARE(m_ui->snackbars.size(), 2);
    }

    void nearest_messenger()
    {
        // Root frame with its area; a dialog layer with an area of its own.
        UiBridge *bridge = UiBridge::instance();
        UiPort::install(bridge);
        QQuickItem window;
        QQuickItem rootArea(&window);
        QQuickItem page(&window);
        QQuickItem layer(&window);
        QQuickItem content(&layer);
        QQuickItem field(&content);
        QQuickItem layerArea(&layer);
        bridge->registerMessenger(&rootArea);
        bridge->registerMessenger(&layerArea);
        QSignalSpy requested(bridge, &UiBridge::snackbarRequested);

        // The field sits in a layer with its own area, so its notice goes to layerArea. The page
        // has no area of its own, so it goes to the root; so do notices with no page, with a
        // non-item page or with a button.
        showTextSnackbar(QStringLiteral("in the dialog"), &field);
        showTextSnackbar(QStringLiteral("on the page"), &page);
        showTextSnackbar(QStringLiteral("no page"));
        QObject notAnItem;
        showTextSnackbar(QStringLiteral("not an item"), &notAnItem);
        showTextAndButtonSnackbar(QStringLiteral("root only"), QStringLiteral("OK"), [] {});

        QCOMPARE(requested.size(), 5);
        QCOMPARE(requested.at(0).at(0).value<QQuickItem *>(), &layerArea);
        QCOMPARE(requested.at(1).at(0).value<QQuickItem *>(), &rootArea);
        QCOMPARE(requested.at(2).at(0).value<QQuickItem *>(), &rootArea);
        QCOMPARE(requested.at(3).at(0).value<QQuickItem *>(), &rootArea);
        QCOMPARE(requested.at(4).at(0).value<QQuickItem *>(), &rootArea);
        bridge->unregisterMessenger(&layerArea);
        bridge->unregisterMessenger(&rootArea);

        // A page's area that registers before the application's (a start that restores a
        // session) must not receive the notices that belong to no page.
        requested.clear();
        bridge->registerMessenger(&layerArea);
        // The true flag marks rootArea as the application's messenger even though layerArea
        // registered first, so page-less notices still reach it.
        bridge->registerMessenger(&rootArea, true);
        showTextSnackbar(QStringLiteral("connection lost"));
        showTextSnackbar(QStringLiteral("on the page"), &page);
        QCOMPARE(requested.at(0).at(0).value<QQuickItem *>(), &rootArea);
        QCOMPARE(requested.at(1).at(0).value<QQuickItem *>(), &rootArea);
        QVERIFY(bridge->hasRootMessenger());
        bridge->unregisterMessenger(&layerArea);
        bridge->unregisterMessenger(&rootArea);
    }

    void exit_confirmation_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("Yes") << QVariant(true) << 1;
        QTest::newRow("No") << QVariant(false) << 0;
        QTest::newRow("dismissed") << QVariant() << -1;
    }

    void exit_confirmation()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, expected);
        std::optional<std::optional<bool>> result;
        bool done = false;
        auto waiter = store(ExitConfirmation::showExitConfirmationDialog(nullptr), &result, &done);
        DialogRequest *request = m_ui->dialogs.first();
        // The exit confirmation is a YesNo dialog and maps its answer like the question rows
        // above.
        QCOMPARE(request->kind(), DialogRequest::Kind::YesNo);
        QCOMPARE(request->title(), QStringLiteral("Confirm Exit"));
        QCOMPARE(request->message(), QStringLiteral("Are you sure you want to exit the app?"));
        request->finish(answer);
        QTRY_VERIFY(done);
        QCOMPARE(*result, expected < 0 ? std::nullopt : std::optional<bool>(expected == 1));
    }

    void german_texts()
    {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        // The translator is installed for the whole check and removed at the end, after which the
        // same text comes back in English.
        QCoreApplication::installTranslator(&german);
        auto waiter = ExitConfirmation::showExitConfirmationDialog(nullptr);
        QCOMPARE(m_ui->dialogs.first()->title(), QStringLiteral("Anwendung Verlassen?"));
        QCOMPARE(m_ui->dialogs.first()->message(),
            QStringLiteral("Sind Sie sicher, dass Sie die Anwendung verlassen möchten?"));
        m_ui->dialogs.first()->finish(false);
        QCOMPARE(SessionLossMonitor::sessionExpiredText(),
            QStringLiteral(
                "Ihre Sitzung ist abgelaufen oder konnte nicht wiederhergestellt werden. Bitte melden "
                "Sie sich erneut an und versuchen Sie den Vorgang erneut durchzuführen."));
        QCOMPARE(QCoreApplication::translate("DialogHost", "Cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(QCoreApplication::translate("DialogHost", "Close"), QStringLiteral("Schließen"));
        QCOMPARE(QCoreApplication::translate("DialogHost", "Yes"), QStringLiteral("Ja"));
        QCOMPARE(QCoreApplication::translate("DialogHost", "No"), QStringLiteral("Nein"));
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(SessionLossMonitor::sessionExpiredText(),
            QStringLiteral("Your session has expired or could not be restored. Please log in again."));
    }

    // The error texts several screens share are translated once; each screen gets the German text.
    void shared_texts_german_data()
    {
        QTest::addColumn<TextOf>("text");
        QTest::addColumn<QString>("german");
        const QString policy = QStringLiteral("Das Passwort muss den Passwortrichtlinien entsprechen!");
        const QString tooMany
            = QStringLiteral("Sie haben zu viele Anfragen ausgelöst. Bitte versuchen Sie es später erneut.");
        const QString unreachable
            = QStringLiteral("Verbindung zum Authentifizierungsserver fehlgeschlagen. Bitte "
                             "überprüfen Sie Ihre Netzwerkverbindung und versuchen Sie es "
                             "erneut.");
        QTest::newRow("identity check, policy") << TextOf { mfa_check::passwordPolicyText } << policy;
        QTest::newRow("login, policy") << TextOf { login_page::passwordPolicyText } << policy;
        QTest::newRow("identity check, too many") << TextOf { mfa_check::tooManyRequestsText } << tooMany;
        QTest::newRow("login, too many") << TextOf { login_page::tooManyRequestsText } << tooMany;
        QTest::newRow("identity check, unreachable")
            << TextOf { mfa_check::authenticationServerUnreachableText } << unreachable;
        QTest::newRow("login, unreachable")
            << TextOf { login_page::authenticationServerUnreachableText } << unreachable;
        QTest::newRow("identity check, reset due")
            << TextOf { mfa_check::passwordResetRequiredText }
            << QStringLiteral(
                   "Aus Sicherheitsgründen müssen Sie Ihr Passwort zurücksetzen, bevor Sie weitere "
                   "Aktionen durchführen.");
        // The login page says it shorter.
        QTest::newRow("login, reset due") << TextOf { login_page::passwordResetRequiredText }
                                          << QStringLiteral("Aus Sicherheitsgründen müssen Sie Ihr Passwort "
                                                            "zurücksetzen.");
        QTest::newRow("identity check, current password")
            << TextOf { mfa_check::incorrectOldPasswordText }
            << QStringLiteral("Das eingegebene aktuelle Passwort ist falsch.");
        QTest::newRow("identity check, session expired")
            << TextOf { mfa_check::sessionExpiredText }
            << QStringLiteral("Ihre Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.");
        QTest::newRow("login, session not restored")
            << TextOf { login_page::sessionNotRestoredText }
            << QStringLiteral(
                   "Ihre Sitzung ist abgelaufen oder konnte nicht wiederhergestellt werden. Bitte "
                   "melden Sie sich erneut an und versuchen Sie den Vorgang erneut durchzuführen.");
        QTest::newRow("identity check, error")
            << TextOf { mfa_check::errorOccurredText } << QStringLiteral("Es ist ein Fehler aufgetreten.");
    }
    void shared_texts_german()
    {
        QFETCH(TextOf, text);
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        // The text function is called while the German translator is installed, so it must
        // translate at call time for the check to pass.
        const QString translated = text.get();
        QCoreApplication::removeTranslator(&german);
        QTEST(translated, "german");
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
