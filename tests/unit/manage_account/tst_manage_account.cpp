// The manage account page's rules without a window: what it shows, the identity confirmation
// before sensitive changes, which message each outcome gives, and the shared error presentation.

#include "common/mfa_check.h"
#include "pages/account_security/account_security_dialogs.h"
#include "pages/all_areas/all_areas_page.h"
#include "pages/manage_account/manage_account_errors.h"
#include "pages/manage_account/manage_account_page.h"
#include "pages/manage_account/manage_account_services.h"
#include "sign_in_test_support.h"
#include "src/situation/situation_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;

namespace {

// The services as the page sees them: state set by the test, operations recorded.
class FakeServices : public ManageAccountServices {
public:
    // Phone number the fake reports; a successful globalLogout clears it before emitting changed.
    QString number;
    bool verified = false;
    MfaType kind = MfaType::NONE;
    bool settingsAvailable = true;
    std::optional<QString> home;
    // Maps canonical names to display names, and areaDisplayName answers only for keys present
    // here; shown_state always loads K:bonn, so a home of K:nowhere finds no name.
    QHash<QString, QString> loadedAreas; // canonical name → display name
    // Returned by getSoftwareTokenSecret when failCode is empty; the authenticator test sets it to
    // nullopt for its "no secret" row and to an empty string for its "empty secret" row.
    std::optional<QString> secret = QStringLiteral("JBFHX9CSUMMI2IFV");
    // AuthenticationException code of changeMfaType / the secret; -2: a state error.
    std::optional<int> failCode;
    // Applied only when failCode is also set, so a successful switch leaves kind untouched and the
    // test must change it itself.
    std::optional<MfaType> kindAfterFailure; // what the read-back of a failed switch finds
    bool setHomeResult = true;
    bool logoutResult = true;
    // Reported by connectionLost; with a failed logout it makes the controller call
    // showConnectionLostSnackbar instead of opening the failure message.
    bool lost = false;
    // Tests close the gate before an operation so that setUserHome or globalLogout stays suspended
    // on Gate::opened; meanwhile they can check busy() or hide the page, then open the gate to let
    // the operation finish.
    Gate gate; // while closed, globalLogout and setUserHome wait
    // Each operation appends one entry in call order, and tests compare the whole list, so any
    // extra or missing provider call shows up as a mismatch.
    QStringList calls;

    QString phoneNumber() const override { return number; }
    bool phoneNumberVerified() const override { return verified; }
    MfaType mfaType() const override { return kind; }
    // Records the call, then on a failure first applies the read-back kind and emits changed, and
    // only then throws; the controller thus sees the provider state of the failed switch before it
    // handles the error.
    QCoro::Task<void> changeMfaType(MfaType target) override
    {
        calls << QStringLiteral("changeMfaType(%1)").arg(int(target));
        if (failCode && kindAfterFailure) {
            kind = *kindAfterFailure;
            emit changed();
        }
        // Checked before the generic branch because -2 is also a set optional; it yields a
        // StateError rather than an AuthenticationException.
        if (failCode == -2)
            throw StateError(QStringLiteral("User has to have a verified phone number"));
        if (failCode)
            throw AuthenticationException::fromCode(*failCode);
        co_return;
    }
    // Shares failCode with changeMfaType, so one setting makes both fail with the same code.
    QCoro::Task<std::optional<QString>> getSoftwareTokenSecret() override
    {
        calls << QStringLiteral("getSoftwareTokenSecret");
        if (failCode)
            throw AuthenticationException::fromCode(*failCode);
        co_return secret;
    }
    bool areSettingAvailable() const override { return settingsAvailable; }
    std::optional<QString> userHomeCn() const override { return home; }
    // Records the canonical name passed in, waits while the gate is closed, then returns
    // setHomeResult.
    QCoro::Task<bool> setUserHome(QString canonicalName) override
    {
        calls << QStringLiteral("setUserHome(%1)").arg(canonicalName);
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        co_return setHomeResult;
    }
    // The contains check makes an unknown name give nullopt; a bare value() would return an empty
    // display name instead.
    std::optional<QString> areaDisplayName(const QString &canonicalName) const override
    {
        if (!loadedAreas.contains(canonicalName))
            return std::nullopt;
        return loadedAreas.value(canonicalName);
    }
    SituationService *situationService() const override { return nullptr; }
    // On success the fake clears the number, home and kind and emits changed. global_logout relies
    // on this to check that the page behind the result message still shows the earlier account.
    QCoro::Task<bool> globalLogout() override
    {
        calls << QStringLiteral("globalLogout");
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        if (logoutResult) {
            // As the running program: the sign-out resets the provider and the account service.
            number.clear();
            home.reset();
            kind = MfaType::NONE;
            emit changed();
        }
        co_return logoutResult;
    }
    bool connectionLost() const override { return lost; }
    // Only recorded in calls, not in the UI fake's snackbars, so global_logout can tell the two
    // snackbar paths apart.
    void showConnectionLostSnackbar() override { calls << QStringLiteral("connectionLostSnackbar"); }
};

// Null-safe because onlyOpenDialog returns nullptr unless exactly one dialog is open; a match
// needs the snackbar-capable kind and the identity-confirmation content URL.
bool isIdentityDialog(const DialogRequest *request)
{
    return request && request->kind() == DialogRequest::Kind::WithSnackbar
        && request->contentUrl() == mfa_check::confirmIdentifyDialogUrl();
}

} // namespace

