// Identity confirmation: confirmIdentity, the identity and code dialogs and their error
// presentation, with a fake user interface and fake services.

#include "common/mfa_check.h"
#include "sign_in_test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;

namespace {
// A zero failure means none is injected. Rows with it leave the failure map empty.
const int kNone = 0;
// Generic text expected when the provider does not confirm, and for wrong code or wrong password.
const QString kFailed = QStringLiteral("Authentication failed. Please check your entries and try again.");

// Stores the awaited result so a test can see that `result` stays empty until the dialog finishes.
// The caller must keep the returned task alive.
QCoro::Task<void> keepResult(QCoro::Task<bool> task, std::optional<bool> *result)
{
    *result = co_await std::move(task);
}
} // namespace

// Registers the type so `std::optional<QString>` can be used as a QTest data column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestConfirmIdentity : public QObject {
    Q_OBJECT

private:
    // Replaced with a fresh value in each `init`, so recorded dialogs and snackbars never carry
    // over between rows.
    FakeUi m_ui;
    // Owned by the test, created in `init` and deleted in `cleanup`.
    FakeSignInServices *m_services = nullptr;
    // Serves as the page object whose identity dialogs and snackbars are checked against.
    QObject m_page;

private slots:
    // Runs before every test function and data row. It installs fresh fakes globally so the code
    // under test finds them.
    void init()
    {
        m_ui = FakeUi();
        UiPort::install(&m_ui);
        m_services = new FakeSignInServices;
        SignInServices::install(m_services);
    }

    // Open dialogs are dismissed and pending coroutines settled first. Services are uninstalled
    // before deletion, so nothing still running reaches a deleted object.
    void cleanup()
    {
        m_ui.dismissOpen();
        settle();
        SignInServices::install(nullptr);
        UiPort::install(nullptr);
        delete m_services;
        m_services = nullptr;
    }

    // Only a boolean true confirms. An invalid value, false, or even the text "true" yields false.
    void result_of_the_dialog_data()
    {
        QTest::addColumn<QVariant>("closedWith");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirmed") << QVariant(true) << true;
        QTest::newRow("cancelled") << QVariant() << false;
        QTest::newRow("closed with false") << QVariant(false) << false;
        QTest::newRow("closed with a text") << QVariant(QStringLiteral("true")) << false;
    }

    void result_of_the_dialog()
    {
        QFETCH(QVariant, closedWith);
        QFETCH(bool, expected);
        std::optional<bool> result;
        // The dialog opens at once: exactly one request is open before anything is awaited.
        auto task = keepResult(mfa_check::confirmIdentity(&m_page), &result);
        QCOMPARE(m_ui.open().size(), 1);
        DialogRequest *dialog = m_ui.open().first();
        QCOMPARE(dialog->kind(), DialogRequest::Kind::WithSnackbar);
        QCOMPARE(dialog->contentUrl(), mfa_check::confirmIdentifyDialogUrl());
        QCOMPARE(dialog->page(), &m_page);
        QVERIFY(!result);
        dialog->finish(closedWith);
        settle();
        QCOMPARE(result, std::optional<bool>(expected));
        // Opening and closing the dialog alone calls no service.
        QVERIFY(m_services->calls.isEmpty());
    }

    // The number in each row name is the failure code. Policy and short-password failures share
    // one message. "Reset required" and "session gone" show a dialog instead of a snackbar and log
    // out with 0 and 1 respectively.
    void evaluate_password_data()
    {
        QTest::addColumn<bool>("providerResult");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("logout");
        QTest::newRow("confirmed") << true << kNone << true << QString() << QString() << QString();
        QTest::newRow("not confirmed") << false << kNone << false << kFailed << QString() << QString();
        QTest::newRow("2 wrong code") << false << int(AuthenticationException::InvalidMfaCode) << false
                                      << kFailed << QString() << QString();
        QTest::newRow("4 wrong password")
            << false << int(AuthenticationException::IncorrectUsernameOrPassword) << false << kFailed
            << QString() << QString();
        QTest::newRow("9 policy") << false << int(AuthenticationException::PasswordPolicy) << false
                                  << "The password must conform to the password policy!" << QString()
                                  << QString();
        QTest::newRow("24 short password")
            << false << int(AuthenticationException::PasswordChangeParameter) << false
            << "The password must conform to the password policy!" << QString() << QString();
        QTest::newRow("16 old password")
            << false << int(AuthenticationException::IncorrectOldPassword) << false
            << "The entered current password is incorrect." << QString() << QString();
        QTest::newRow("19 too many") << false << int(AuthenticationException::TooManyRequests) << false
                                     << "There were too many requests. Please try again later." << QString()
                                     << QString();
        QTest::newRow("30 connection")
            << false << int(AuthenticationException::ConnectionFailed) << false
            << "Failed to connect to authentication server. Please check your network "
               "connection and try again."
            << QString() << QString();
        QTest::newRow("11 reset required")
            << false << int(AuthenticationException::PasswordResetRequired) << false << QString()
            << "For security reasons, you have to reset your password before performing further actions."
            << "logout(0)";
        QTest::newRow("21 session gone")
            << false << int(AuthenticationException::SessionNotRecoverable) << false << QString()
            << "Your session has expired. Please log in again."
            << "logout(1)";
        QTest::newRow("34 authenticator code used before")
            << false << int(AuthenticationException::MfaCodeAlreadyUsed) << false
            << "This code has already been used. Please wait for the next code of your authenticator app."
            << QString() << QString();
        QTest::newRow("other code") << false << int(AuthenticationException::UserDisabled) << false
                                    << "An error occurred." << QString() << QString();
        QTest::newRow("without code")
            << false << kNoCode << false << "An error occurred." << QString() << QString();
    }

    void evaluate_password()
    {
        QFETCH(bool, providerResult);
        QFETCH(int, failure);
        QFETCH(bool, closed);
        QFETCH(QString, snackbar);
        QFETCH(QString, dialog);
        QFETCH(QString, logout);
        m_services->identityResult = providerResult;
        // Failures are keyed by call name; the fake fails that call with the given code.
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("confirmIdentity"), failure);
        ConfirmIdentifyDialogController controller;
        controller.setPage(&m_page);
        controller.setShown(true);
        // Leading and trailing blanks are deliberate. The recorded call shows they are passed on
        // unchanged.
        controller.setPassword(QStringLiteral(" Pw#12345 "));
        QSignalSpy closeRequests(&controller, &ConfirmIdentifyDialogController::closeRequested);
        controller.ok();
        settle();

        // The password goes out as typed.
        QCOMPARE(m_services->calls.value(0), QStringLiteral("confirmIdentity( Pw#12345 )"));
        // Only a confirmed identity closes the dialog, and it closes with true.
        QCOMPARE(closeRequests.size(), closed ? 1 : 0);
        if (closed)
            QCOMPARE(closeRequests.first().first(), QVariant(true));
        QCOMPARE(m_ui.snackbars, snackbar.isEmpty() ? QStringList() : QStringList { snackbar });
        // The snackbar is attached to the controller's page.
        if (!snackbar.isEmpty())
            QCOMPARE(m_ui.snackbarPages.first(), &m_page);
        QCOMPARE(m_ui.dialogs.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty()) {
            QCOMPARE(m_ui.dialogs.first()->message(), dialog);
            // The logout has started while the message is still on screen.
            QVERIFY(!m_ui.dialogs.first()->isFinished());
        }
        // `QList::value` yields an empty string when there is no second call, which matches rows
        // without a logout.
        QCOMPARE(m_services->calls.value(1), logout);
    }

    // The provider asks for a code: the code dialog opens above the identity dialog.
    void mfa_code_requested_data()
    {
        // An invalid answer and false both count as no code, so the requester receives an empty
        // optional. A wrong code is still handed over and only fails at the provider.
        QTest::addColumn<QVariant>("entered");
        QTest::addColumn<std::optional<QString>>("handedOver");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("right code") << QVariant(QStringLiteral("123456")) << std::optional<QString>("123456")
                                    << true;
        QTest::newRow("wrong code") << QVariant(QStringLiteral("654321")) << std::optional<QString>("654321")
                                    << false;
        QTest::newRow("cancelled") << QVariant() << std::optional<QString>() << false;
        QTest::newRow("tapped outside") << QVariant(false) << std::optional<QString>() << false;
    }

    void mfa_code_requested()
    {
        QFETCH(QVariant, entered);
        QFETCH(std::optional<QString>, handedOver);
        QFETCH(bool, confirmed);
        // Makes the fake's identity check ask for a code instead of answering directly.
        m_services->identityAsksForCode = true;
        QObject layer;
        ConfirmIdentifyDialogController controller;
        // A separate page object shows that the code dialog opens on the controller's page.
        controller.setPage(&layer);
        controller.setShown(true);
        QSignalSpy closeRequests(&controller, &ConfirmIdentifyDialogController::closeRequested);
        controller.ok();
        settle();
        // The only open request is the code dialog; the identity dialog here is the controller
        // itself.
        QCOMPARE(m_ui.open().size(), 1);
        DialogRequest *codeDialog = m_ui.open().first();
        QCOMPARE(codeDialog->contentUrl(), mfa_check::confirmMfaCodeDialogUrl());
        QCOMPARE(codeDialog->page(), &layer);
        QCOMPARE(codeDialog->contentProperties().value(QStringLiteral("codeSource")).toString(),
            QStringLiteral("Enter the code from your authenticator app."));
        // The entered value travels from the dialog's result to the fake's code requester.
        codeDialog->finish(entered);
        settle();
        QCOMPARE(m_services->codeFromRequester, handedOver);
        QCOMPARE(closeRequests.size(), confirmed ? 1 : 0);
        QCOMPARE(m_ui.snackbars, confirmed ? QStringList() : QStringList { kFailed });
    }

    // The code dialog says where the code comes from, as the pool's challenge names it.
    void code_source_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("sms with destination")
            << int(MfaType::SMS) << "+*********5678"
            << "The code was sent by SMS to +\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20225678."
            << "Der Code wurde per SMS an +\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20225678 "
               "gesendet.";
        QTest::newRow("sms without destination") << int(MfaType::SMS) << ""
                                                 << "The code was sent to you by SMS."
                                                 << "Der Code wurde Ihnen per SMS gesendet.";
        QTest::newRow("authenticator") << int(MfaType::SOFTWARE_AUTHENTICATOR) << ""
                                       << "Enter the code from your authenticator app."
                                       << "Geben Sie den Code aus Ihrer Authentifizierungs-App ein.";
    }

    void code_source()
    {
        QFETCH(int, type);
        QFETCH(QString, destination);
        m_services->identityAsksForCode = true;
        // The challenge's type and destination decide which text the code dialog shows.
        m_services->codeSource = { MfaType(type), destination };
        QObject layer;
        ConfirmIdentifyDialogController controller;
        controller.setPage(&layer);
        controller.setShown(true);
        controller.ok();
        settle();
        QCOMPARE(m_ui.open().size(), 1);
        // Compares against the "english" column of the current row.
        QTEST(m_ui.open().first()->contentProperties().value(QStringLiteral("codeSource")).toString(),
            "english");
        QTranslator german;
        // Loaded from the resource file. It is removed right after the call, so later tests see
        // English again.
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        // Calls the text function directly, since the dialog has already been built in English.
        const QString translated = mfa_check::codeSourceText({ MfaType(type), destination });
        QCoreApplication::removeTranslator(&german);
        QTEST(translated, "german");
    }

    // A confirmation that ends after the dialog has gone says nothing.
    void dialog_gone_is_silent()
    {
        // The closed gate holds the confirmation call pending until `open()`.
        m_services->gate.closed = true;
        // Code 21 would otherwise show the "session expired" dialog and log out.
        m_services->failures.insert(QStringLiteral("confirmIdentity"), 21);
        auto controller = std::make_unique<ConfirmIdentifyDialogController>();
        controller->setShown(true);
        controller->ok();
        settle();
        // Hiding the dialog before the call returns must suppress both the snackbar and the
        // dialog.
        controller->setShown(false);
        m_services->gate.open();
        settle();
        QVERIFY(m_ui.snackbars.isEmpty());
        QVERIFY(m_ui.dialogs.isEmpty());

        m_services->gate.closed = true;
        controller = std::make_unique<ConfirmIdentifyDialogController>();
        controller->setShown(true);
        controller->ok();
        settle();
        // Destroying the controller while the call is pending must not show anything either.
        controller.reset();
        m_services->gate.open();
        settle();
        QVERIFY(m_ui.dialogs.isEmpty());
        // One confirmation per half and no logout call.
        QCOMPARE(m_services->calls.size(), 2);
    }

    void cancel_closes_without_value()
    {
        // Needs no page, shown state or password: cancelling is local.
        ConfirmIdentifyDialogController controller;
        QSignalSpy closeRequests(&controller, &ConfirmIdentifyDialogController::closeRequested);
        controller.cancel();
        QCOMPARE(closeRequests.size(), 1);
        // Cancelling closes with an invalid value and calls no service.
        QVERIFY(!closeRequests.first().first().isValid());
        QVERIFY(m_services->calls.isEmpty());
    }

    void code_dialog_data()
    {
        QTest::addColumn<QString>("code");
        // An empty code keeps the dialog open and shows the generic failure snackbar. Any other
        // code closes it unchanged, blanks included.
        QTest::addColumn<QVariant>("closedWith"); // invalid: stays open
        QTest::newRow("code") << "123456" << QVariant(QStringLiteral("123456"));
        QTest::newRow("blanks kept") << " 12 " << QVariant(QStringLiteral(" 12 "));
        QTest::newRow("empty") << "" << QVariant();
    }

    void code_dialog()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, closedWith);
        ConfirmMfaCodeDialogController controller;
        controller.setPage(&m_page);
        controller.setCode(code);
        QSignalSpy closeRequests(&controller, &ConfirmMfaCodeDialogController::closeRequested);
        controller.ok();
        QCOMPARE(closeRequests.size(), closedWith.isValid() ? 1 : 0);
        if (closedWith.isValid())
            QCOMPARE(closeRequests.first().first(), closedWith);
        else
            QCOMPARE(m_ui.snackbars, QStringList { kFailed });
        // After `cancel` the last close request carries an invalid value. For an empty code it is
        // the only one.
        controller.cancel();
        QVERIFY(!closeRequests.last().first().isValid());
    }
};

QTEST_MAIN(TestConfirmIdentity)
#include "tst_confirm_identity.moc"
