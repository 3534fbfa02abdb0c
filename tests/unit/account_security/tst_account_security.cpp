// The account security dialogs' rules without a window: local checks, which message each outcome
// gives, what is sent, when the dialog closes, the authenticator's QR payload and clipboard text.

#include "authentication/authentication_exceptions.h"
#include "common/confirm_identity/sign_in_services.h"
#include "gate.h"
#include "pages/account_security/account_security_dialogs.h"
#include "pages/account_security/account_security_operations.h"
#include "pages/account_security/qr_code_item.h"
#include "request_test_support.h"
#include "src/authentication/mfa_switch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <qcoro/qcorosignal.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// The provider as the dialogs see it: records each call and ends it as the test says.
class FakeOperations : public AccountSecurityOperations {
public:
    // Returned by phoneNumber(); left empty, the phone dialog shows that no number is set.
    QString number;
    // Kept until reset, so it applies to every later request that goes through run().
    std::optional<int> failCode; // AuthenticationException code of the next calls
    // Checked before failCode in run(), so it wins when both are set.
    bool failOther = false; // a state error instead
    // changeMfaType does not go through run(), so it ignores the gate, failOther and failCode.
    std::optional<int> mfaFailCode; // for changeMfaType only
    // While closed, every request waits in run() until the gate is opened, which lets tests delete
    // a dialog mid-request.
    Gate gate;
    // Each call is recorded with its arguments on entry, before any wait or failure, so a call
    // counts even when its dialog is gone.
    QStringList calls;

    QString phoneNumber() const override { return number; }
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword) override
    {
        // Both passwords are joined with a comma, as in "changePassword(Old#Pass1,weak)".
        co_await run(QStringLiteral("changePassword(%1,%2)").arg(oldPassword, newPassword));
    }
    QCoro::Task<void> changePhoneNumber(QString value) override
    {
        co_await run(QStringLiteral("changePhoneNumber(%1)").arg(value));
    }
    QCoro::Task<void> sendPhoneNumberVerificationCode(QString code) override
    {
        co_await run(QStringLiteral("sendPhoneNumberVerificationCode(%1)").arg(code));
    }
    QCoro::Task<void> sendSoftwareTokenAssociationResponse(QString code) override
    {
        co_await run(QStringLiteral("sendSoftwareTokenAssociationResponse(%1)").arg(code));
    }
    QCoro::Task<void> changeMfaType(MfaType target) override
    {
        calls << QStringLiteral("changeMfaType(%1)").arg(mfaTypeName(target));
        // Thrown inside the coroutine body, so the error surfaces where the task is awaited.
        if (mfaFailCode)
            throw AuthenticationException::fromCode(*mfaFailCode);
        co_return;
    }

private:
    QCoro::Task<void> run(QString call)
    {
        // Order: record the call, wait for the gate, then fail if asked; a request held at the
        // gate has already been counted.
        calls << call;
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        if (failOther)
            throw StateError(QStringLiteral("User is not authenticated"));
        if (failCode)
            throw AuthenticationException::fromCode(*failCode);
    }
};

// Stands in for the process-wide services, so an error that ends the session records the
// logout instead of starting the real one.
class LogoutRecorder : public SignInServices {
public:
    // One entry per logout; the flag is written as 1 or 0, which the error rows expect as
    // "logout(1)" and "logout(0)".
    QStringList logouts;