// Qt Test runs init before and cleanup after every test function, so each test starts with fresh
// fakes installed.
class TestManageAccount : public QObject {
    Q_OBJECT

private:
    // Owned by the test and recreated by init; the three fakes are installed as global service
    // ports, which is how the controller reaches them.
    FakeServices *m_services = nullptr;
    FakeUi *m_ui = nullptr;
    FakeSignInServices *m_signIn = nullptr;
    // Passed to setPage; tests check that dialogs and snackbars are addressed to this object.
    QObject m_page; // stands in for the page item

    // The only open dialog, which must be the identity confirmation; answered with result.
    void answerIdentity(const QVariant &result)
    {
        settle();
        QCOMPARE(m_ui->open().size(), 1);
        QVERIFY(isIdentityDialog(m_ui->open().first()));
        QCOMPARE(m_ui->open().first()->page(), &m_page);
        m_ui->open().first()->finish(result);
        settle();
    }

    // Returns nullptr when no dialog or more than one dialog is open, so callers can assert
    // "exactly one" with a single null check.
    DialogRequest *onlyOpenDialog() const
    {
        const QList<DialogRequest *> open = m_ui->open();
        return open.size() == 1 ? open.first() : nullptr;
    }

private slots:
    // The fakes are installed right after they are created, before any controller exists, because
    // controllers reach them through the installed ports.
    void init()
    {
        m_services = new FakeServices;
        m_ui = new FakeUi;
        m_signIn = new FakeSignInServices;
        ManageAccountServices::install(m_services);
        UiPort::install(m_ui);
        SignInServices::install(m_signIn);
    }

    // Opens the gate and finishes every remaining dialog with a null answer, so suspended
    // coroutines can complete. The ports are uninstalled before the fakes are deleted, so nothing
    // reaches a deleted fake. Entries in dialogs are null-checked because some may already be
    // gone.
    void cleanup()
    {
        m_services->gate.open();
        for (auto &dialog : m_ui->dialogs)
            if (dialog)
                dialog->finish(QVariant());
        settle();
        SignInServices::install(nullptr);
        UiPort::install(nullptr);
        ManageAccountServices::install(nullptr);
        delete m_signIn;
        delete m_ui;
        delete m_services;
    }