    QCoro::Task<bool> logout(bool withoutValidSession) override
    {
        logouts << QStringLiteral("logout(%1)").arg(withoutValidSession);
        co_return true;
    }
    // The remaining services answer with empty or neutral values; the dialogs here only need
    // logout.
    QCoro::Task<RememberedCredentials> rememberedCredentials() override { co_return {}; }
    bool rememberCredentials() const override { return false; }
    QString versionLine() const override { return {}; }
    QCoro::Task<void> setPropertyValue(QString, QString) override { co_return; }
    PlatformCompatibility platformCompatibility() const override { return PlatformCompatibility::Compatible; }
    QCoro::Task<void> refreshApiInfos() override { co_return; }
    QString apiBaseUrl() const override { return {}; }
    QCoro::Task<void> login(QString, QString, bool) override { co_return; }
    AuthenticationService *authenticationState() const override { return nullptr; }
    QCoro::Task<void> sendMfaCode(QString) override { co_return; }
    QCoro::Task<void> sendNewPassword(QString, bool) override { co_return; }
    QCoro::Task<void> confirmSignUp(QString) override { co_return; }
    QCoro::Task<void> resendSignUpConfirmationMessage() override { co_return; }
    QCoro::Task<void> resendPasswordResetCode() override { co_return; }
    QCoro::Task<void> requestPasswordReset(QString) override { co_return; }
    QCoro::Task<void> completePasswordReset(QString, QString) override { co_return; }
    QCoro::Task<bool> confirmIdentity(QString, MfaCodeRequester) override { co_return false; }
};

// Records dialogs and snackbars; dialogs stay open until the test answers them.
class FakeUi : public UiPort {
public:
    // Guarded pointers become null when a request is deleted elsewhere; messages() and cleanup()
    // skip those.
    QList<QPointer<DialogRequest>> dialogs;
    QList<QPair<QString, QObject *>> snackbars;
    // Dialogs are recorded and left open; tests finish them to simulate the user closing them.
    void presentDialog(DialogRequest *request) override { dialogs << request; }
    bool presentSnackbar(const SnackbarSpec &spec, QObject *page) override
    {
        // The page is kept so tests can tell a snackbar on the dialog (m_page) from one sent to
        // the root messenger (nullptr).
        snackbars << qMakePair(spec.text, page);
        return true;
    }
    bool hasRootMessenger() const override { return true; }
    QStringList snackbarTexts() const
    {
        QStringList texts;
        for (const auto &entry : snackbars)
            texts << entry.first;
        return texts;
    }
    // Only dialogs of kind Message count, so the phone code entry dialog does not show up here.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &dialog : dialogs)
            if (dialog && dialog->kind() == DialogRequest::Kind::Message)
                texts << dialog->message();
        return texts;
    }
};

// Several rounds, so continuations queued by an earlier round also run before the test checks
// results.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Used as the authenticator secret throughout; secret_not_logged checks that it never reaches the
// log.
const QString kSecret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");

} // namespace