    // Kind is an int column: the rows use 0, 1 and 2 for none, SMS and authenticator, matching
    // their summaries and the changeMfaType(0)/(1) entries elsewhere.
    void shown_state_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("phoneText");
        QTest::addColumn<bool>("provided");
        QTest::addColumn<QString>("homeText");
        QTest::addColumn<bool>("homeSet");
        QTest::addColumn<QString>("mfaText");
        // An empty home string leaves the fake's home as nullopt, so this row covers a missing
        // home, not an empty name.
        QTest::newRow("nothing set") << ""
                                     << "" << 0 << "Not provided" << false << "Set your home area!" << false
                                     << "deactivated";
        QTest::newRow("all set, SMS")
            << "+491234567890"
            << "K:bonn" << 1 << "+491234567890" << true << "Bonn" << true << "via SMS";
        // A home is set here, but its name is absent from loadedAreas, so the page falls back to
        // the prompt and reports homeAreaSet as false.
        QTest::newRow("home not among the loaded areas, authenticator")
            << "+491234567890"
            << "K:nowhere" << 2 << "+491234567890" << true << "Set your home area!" << false
            << "via authenticator";
    }

    // The controller is built before any signal, then one services changed must produce exactly
    // one controller changed, after which every getter reflects the fake's state.
    void shown_state()
    {
        QFETCH(QString, number);
        QFETCH(QString, home);
        QFETCH(int, kind);
        m_services->number = number;
        if (!home.isEmpty())
            m_services->home = home;
        m_services->kind = MfaType(kind);
        m_services->loadedAreas.insert(QStringLiteral("K:bonn"), QStringLiteral("Bonn"));
        ManageAccountPageController controller;
        QSignalSpy changed(&controller, &ManageAccountPageController::changed);
        emit m_services->changed();
        QCOMPARE(changed.count(), 1);
        QTEST(controller.phoneNumberText(), "phoneText");
        QTEST(controller.phoneNumberProvided(), "provided");
        QTEST(controller.homeAreaText(), "homeText");
        QTEST(controller.homeAreaSet(), "homeSet");
        QTEST(controller.mfaSummary(), "mfaText");
        // Compares against the raw int from the row, which checks that mfaTypeValue returns the
        // MfaType value unchanged.
        QCOMPARE(controller.mfaTypeValue(), kind);
    }

    void sms_mfa_without_verified_phone()
    {
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.chooseMfa(int(MfaType::SMS));
        // The identity comes first; nothing is asked of the provider meanwhile.
        answerIdentity(true);
        // verified is false by default, so confirming identity ends in this snackbar on m_page and
        // no changeMfaType call.
        QCOMPARE(m_ui->snackbars, QStringList { "To use this feature, you must verify your phone number." });
        QCOMPARE(m_ui->snackbarPages, QList<QObject *> { &m_page });
        QCOMPARE(m_services->calls, QStringList());
        QVERIFY(m_ui->open().isEmpty());
    }

    // failCode -1 means no failure and -2 the StateError; both kinds of failure end in the same
    // activation message rather than the shared error texts.
    void sms_mfa_enabled_data()
    {
        QTest::addColumn<int>("failCode");
        QTest::addColumn<QStringList>("snackbars");
        QTest::newRow("accepted") << -1 << QStringList();
        QTest::newRow("refused by the pool")
            << int(AuthenticationException::TooManyRequests)
            << QStringList { "An error occurred. SMS authentication could not be activated." };
        QTest::newRow("no delivery to the number")
            << -2 << QStringList { "An error occurred. SMS authentication could not be activated." };
    }

    // Whatever the outcome, exactly one changeMfaType(1) is expected, so the controller neither
    // retries nor skips the call.
    void sms_mfa_enabled()
    {
        QFETCH(int, failCode);
        m_services->verified = true;
        if (failCode != -1)
            m_services->failCode = failCode;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.chooseMfa(int(MfaType::SMS));
        answerIdentity(true);
        QCOMPARE(m_services->calls, QStringList { "changeMfaType(1)" });
        QTEST(m_ui->snackbars, "snackbars");
    }

    // Actions 0 to 2 are MfaType targets and 3 is the phone number change. Each gets three
    // endings: a null answer, false, or true with the page hidden first, which gives 12 rows.
    void identity_not_confirmed_data()
    {
        QTest::addColumn<int>("action"); // 0..2: MfaType, 3: phone number
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("pageGone");
        for (int action = 0; action < 4; ++action) {
            const QByteArray name = action == 3 ? "phone" : "mfa " + QByteArray::number(action);
            QTest::newRow((name + ", cancelled").constData()) << action << QVariant() << false;
            QTest::newRow((name + ", tap outside").constData()) << action << QVariant(false) << false;
            QTest::newRow((name + ", page closed meanwhile").constData()) << action << QVariant(true) << true;
        }
    }

    // A declined or stale identity check must leave no provider call, no open dialog, no snackbar
    // and the same shown kind.
    void identity_not_confirmed()
    {
        QFETCH(int, action);
        QFETCH(QVariant, answer);
        QFETCH(bool, pageGone);
        m_services->verified = true;
        // The current kind differs from every target.
        m_services->kind = action == int(MfaType::NONE) ? MfaType::SMS : MfaType::NONE;
        if (action == int(MfaType::NONE))
            m_services->kind = MfaType::SOFTWARE_AUTHENTICATOR;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        const int before = controller.mfaTypeValue();
        if (action == 3)
            controller.changePhoneNumber();
        else
            controller.chooseMfa(action);
        settle();
        QVERIFY(isIdentityDialog(onlyOpenDialog()));
        // Hiding the page before a true answer checks that the controller drops the confirmation
        // when its page is gone.
        if (pageGone)
            controller.setShown(false);
        onlyOpenDialog()->finish(answer);
        settle();
        QCOMPARE(m_services->calls, QStringList());
        QVERIFY(m_ui->open().isEmpty());
        // Only the identity dialog was ever requested; a follow-up dialog would make this 2.
        QCOMPARE(m_ui->dialogs.size(), 1);
        QCOMPARE(m_ui->snackbars, QStringList());
        QCOMPARE(controller.mfaTypeValue(), before);
    }

    // Choosing the current kind asks for nothing, not even identity; so does an out-of-range value
    // such as 7, which is tried once after the loop.
    void chosen_kind_does_nothing()
    {
        for (const MfaType kind : { MfaType::NONE, MfaType::SMS, MfaType::SOFTWARE_AUTHENTICATOR }) {
            m_services->kind = kind;
            ManageAccountPageController controller;
            controller.chooseMfa(int(kind));
            settle();
            QVERIFY(m_ui->dialogs.isEmpty());
            QCOMPARE(m_services->calls, QStringList());
        }
        ManageAccountPageController controller;
        controller.chooseMfa(7);
        settle();
        QVERIFY(m_ui->dialogs.isEmpty());
    }

    // After identity is confirmed, the change-phone dialog must open on the same page and be of
    // the snackbar-capable kind.
    void phone_number_after_identity()
    {
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.changePhoneNumber();
        answerIdentity(true);
        DialogRequest *dialog = onlyOpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), DialogRequest::Kind::WithSnackbar);
        QCOMPARE(dialog->contentUrl(), AccountSecurityDialogs::changePhoneNumberDialogUrl());
        QCOMPARE(dialog->page(), &m_page);
    }

    // A password change skips the identity step, so the first and only dialog is the password
    // dialog itself.
    void password_without_identity()
    {
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.changePassword();
        settle();
        DialogRequest *dialog = onlyOpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->contentUrl(), AccountSecurityDialogs::changePasswordDialogUrl());
    }

    // "-" stands for a nullopt secret; an empty secret is refused the same way. ConnectionFailed
    // shows the shared connection text, so errors from the secret fetch go through the common
    // error handling.
    void authenticator_data()
    {
        QTest::addColumn<QString>("secret"); // "-": none
        QTest::addColumn<int>("failCode");
        QTest::addColumn<QStringList>("snackbars");
        QTest::addColumn<bool>("registration");
        QTest::newRow("secret") << "JBFHX9CSUMMI2IFV" << -1 << QStringList() << true;
        QTest::newRow("no secret") << "-" << -1 << QStringList { "This feature is currently not available." }
                                   << false;
        QTest::newRow("empty secret")
            << "" << -1 << QStringList { "This feature is currently not available." } << false;
        QTest::newRow("pool unreachable")
            << "JBFHX9CSUMMI2IFV" << int(AuthenticationException::ConnectionFailed)
            << QStringList { "Failed to connect to authentication server. "
                             "Please check your network connection "
                             "and try again." }
            << false;
    }

    void authenticator()
    {
        QFETCH(QString, secret);
        QFETCH(int, failCode);
        QFETCH(bool, registration);
        // Only failCode values of 0 or more are set, so -1 leaves the fetch successful.
        m_services->secret = secret == "-" ? std::nullopt : std::optional<QString>(secret);
        if (failCode >= 0)
            m_services->failCode = failCode;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.chooseMfa(int(MfaType::SOFTWARE_AUTHENTICATOR));
        answerIdentity(true);
        QCOMPARE(m_services->calls, QStringList { "getSoftwareTokenSecret" });
        QTEST(m_ui->snackbars, "snackbars");
        DialogRequest *dialog = onlyOpenDialog();
        // A registration dialog opens only when a non-empty secret arrived without error, and it
        // carries that secret as its "secret" content property.
        QCOMPARE(dialog != nullptr, registration);
        if (dialog) {
            QCOMPARE(dialog->contentUrl(), AccountSecurityDialogs::registerSoftwareAuthenticatorDialogUrl());
            QCOMPARE(dialog->contentProperties().value("secret").toString(), secret);
        }
    }

    // shownKind is what the controller reports afterwards; a failed or declined switch keeps SMS
    // (1), and only an accepted, successful one shows 0.
    void disable_mfa_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("snackbars");
        QTest::addColumn<int>("shownKind");
        const int sms = int(MfaType::SMS);
        QTest::newRow("yes") << QVariant(true) << QStringList { "changeMfaType(0)" } << QStringList() << 0;
        QTest::newRow("yes, fails") << QVariant(true) << QStringList { "changeMfaType(0)" }
                                    << QStringList { "An error occurred." } << sms;
        QTest::newRow("yes, fails offline") << QVariant(true) << QStringList { "changeMfaType(0)" }
                                            << QStringList { "Failed to connect to authentication server. "
                                                             "Please check your network connection "
                                                             "and try again." }
                                            << sms;
        QTest::newRow("no") << QVariant(false) << QStringList() << QStringList() << sms;
        QTest::newRow("dismissed") << QVariant() << QStringList() << QStringList() << sms;
    }

    // Starts from SMS and chooses NONE; after identity, a yes/no question must come before any
    // provider call.
    void disable_mfa()
    {
        QFETCH(QVariant, answer);
        QFETCH(QStringList, snackbars);
        QFETCH(int, shownKind);
        m_services->kind = MfaType::SMS;
        if (!snackbars.isEmpty()) {
            // The code follows the expected text: 30 (ConnectionFailed) for "Failed to connect…",
            // otherwise 4, which the shared handling turns into the general message, as
            // common_errors shows.
            m_services->failCode = snackbars.first().startsWith("Failed") ? 30 : 4;
            // The read-back finds the kind still on.
            m_services->kindAfterFailure = MfaType::SMS;
        } else {
            // Set but not applied, because the fake uses kindAfterFailure only together with a
            // failCode.
            m_services->kindAfterFailure = MfaType::NONE;
            m_services->failCode = std::nullopt;
        }
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.chooseMfa(int(MfaType::NONE));
        answerIdentity(true);
        DialogRequest *question = onlyOpenDialog();
        QVERIFY(question);
        // Unlike the global logout question, this confirmation uses the YesNo kind.
        QCOMPARE(question->kind(), DialogRequest::Kind::YesNo);
        QCOMPARE(question->title(), QStringLiteral("No multi-factor authentification"));
        QCOMPARE(question->message(),
            QStringLiteral("Do you really want to deactivate multi-factor authentification?"));
        QCOMPARE(m_services->calls, QStringList());
        question->finish(answer);
        settle();
        QTEST(m_services->calls, "calls");
        // Without this line the fake would still report SMS, because changeMfaType changes kind
        // only on failure.
        if (snackbars.isEmpty() && answer.toBool())
            m_services->kind = MfaType::NONE; // the switch went through
        QCOMPARE(m_ui->snackbars, snackbars);
        QCOMPARE(controller.mfaTypeValue(), shownKind);
        QVERIFY(m_ui->open().isEmpty());
    }

    // closes tells whether closeRequested fires once the result message is acknowledged; message
    // is empty when no dialog should follow.
    void global_logout_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        QTest::newRow("not wanted") << QVariant(false) << true << false << QStringList() << "" << false;
        QTest::newRow("dismissed") << QVariant() << true << false << QStringList() << "" << false;
        QTest::newRow("success") << QVariant(true) << true << false << QStringList { "globalLogout" }
                                 << "Logout from all devices was successful. You will be logged out now."
                                 << true;
        QTest::newRow("failure") << QVariant(true) << false << false << QStringList { "globalLogout" }
                                 << "Logging out on all devices failed. Please try again later." << false;
        QTest::newRow("failure while the connection is lost")
            << QVariant(true) << false << true << QStringList { "globalLogout", "connectionLostSnackbar" }
            << "" << false;
    }

    // The gate is held closed so the test can see busy while the logout is suspended. The account
    // data is set so that, after the fake's reset, the test can check what the page still shows.
    void global_logout()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, result);
        QFETCH(bool, lost);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        m_services->logoutResult = result;
        m_services->lost = lost;
        m_services->gate.closed = true;
        m_services->number = QStringLiteral("+491234567890");
        m_services->home = QStringLiteral("K:bonn");
        m_services->loadedAreas.insert(QStringLiteral("K:bonn"), QStringLiteral("Bonn"));
        m_services->kind = MfaType::SMS;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        QSignalSpy closed(&controller, &ManageAccountPageController::closeRequested);
        controller.globalLogout();
        settle();
        DialogRequest *question = onlyOpenDialog();
        QVERIFY(question);
        // This question uses the Question kind, while disable_mfa uses YesNo.
        QCOMPARE(question->kind(), DialogRequest::Kind::Question);
        QCOMPARE(question->title(), QStringLiteral("Log out all devices"));
        QCOMPARE(
            question->message(), QStringLiteral("Would you like to log out on all devices from Vantra?"));
        question->finish(answer);
        settle();
        // Busy exactly while the sign-out runs.
        QCOMPARE(controller.busy(), answer.toBool());
        m_services->gate.open();
        settle();
        QVERIFY(!controller.busy());
        QTEST(m_services->calls, "calls");
        // Even with a lost connection, nothing goes through the UI snackbars; the connection
        // snackbar goes through the services fake, as the calls list shows.
        QCOMPARE(m_ui->snackbars, QStringList());
        DialogRequest *shown = onlyOpenDialog();
        QCOMPARE(shown ? shown->message() : QString(), message);
        // Not yet closed: closing waits until the result message has been acknowledged.
        QCOMPARE(closed.count(), 0);
        // The account stays on the page behind the message, whatever the sign-out reset.
        QCOMPARE(controller.phoneNumberText(), QStringLiteral("+491234567890"));
        QCOMPARE(controller.homeAreaText(), QStringLiteral("Bonn"));
        QVERIFY(controller.homeAreaSet());
        QCOMPARE(controller.mfaType(), MfaType::SMS);
        if (shown) {
            QCOMPARE(shown->kind(), DialogRequest::Kind::Message);
            shown->finish(true);
            settle();
        }
        // Only acknowledging the success message requests the close; a failure message does not.
        QCOMPARE(closed.count(), closes ? 1 : 0);
    }

    // The logout fails after the page has been hidden, so no failure message opens and busy still
    // goes back to false.
    void global_logout_page_gone()
    {
        m_services->gate.closed = true;
        m_services->logoutResult = false;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        controller.globalLogout();
        settle();
        onlyOpenDialog()->finish(true);
        settle();
        controller.setShown(false);
        m_services->gate.open();
        settle();
        QVERIFY(!controller.busy());
        QVERIFY(m_ui->open().isEmpty());
        QCOMPARE(m_services->calls, QStringList { "globalLogout" });
    }

    // Runs the same check first untranslated and then with the German catalogue from resources. A
    // settings-unavailable account gets a message dialog instead of a home area choice.
    void home_area_settings_not_loaded()
    {
        // The message in both languages.
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        for (const bool inGerman : { false, true }) {
            if (inGerman)
                QCoreApplication::installTranslator(&german);
            m_services->settingsAvailable = false;
            ManageAccountPageController controller;
            controller.setPage(&m_page);
            QSignalSpy choice(&controller, &ManageAccountPageController::homeAreaChoiceRequested);
            controller.changeHomeArea();
            settle();
            DialogRequest *dialog = onlyOpenDialog();
            QVERIFY(dialog);
            QCOMPARE(dialog->message(),
                inGerman ? QStringLiteral(
                    "Das Heimatgebiet kann nicht ge\u00e4ndert werden, weil die "
                    "Kontoeinstellungen nicht vollst\u00e4ndig geladen werden konnten. Bitte "
                    "melden Sie sich ab und wieder an.")
                         : QStringLiteral("Home Area cannot be changed because account settings could not be "
                                          "fully loaded. Please logout and login again."));
            dialog->finish(true);
            settle();
            QCOMPARE(choice.count(), 0);
        }
        // Removed so later tests see untranslated texts again.
        QCoreApplication::removeTranslator(&german);
    }

    void home_area_chosen_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("pageGone");
        QTest::addColumn<QStringList>("snackbars");
        QTest::newRow("set") << true << false
                             << QStringList {
                                    "Your home area was set. It may take up to a few minutes for the "
                                    "changes to take effect."
                                };
        QTest::newRow("failed") << false << false
                                << QStringList { "Failed to set home area. Please try again later!" };
        QTest::newRow("page closed meanwhile") << true << true << QStringList();
    }

    // changeHomeArea emits homeAreaChoiceRequested without opening a dialog. The test then builds
    // the selectable area list and reports a choice through _homeAreaChosen. The gate holds
    // setUserHome open so the page can be hidden before the result arrives; then no snackbar is
    // shown.
    void home_area_chosen()
    {
        QFETCH(bool, result);
        QFETCH(bool, pageGone);
        m_services->setHomeResult = result;
        m_services->gate.closed = true;
        ManageAccountPageController controller;
        controller.setPage(&m_page);
        QSignalSpy choice(&controller, &ManageAccountPageController::homeAreaChoiceRequested);
        controller.changeHomeArea();
        settle();
        QCOMPARE(choice.count(), 1);
        QVERIFY(m_ui->dialogs.isEmpty());

        QObject owner;
        // The area list gets a local owner object, so it does not outlive this test.
        AllAreasPageController *areas = controller.createHomeAreaChoice(&owner);
        QCOMPARE(areas->title(), QStringLiteral("Home area selection"));
        QVERIFY(areas->selectable());
        controller._homeAreaChosen(QStringLiteral("K:bonn"));
        settle();
        if (pageGone)
            controller.setShown(false);
        m_services->gate.open();
        settle();
        QCOMPARE(m_services->calls, QStringList { "setUserHome(K:bonn)" });
        QTEST(m_ui->snackbars, "snackbars");
    }

    // Rows are named by their numeric code. Password policy and change-parameter errors share one
    // text. PasswordResetRequired and SessionNotRecoverable show a message dialog instead of a
    // snackbar and start logout(0) or logout(1) on the sign-in fake.
    void common_errors_data()
    {
        QTest::addColumn<int>("code"); // -1: none
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("signInCalls");
        const QString general = QStringLiteral("An error occurred.");
        const QString policy = QStringLiteral("The password must conform to the password policy!");
        QTest::newRow("9") << int(AuthenticationException::PasswordPolicy) << policy << "" << QStringList();
        QTest::newRow("24") << int(AuthenticationException::PasswordChangeParameter) << policy << ""
                            << QStringList();
        QTest::newRow("11")
            << int(AuthenticationException::PasswordResetRequired) << ""
            << "For security reasons, you have to reset your password before performing further "
               "actions."
            << QStringList { "logout(0)" };
        QTest::newRow("16") << int(AuthenticationException::IncorrectOldPassword)
                            << "The entered current password is incorrect."
                            << "" << QStringList();
        QTest::newRow("19") << int(AuthenticationException::TooManyRequests)
                            << "There were too many requests. Please try again later."
                            << "" << QStringList();
        QTest::newRow("21") << int(AuthenticationException::SessionNotRecoverable) << ""
                            << "Your session has expired. Please log in again."
                            << QStringList { "logout(1)" };
        QTest::newRow("30")
            << int(AuthenticationException::ConnectionFailed)
            << "Failed to connect to authentication server. Please check your network connection "
               "and try again."
            << "" << QStringList();
        // Unlike the identity check, a wrong sign-in code is nothing special here.
        QTest::newRow("4") << int(AuthenticationException::IncorrectUsernameOrPassword) << general << ""
                           << QStringList();
        // -1 builds an AuthenticationException from a text alone, which gets the general message.
        QTest::newRow("none") << -1 << general << "" << QStringList();
    }

    // Calls the shared handler directly; each code yields at most one snackbar or one message
    // dialog, never both.
    void common_errors()
    {
        QFETCH(int, code);
        QFETCH(QString, snackbar);
        QFETCH(QString, message);
        const AuthenticationException error = code < 0
            ? AuthenticationException(QStringLiteral("An unexpected exception occurred"))
            : AuthenticationException::fromCode(code);
        ManageAccountErrors::handleCommonErrors(error, &m_page);
        settle();
        QCOMPARE(m_ui->snackbars, snackbar.isEmpty() ? QStringList() : QStringList { snackbar });
        const QList<DialogRequest *> open = m_ui->open();
        QCOMPARE(open.isEmpty() ? QString() : open.first()->message(), message);
        // The logout has started while the message is still on screen.
        QTEST(m_signIn->calls, "signInCalls");
    }
};

QTEST_MAIN(TestManageAccount)
#include "tst_manage_account.moc"