class TestAccountSecurity : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    FakeOperations *m_ops = nullptr;
    FakeUi *m_ui = nullptr;
    LogoutRecorder *m_services = nullptr;
    // A plain QObject whose address is compared with the page given to each snackbar and dialog.
    QObject m_page; // stands in for the dialog's content item

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    void init()
    {
        // New fakes for every test, installed as the process-wide instances the dialogs look up.
        m_ops = new FakeOperations;
        m_ui = new FakeUi;
        AccountSecurityOperations::install(m_ops);
        UiPort::install(m_ui);
        m_services = new LogoutRecorder;
        SignInServices::install(m_services);
    }

    void cleanup()
    {
        // Finishing dialogs still open lets controllers that await them complete before the fakes
        // are removed.
        for (auto &dialog : m_ui->dialogs)
            if (dialog)
                dialog->finish(QVariant());
        settle();
        // Uninstalled before deletion, so nothing can reach a freed fake through the global hooks.
        UiPort::install(nullptr);
        AccountSecurityOperations::install(nullptr);
        SignInServices::install(nullptr);
        delete m_services;
        delete m_ui;
        delete m_ops;
    }

    void change_password_refused_locally_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("snackbar");
        // A current password of one character or none is refused before any request, and that
        // message wins over a mismatch; change_password_success shows that two characters ("Ab")
        // are sent.
        QTest::newRow("one character") << "x"
                                       << "New#Pass1"
                                       << "New#Pass1"
                                       << "The entered current password is incorrect.";
        QTest::newRow("empty") << ""
                               << "New#Pass1"
                               << "New#Pass1"
                               << "The entered current password is incorrect.";
        QTest::newRow("one character, mismatch as well") << "x"
                                                         << "New#Pass1"
                                                         << "other"
                                                         << "The entered current password is incorrect.";
        // The confirmation is compared exactly: a trailing blank or a different letter case counts
        // as a mismatch.
        QTest::newRow("trailing blank") << "Old#Pass1"
                                        << "New#Pass1"
                                        << "New#Pass1 "
                                        << "The passwords do not match.";
        QTest::newRow("case") << "Old#Pass1"
                              << "New#Pass1"
                              << "new#Pass1"
                              << "The passwords do not match.";
    }

    void change_password_refused_locally()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(QString, snackbar);
        ChangePasswordDialogController controller;
        controller.setPage(&m_page);
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);
        // okTask returns the task that ok() would start, so the test can run it to the end and
        // check the outcome directly.
        runToEnd(controller.okTask(current, next, confirmation));
        QCOMPARE(m_ops->calls, QStringList());
        QCOMPARE(m_ui->snackbarTexts(), QStringList { snackbar });
        QCOMPARE(m_ui->snackbars.first().second, &m_page);
        QCOMPARE(closed.count(), 0);
    }

    void change_password_errors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<QString>("message");
        // An empty snackbar or message column means none is expected for that row.
        QTest::addColumn<QString>("logout"); // the session ends after the message
        QTest::newRow("16") << int(AuthenticationException::IncorrectOldPassword)
                            << "The entered current password is incorrect."
                            << ""
                            << "";
        QTest::newRow("9") << int(AuthenticationException::PasswordPolicy)
                           << "The password must conform to the password policy!"
                           << ""
                           << "";
        QTest::newRow("24") << int(AuthenticationException::PasswordChangeParameter)
                            << "The password must conform to the password policy!"
                            << ""
                            << "";
        QTest::newRow("19") << int(AuthenticationException::TooManyRequests)
                            << "There were too many requests. Please try again later."
                            << ""
                            << "";
        QTest::newRow("30")
            << int(AuthenticationException::ConnectionFailed)
            << "Failed to connect to authentication server. Please check your network connection "
               "and try again."
            << ""
            << "";
        // In the password dialog this code falls back to the generic error text.
        QTest::newRow("13") << int(AuthenticationException::InvalidSoftwareTokenCode) << "An error occurred."
                            << ""
                            << "";
        // Session-ending rows show a message dialog instead of a snackbar and then log out, with
        // the flag set only for SessionNotRecoverable.
        QTest::newRow("21") << int(AuthenticationException::SessionNotRecoverable) << ""
                            << "Your session has expired. Please log in again."
                            << "logout(1)";
        QTest::newRow("11")
            << int(AuthenticationException::PasswordResetRequired) << ""
            << "For security reasons, you have to reset your password before performing further "
               "actions."
            << "logout(0)";
    }

    void change_password_errors()
    {
        QFETCH(int, code);
        QFETCH(QString, snackbar);
        QFETCH(QString, message);
        QFETCH(QString, logout);
        m_ops->failCode = code;
        ChangePasswordDialogController controller;
        controller.setPage(&m_page);
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);
        // "weak" passes the local checks, so the request is sent and the provider's failure
        // decides the outcome.
        runToEnd(controller.okTask("Old#Pass1", "weak", "weak"));
        QCOMPARE(m_ops->calls, QStringList { "changePassword(Old#Pass1,weak)" });
        QCOMPARE(m_ui->snackbarTexts(), snackbar.isEmpty() ? QStringList() : QStringList { snackbar });
        QCOMPARE(m_ui->messages(), message.isEmpty() ? QStringList() : QStringList { message });
        // The logout comes after okTask has finished, so events are processed before checking it.
        settle();
        QCOMPARE(m_services->logouts, logout.isEmpty() ? QStringList() : QStringList { logout });
        for (const auto &entry : m_ui->snackbars)
            QCOMPARE(entry.second, &m_page);
        // The dialog stays open for another try.
        QCOMPARE(closed.count(), 0);
    }

    void change_password_success()
    {
        ChangePasswordDialogController controller;
        controller.setPage(&m_page);
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);
        // ok() starts the request without waiting, so settle() drives it to the success message.
        controller.ok("Ab", "New#Pass1", "New#Pass1");
        settle();
        QCOMPARE(m_ops->calls, QStringList { "changePassword(Ab,New#Pass1)" });
        QCOMPARE(m_ui->messages(), QStringList { "The password was changed successfully." });
        // The success message is attached to the dialog's page.
        QCOMPARE(m_ui->dialogs.first()->page(), &m_page);
        // Closes only once the message has been closed.
        QCOMPARE(closed.count(), 0);
        // Closing the message with true lets the dialog close with a true result.
        m_ui->dialogs.first()->finish(true);
        settle();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        QVERIFY(m_ui->snackbars.isEmpty());
    }

    void dialog_gone_before_answer()
    {
        // Each dialog closed while its request runs: neither message nor snackbar afterwards.
        m_ops->gate.closed = true;
        m_ops->failCode = 16;
        auto *password = new ChangePasswordDialogController;
        password->setPage(&m_page);
        password->ok("Old#Pass1", "New#Pass1", "New#Pass1");
        auto *verify = new VerifyPhoneNumberDialogController;
        verify->ok("123456");
        auto *phone = new ChangePhoneNumberDialogController;
        phone->verify("+4915100000000");
        auto *authenticator = new RegisterSoftwareAuthenticatorDialogController;
        authenticator->setSecret(kSecret);
        authenticator->ok("123456");
        settle();
        // Password change, code verification, phone change and authenticator registration, one
        // call each.
        QCOMPARE(m_ops->calls.size(), 4);
        delete password;
        delete verify;
        delete phone;
        delete authenticator;
        // The pending requests now fail, but their controllers are gone, so no snackbar or message
        // appears.
        m_ops->gate.open();
        settle();
        QVERIFY(m_ui->snackbars.isEmpty());
        QVERIFY(m_ui->dialogs.isEmpty());

        // Succeeding after the dialog went: no success message, no MFA switch.
        m_ops->failCode.reset();
        m_ops->calls.clear();
        m_ops->gate.closed = true;
        password = new ChangePasswordDialogController;
        password->ok("Old#Pass1", "New#Pass1", "New#Pass1");
        authenticator = new RegisterSoftwareAuthenticatorDialogController;
        authenticator->ok("123456");
        phone = new ChangePhoneNumberDialogController;
        phone->verify("+4915100000000");
        delete password;
        delete authenticator;
        delete phone;
        m_ops->gate.open();
        settle();
        QVERIFY(m_ui->dialogs.isEmpty());
        // Only three calls: the registration that succeeded after its dialog went did not go on to
        // changeMfaType.
        QCOMPARE(m_ops->calls,
            (QStringList { "changePassword(Old#Pass1,New#Pass1)",
                "sendSoftwareTokenAssociationResponse(123456)", "changePhoneNumber(+4915100000000)" }));
    }

    void phone_number_change()
    {
        {
            // A default-constructed controller reads the empty number from the fake and shows the
            // not-specified text.
            ChangePhoneNumberDialogController none;
            QCOMPARE(none.currentNumberText(), QStringLiteral("Not specified"));
            QVERIFY(!none.hasCurrentNumber());
        }
        m_ops->number = "+4915112345678";
        ChangePhoneNumberDialogController controller;
        controller.setPage(&m_page);
        QCOMPARE(controller.currentNumberText(), QStringLiteral("+4915112345678"));
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);

        // The pool refuses a number without the leading plus: the format message, the dialog stays.
        m_ops->failCode = 18;
        // verifyTask is awaited, so the snackbar can be checked at once; no code entry dialog
        // opens on failure.
        runToEnd(controller.verifyTask("4915100000000"));
        QCOMPARE(m_ui->snackbarTexts(), QStringList { "The provided phone number format is invalid." });
        QVERIFY(m_ui->dialogs.isEmpty());
        QCOMPARE(closed.count(), 0);

        m_ops->failCode = 19;
        runToEnd(controller.verifyTask("+4915100000000"));
        QCOMPARE(m_ui->snackbarTexts().last(),
            QStringLiteral("There were too many requests. Please try again later."));

        // Accepted: the code entry opens above this dialog; both close when it closes.
        m_ops->failCode.reset();
        // The leading blank reaches the provider unchanged; the number is not trimmed.
        controller.verify(" +4915100000000");
        settle();
        QCOMPARE(m_ops->calls.last(), QStringLiteral("changePhoneNumber( +4915100000000)"));
        QCOMPARE(m_ui->dialogs.size(), 1);
        // On success the code entry opens as a dialog with its own snackbar host, stacked on this
        // dialog's page.
        QCOMPARE(m_ui->dialogs.first()->kind(), DialogRequest::Kind::WithSnackbar);
        QCOMPARE(m_ui->dialogs.first()->contentUrl(), AccountSecurityDialogs::verifyPhoneNumberDialogUrl());
        QCOMPARE(m_ui->dialogs.first()->page(), &m_page);
        QCOMPARE(closed.count(), 0);
        // Finishing the code entry with an invalid QVariant closes this dialog with false.
        m_ui->dialogs.first()->finish(QVariant()); // cancelled
        settle();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
    }

    void phone_number_verification()
    {
        VerifyPhoneNumberDialogController controller;
        controller.setPage(&m_page);
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);

        // "OK" with an empty field asks for the code; Enter sends it to the pool as it is.
        runToEnd(controller.okTask(QString()));
        // The missing-code check runs before any request is made.
        QCOMPARE(m_ui->snackbarTexts(), QStringList { "Please provide the verification code." });
        QVERIFY(m_ops->calls.isEmpty());
        m_ops->failCode = 14;
        // Unlike okTask, submit sends the empty code to the provider, recorded as
        // "sendPhoneNumberVerificationCode()".
        controller.submit(QString());
        settle();
        QCOMPARE(m_ops->calls, QStringList { "sendPhoneNumberVerificationCode()" });
        QCOMPARE(m_ui->snackbarTexts().last(), QStringLiteral("The provided verification code is invalid."));
        QCOMPARE(closed.count(), 0);

        m_ops->failCode = 30;
        runToEnd(controller.okTask("111111"));
        // This code is expected to give the connection failure text; only its start is compared.
        QVERIFY(m_ui->snackbarTexts().last().startsWith("Failed to connect to authentication server."));

        m_ops->failCode.reset();
        runToEnd(controller.okTask("123456"));
        QCOMPARE(m_ops->calls.last(), QStringLiteral("sendPhoneNumberVerificationCode(123456)"));
        // A verified code closes the dialog once, with true.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
    }

    void authenticator_payload_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("base32") << kSecret;
        QTest::newRow("short") << "S";
        // The secret is inserted verbatim, so lower case and digits are neither changed nor
        // padded.
        QTest::newRow("lower case and digits") << "abc234";
    }

    void authenticator_payload()
    {
        QFETCH(QString, secret);
        const QString expected = "otpauth://totp/" + QString("Vantra") + "?secret=" + secret;
        QCOMPARE(RegisterSoftwareAuthenticatorDialogController::keyUri(secret), expected);
        RegisterSoftwareAuthenticatorDialogController controller;
        // setSecret emits secretChanged once, and qrPayload then equals keyUri of the secret.
        QSignalSpy changes(&controller, &RegisterSoftwareAuthenticatorDialogController::secretChanged);
        controller.setSecret(secret);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(controller.qrPayload(), expected);

        // The code drawn is the payload's: the same modules, a version's size, the three finder patterns.
        QrCodeItem item;
        item.setText(controller.qrPayload());
        const QrCodeItem::Matrix matrix = item.matrix();
        // The painted item encodes exactly its text: the same matrix as encode(), and a different
        // one for one more character.
        QCOMPARE(matrix, QrCodeItem::encode(expected));
        QVERIFY(matrix != QrCodeItem::encode(expected + "X"));
        const int n = int(matrix.size());
        // A QR code of version v has 17 + 4v modules per side, so sizes are 21, 25, 29 and so on.
        QVERIFY(n >= 21 && (n - 21) % 4 == 0);
        // A finder pattern is 7×7: a dark outer ring, a light ring and a dark 3×3 core.
        auto finderAt = [&](int top, int left) {
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 7; ++x) {
                    const bool ring = y == 0 || y == 6 || x == 0 || x == 6;
                    const bool core = y >= 2 && y <= 4 && x >= 2 && x <= 4;
                    if (matrix.at(top + y).at(left + x) != (ring || core))
                        return false;
                }
            return true;
        };
        // Finder patterns sit at the top-left, top-right and bottom-left corners.
        QVERIFY(finderAt(0, 0));
        QVERIFY(finderAt(0, n - 7));
        QVERIFY(finderAt(n - 7, 0));
        // Empty text encodes to an empty matrix.
        QVERIFY(QrCodeItem::encode(QString()).isEmpty());

        // Drawn over a dark dialog: dark modules on a light field, four light modules all round.
        item.setSize(QSizeF(180, 180));
        QImage picture(180, 180, QImage::Format_ARGB32);
        // The picture starts dark grey, so any light pixel must have been painted by the item
        // itself.
        picture.fill(QColor(0x30, 0x30, 0x30));
        {
            QPainter painter(&picture);
            item.paint(&painter);
        }
        const int quiet = QrCodeItem::quietZone;
        const qreal module = item.moduleSize();
        // The side is shared by the matrix and a quiet zone on both sides; with n = 21 and four
        // quiet modules, each module is 180 / 29 ≈ 6.2 pixels.
        QCOMPARE(module, 180.0 / (n + 2 * quiet));
        int wrong = 0;
        for (int y = -quiet; y < n + quiet; ++y)
            for (int x = -quiet; x < n + quiet; ++x) {
                const QColor pixel
                    = picture.pixelColor(int((x + quiet + 0.5) * module), int((y + quiet + 0.5) * module));
                // Quiet zone modules lie outside the matrix and must come out white.
                const bool dark = x >= 0 && y >= 0 && x < n && y < n && matrix.at(y).at(x);
                if (pixel != (dark ? QColor(Qt::black) : QColor(Qt::white)))
                    ++wrong;
            }
        QCOMPARE(wrong, 0);
    }

    void authenticator_copy()
    {
        RegisterSoftwareAuthenticatorDialogController controller;
        controller.setSecret(kSecret);
        // Another text is put on the clipboard first, so the check shows copySecret replaced it.
        QGuiApplication::clipboard()->setText("something else");
        controller.copySecret();
        QCOMPARE(QGuiApplication::clipboard()->text(), kSecret);
    }

    void authenticator_registration_data()
    {
        QTest::addColumn<int>("code"); // -1: accepted
        QTest::addColumn<int>("switchCode"); // how the switch of the kind then fails; -1: it does not
        QTest::addColumn<QString>("snackbar");
        const QString connection
            = "Failed to connect to authentication server. Multi-factor authentication could "
              "not be activated.";
        const QString other = "An error occurred. Multi-factor authentication could not be activated.";
        // An invalid code gets its own text; the switch never runs because association failed, so
        // switchCode does not matter here.
        QTest::newRow("13") << int(AuthenticationException::InvalidSoftwareTokenCode)
                            << int(AuthenticationException::ConnectionFailed)
                            << "The provided code is invalid. Please check the code and try again.";
        // Here TemporarySessionLoss gives the connection text and ConnectionFailed the generic
        // one.
        QTest::newRow("29") << int(AuthenticationException::TemporarySessionLoss)
                            << int(AuthenticationException::ConnectionFailed) << connection;
        QTest::newRow("30") << int(AuthenticationException::ConnectionFailed)
                            << int(AuthenticationException::ConnectionFailed) << other;
        QTest::newRow("21") << int(AuthenticationException::SessionNotRecoverable)
                            << int(AuthenticationException::ConnectionFailed) << other;
        QTest::newRow("accepted") << -1 << -1 << "";
        // The dialog is closed by then: reported through the root messenger.
        QTest::newRow("accepted, switch fails")
            << -1 << int(AuthenticationException::ConnectionFailed) << other;
        QTest::newRow("accepted, switch offline")
            << -1 << int(AuthenticationException::TemporarySessionLoss) << connection;
    }

    void authenticator_registration()
    {
        QFETCH(int, code);
        QFETCH(int, switchCode);
        QFETCH(QString, snackbar);
        RegisterSoftwareAuthenticatorDialogController controller;
        controller.setPage(&m_page);
        controller.setSecret(kSecret);
        QSignalSpy closed(&controller, &AccountDialogController::closeRequested);

        // The empty code is refused before any request, and its snackbar is cleared before the
        // real attempt.
        runToEnd(controller.okTask(QString()));
        QCOMPARE(
            m_ui->snackbarTexts(), QStringList { "Please provide the multi-factor authentication code." });
        QVERIFY(m_ops->calls.isEmpty());
        m_ui->snackbars.clear();

        if (code >= 0)
            m_ops->failCode = code;
        // The switch of the MFA kind runs in the background.
        if (switchCode >= 0)
            m_ops->mfaFailCode = switchCode;
        // The code, blank included, is passed on unchanged.
        controller.ok("123 456");
        settle();
        QStringList expectedCalls { "sendSoftwareTokenAssociationResponse(123 456)" };
        if (code < 0)
            expectedCalls << "changeMfaType(SOFTWARE_AUTHENTICATOR)";
        QCOMPARE(m_ops->calls, expectedCalls);
        QCOMPARE(m_ui->snackbarTexts(), snackbar.isEmpty() ? QStringList() : QStringList { snackbar });
        if (!snackbar.isEmpty())
            QCOMPARE(m_ui->snackbars.first().second, code < 0 ? nullptr : &m_page);
        QVERIFY(m_ui->dialogs.isEmpty());
        // The dialog closes once association succeeds, even if the switch then fails.
        QCOMPARE(closed.count(), code < 0 ? 1 : 0);
    }

    // A switch that fails part-way shows the kind the pool has, then reports the failure.
    void mfa_switch_reads_back_data()
    {
        QTest::addColumn<int>("failure"); // 0 none, 1 pool error, 2 pool error and the read-back fails, 3 bug
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<int>("shown"); // -1: nothing shown
        QTest::newRow("succeeds") << 0 << false << -1;
        QTest::newRow("second step fails") << 1 << true << int(MfaType::NONE);
        QTest::newRow("read-back fails too") << 2 << true << -1;
        QTest::newRow("programming error") << 3 << false << -1;
    }
    void mfa_switch_reads_back()
    {
        QFETCH(int, failure);
        QFETCH(bool, readBack);
        QFETCH(int, shown);
        bool readBackRan = false;
        std::optional<MfaType> shownKind;
        MfaSwitchSteps steps;
        // change throws the session error for rows 1 and 2 and a non-authentication error for row
        // 3.
        steps.change = [failure](MfaType) -> QCoro::Task<void> {
            if (failure == 1 || failure == 2)
                throw AuthenticationException::fromCode(21);
            if (failure == 3)
                throw std::logic_error("bug");
            co_return;
        };
        // readBackRan is captured by reference; this is only valid because runToEnd finishes the
        // switch before the function returns.
        steps.readBack = [&readBackRan, failure]() -> QCoro::Task<MfaType> {
            readBackRan = true;
            if (failure == 2)
                throw AuthenticationException::fromCode(29);
            co_return MfaType::NONE;
        };
        steps.show = [&shownKind](MfaType kind) { shownKind = kind; };
        std::exception_ptr error;
        try {
            // runToEnd rethrows an error that escapes the switch, which the catch keeps for the
            // checks below.
            runToEnd(switchMfaType(std::move(steps), MfaType::SMS));
        } catch (...) {
            error = std::current_exception();
        }
        // The read-back runs only after an authentication error from change, not after success or
        // a logic_error.
        QCOMPARE(readBackRan, readBack);
        QCOMPARE(shownKind ? int(*shownKind) : -1, shown);
        QCOMPARE(bool(error), failure != 0);
        if (failure == 1 || failure == 2) {
            // The switch's own error is the one passed on.
            try {
                // Even when the read-back fails with its own code, the error passed on is the one
                // from change (21).
                std::rethrow_exception(error);
            } catch (const AuthenticationException &e) {
                QCOMPARE(e.code().value_or(-1), 21);
            }
        }
    }

    void authenticator_texts_german()
    {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        // Each text is fetched while the translator is installed, so all of them come out in
        // German.
        const QStringList texts { RegisterSoftwareAuthenticatorDialogController::missingCodeText(),
            RegisterSoftwareAuthenticatorDialogController::invalidCodeText(),
            RegisterSoftwareAuthenticatorDialogController::connectionFailedText(),
            RegisterSoftwareAuthenticatorDialogController::otherErrorText(),
            ChangePasswordDialogController::incorrectCurrentPasswordText(),
            ChangePasswordDialogController::passwordsDoNotMatchText(),
            ChangePasswordDialogController::successText(),
            ChangePhoneNumberDialogController::invalidFormatText(),
            ChangePhoneNumberDialogController::notSpecifiedText(),
            VerifyPhoneNumberDialogController::missingCodeText(),
            VerifyPhoneNumberDialogController::invalidCodeText() };
        // Removed before the function ends, so later tests see English texts and the translator is
        // not used after it is destroyed.
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(texts,
            (QStringList { "Bitte geben Sie den Multi-Faktor-Authentifizierungs-Code ein.",
                "Der eingegebene Code ist ungültig. Bitte überprüfen Sie den Code und versuchen Sie es "
                "erneut.",
                "Verbindung zum Authentifizierungsserver fehlgeschlagen. Multi-Faktor-Authentifizierung "
                "konnte nicht "
                "aktiviert werden.",
                "Es ist ein Fehler aufgetreten. Multi-Faktor-Authentifizierung konnte nicht aktiviert "
                "werden.",
                "Das eingegebene aktuelle Passwort ist falsch.", "Die Passwörter stimmen nicht überein.",
                "Das Passwort wurde erfolgreich geändert.",
                "Die angegebene Telefonnummer hat ein ungültiges Format.", "Keine Angabe",
                "Bitte geben Sie den Bestätigungscode ein.",
                "Der angegebene Bestätigungscode ist ungültig." }));
    }

    void secret_not_logged()
    {
        // Every path of the registration, including a state error that is only logged.
        m_log->mark();
        RegisterSoftwareAuthenticatorDialogController controller;
        controller.setPage(&m_page);
        controller.setSecret(kSecret);
        controller.copySecret();
        // A state error instead of an authentication error; this path is expected to log the
        // failure line checked below.
        m_ops->failOther = true;
        controller.ok("123456");
        settle();
        m_ops->failOther = false;
        m_ops->failCode = 13;
        controller.ok("123456");
        settle();
        m_ops->failCode.reset();
        // Association succeeds this time and the background switch fails, which covers the last
        // path.
        m_ops->mfaFailCode = 30;
        controller.ok("123456");
        settle();
        const QString log = m_log->text();
        QVERIFY2(log.contains("Registering the authenticator failed"), qPrintable(log));
        // Neither the secret nor the key URI containing it may appear in the log on any of these
        // paths.
        QVERIFY(!log.contains(kSecret));
        QVERIFY(!log.contains(RegisterSoftwareAuthenticatorDialogController::keyUri(kSecret)));
    }
};

QTEST_MAIN(TestAccountSecurity)
#include "tst_account_security.moc"
