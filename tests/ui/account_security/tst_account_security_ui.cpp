// The account security dialogs offscreen in the running application, signed in at the dev stack:
// password change, phone number change with its code, and registering an authenticator followed
// by a sign-in with the authenticator's code.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "pages/account_security/account_security_dialogs.h"
#include "pages/account_security/qr_code_item.h"
#include "request_test_support.h"
#include "running_app.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "totp.h"
#include "ui_driver.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kUser = QStringLiteral("demo@vantra.test");

} // namespace

class TestAccountSecurityUi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    QQuickView *m_view = nullptr;
    UiDriver m_ui;
    // Taken from AuthenticationService in initTestCase, which stops if the cast gives null.
    CognitoACIDAuthenticationProvider *m_provider = nullptr;
    // Every password, code and secret the tests use. cleanupTestCase checks that none of them
    // shows up in the log files.
    QStringList m_secrets;

    SystemService *system() const { return SystemService::instanceIfReady(); }
    QObject *currentPage() const { return Navigator::instance()->currentPage(); }

    void signIn(const QString &password)
    {
        // Starts the login through SystemService, then waits up to 20 s on the provider itself.
        system()->login(kUser, password, false);
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->isAuthenticated(), 20000);
    }

    QStringList poolOperations()
    {
        QStringList operations;
        // Lists each request the dev stack's pool has seen since its list was last cleared, by
        // operation name.
        for (const QJsonValue &entry : m_devstack.admin("GET", QStringLiteral("idp/requests")).json().array())
            operations << entry.toObject().value("operation").toString();
        return operations;
    }

    QString latestCode(const QString &to)
    {
        QString code;
        // Keeps the last matching entry, so when several codes went to the same number, the one
        // latest in the list wins. Returns empty when none matches.
        for (const QJsonValue &m : m_devstack.admin("GET", QStringLiteral("idp/outbox")).json().array()) {
            const QJsonObject o = m.toObject();
            if (o.value("to").toString() == to && o.value("purpose").toString() == "verify")
                code = o.value("code").toString();
        }
        return code;
    }

    // Clicks a button of a dialog and waits until the dialog has closed.
    void clickAndWaitGone(const QString &button, const QString &dialog)
    {
        QQuickItem *item = nullptr;
        // The assignment sits inside the retry, so find is called again until the button exists.
        QTRY_VERIFY((item = m_ui.find(button)));
        m_ui.click(item);
        QTRY_VERIFY(!m_ui.find(dialog));
    }

    QString logText() const
    {
        QString text;
        // Reads every file in the log directory under the temporary directory, skipping files that
        // fail to open.
        const QDir logs(m_dir.path() + QStringLiteral("/Corvexa/Vantra/logs"));
        for (const QString &name : logs.entryList(QDir::Files))
            if (QFile file(logs.filePath(name)); file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool);
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        m_view = new QQuickView;
        m_ui.view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        // A current navigator is awaited as the sign that the UI is up before the provider is
        // looked up.
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);
        m_provider
            = qobject_cast<CognitoACIDAuthenticationProvider *>(AuthenticationService::instanceIfReady());
        QVERIFY(m_provider);
        signIn(DevstackFixture::fixturePassword(kUser));
        // Clearing the pool's request list after sign-in lets the tests see only the requests they
        // cause themselves.
        QVERIFY(m_devstack.admin("DELETE", QStringLiteral("idp/requests")).status < 300);
    }

    void cleanupTestCase()
    {
        // Runs after all slots, so every secret gathered by any test is checked against the whole
        // log.
        const QString log = logText();
        for (const QString &secret : m_secrets)
            QVERIFY2(!log.contains(secret), "a secret is in the log");
        delete m_view;
        m_view = nullptr;
    }

    void change_password()
    {
        const QString oldPassword = DevstackFixture::fixturePassword(kUser);
        const QString newPassword = QStringLiteral("Changed#Vantra2");
        // Recorded before they are typed, so the log is checked for them however this slot ends.
        m_secrets << oldPassword << newPassword;
        AccountSecurityDialogs::showChangePasswordDialog(currentPage());
        QTRY_VERIFY(m_ui.find("ChangePasswordDialog"));
        // The current password field has the focus; Enter moves on field by field.
        QTRY_VERIFY(shownWith(m_ui.find("ChangePasswordDialog_Current_Pw"), "activeFocus", true));
        // A one-letter current password, so that the first submit fails.
        m_ui.typeText("x");
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY(shownWith(m_ui.find("ChangePasswordDialog_New_Pw"), "activeFocus", true));
        m_ui.typeText(newPassword);
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY(shownWith(m_ui.find("ChangePasswordDialog_Conf_New_Pw"), "activeFocus", true));
        m_ui.typeText(newPassword);
        // Hidden entries show the same mask as on the login page.
        for (const char *key : { "ChangePasswordDialog_Current_Pw", "ChangePasswordDialog_New_Pw",
                 "ChangePasswordDialog_Conf_New_Pw" }) {
            QQuickItem *field = m_ui.find(QString::fromLatin1(key));
            QVERIFY(field);
            QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
            QCOMPARE(field->property("passwordCharacter").toString(), QStringLiteral("\u2022"));
        }
        m_ui.screenshot("change_password");
        // Submitting "x" brings the incorrect-password message while no ChangePassword request
        // reaches the pool, so this entry is turned down before any request is sent.
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_COMPARE(m_ui.snackbarTexts(), QStringList { "The entered current password is incorrect." });
        QVERIFY(!poolOperations().contains("ChangePassword"));

        // A wrong password of normal form does reach the pool, which answers with the same
        // message.
        m_ui.fill("ChangePasswordDialog_Current_Pw", "Wrong#Vantra1");
        m_ui.click(m_ui.find("ChangePasswordDialog_Ok_Button"));
        QTRY_VERIFY(poolOperations().contains("ChangePassword"));
        QTRY_COMPARE(m_ui.snackbarTexts(), QStringList { "The entered current password is incorrect." });

        m_ui.fill("ChangePasswordDialog_Current_Pw", oldPassword);
        // A trailing space makes the confirmation differ from the new password by one character.
        m_ui.fill("ChangePasswordDialog_Conf_New_Pw", newPassword + " ");
        m_ui.click(m_ui.find("ChangePasswordDialog_Ok_Button"));
        QTRY_COMPARE(m_ui.snackbarTexts(), QStringList { "The passwords do not match." });
        m_ui.screenshot("change_password_snackbar");

        m_ui.fill("ChangePasswordDialog_Conf_New_Pw", newPassword);
        m_ui.click(m_ui.find("ChangePasswordDialog_Ok_Button"));
        QTRY_COMPARE_WITH_TIMEOUT(m_ui.textOf("QelSimpleDialogs_Message_Text"),
            QStringLiteral("The password was changed successfully."), 20000);
        // The success message opens while the change dialog is still open, and confirming the
        // message closes both.
        QVERIFY(m_ui.find("ChangePasswordDialog"));
        clickAndWaitGone("QelSimpleDialogs_OK_Button", "QelSimpleDialogs_Message_Text");
        QTRY_VERIFY(!m_ui.find("ChangePasswordDialog"));
        // The dev stack then accepts the new password and turns the old one down.
        QVERIFY(m_devstack.signInTokens(kUser, newPassword).has_value());
        QVERIFY(!m_devstack.signInTokens(kUser, oldPassword).has_value());
    }

    void change_phone_number()
    {
        const QString number = QStringLiteral("+4915100000009");
        AccountSecurityDialogs::showChangePhoneNumberDialog(currentPage());
        QTRY_VERIFY(m_ui.find("ChangePhoneNumberDialog"));
        // An empty current number is shown as "Not specified".
        const QString before = m_provider->phoneNumberText();
        QCOMPARE(m_ui.textOf("ChangePhoneNumberDialog_Current_Number"),
            before.isEmpty() ? QStringLiteral("Not specified") : before);
        QTRY_VERIFY(shownWith(m_ui.find("ChangePhoneNumberDialog_New_Number"), "activeFocus", true));
        // Digits without the leading plus bring the invalid-format message, and the dialog stays
        // open.
        m_ui.typeText("4915100000009");
        m_ui.screenshot("change_phone_number");
        m_ui.click(m_ui.find("ChangePhoneNumberDialog_Ok_Button"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_ui.snackbarTexts(), QStringList { "The provided phone number format is invalid." }, 20000);
        QVERIFY(m_ui.find("ChangePhoneNumberDialog"));

        m_ui.fill("ChangePhoneNumberDialog_New_Number", number);
        // Enter submits the full number just as the OK button does, and the verification dialog
        // opens.
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_ui.find("VerifyPhoneNumberDialog"), 20000);
        QTRY_VERIFY(shownWith(m_ui.find("VerifyPhoneNumberDialog_Code"), "activeFocus", true));
        // OK with an empty code field is turned down with a prompt for the code.
        m_ui.click(m_ui.find("VerifyPhoneNumberDialog_Ok_Button"));
        QTRY_COMPARE(m_ui.snackbarTexts(), QStringList { "Please provide the verification code." });
        const QString code = latestCode(number);
        QVERIFY(!code.isEmpty());
        m_secrets << code;
        // A wrong code that surely differs from the real one: if the real code is 000000 the test
        // sends 000001, otherwise 000000.
        m_ui.fill("VerifyPhoneNumberDialog_Code", code == "000000" ? "000001" : "000000");
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_ui.snackbarTexts(), QStringList { "The provided verification code is invalid." }, 20000);
        m_ui.screenshot("verify_phone_number");
        // The rejected code leaves the number unverified.
        QVERIFY(!m_provider->isPhoneNumberVerified());
        m_ui.fill("VerifyPhoneNumberDialog_Code", code);
        m_ui.click(m_ui.find("VerifyPhoneNumberDialog_Ok_Button"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.find("VerifyPhoneNumberDialog"), 20000);
        QTRY_VERIFY(!m_ui.find("ChangePhoneNumberDialog"));
        // Both dialogs close before the provider reports the number as verified, and the number it
        // then holds is the one entered.
        QTRY_VERIFY(m_provider->isPhoneNumberVerified());
        QCOMPARE(m_provider->phoneNumberText(), number);
    }

    void register_authenticator()
    {
        // The secret is fetched from the provider and handed to the dialog, which must show it
        // unchanged.
        const std::optional<QString> secret = runToEnd(m_provider->getSoftwareTokenSecret());
        QVERIFY(secret && !secret->isEmpty());
        m_secrets << *secret;
        AccountSecurityDialogs::showRegisterSoftwareAuthenticatorDialog(currentPage(), *secret);
        QTRY_VERIFY(m_ui.find("RegisterSoftwareAuthenticatorDialog"));

        // What the user reads and scans.
        const QString shown = m_ui.textOf("Register_Software_Authenticator_Dialog_Mfa_Code");
        QCOMPARE(shown, *secret);
        auto *qr = qobject_cast<QrCodeItem *>(m_ui.find("Register_Software_Authenticator_Dialog_Qr_Code"));
        QVERIFY(qr);
        QCOMPARE(qr->text(), QStringLiteral("otpauth://totp/Vantra?secret=") + *secret);
        QCOMPARE(qr->size(), QSizeF(180, 180));
        QCOMPARE(qr->color(), QColor(Qt::black));
        QTRY_VERIFY(m_ui.find("Register_Software_Authenticator_Dialog_Mfa_Code_Entry_Field"));
        m_ui.screenshot("authenticator_light");

        // The picture holds exactly the payload's modules, dark on light, inside a light quiet
        // zone of four modules (once the dialog has come to rest).
        const QrCodeItem::Matrix matrix = QrCodeItem::encode(qr->text());
        const auto mismatches = [&] {
            const QImage window = m_view->grabWindow();
            const QPointF origin = qr->mapToScene(QPointF(0, 0));
            const int n = int(matrix.size());
            const int quiet = QrCodeItem::quietZone;
            // The 180 px item spans n modules plus a quiet zone on each side. With n = 21 and a
            // zone of 4, a module is 180 / 29, about 6.2 px.
            const qreal module = 180.0 / (n + 2 * quiet);
            int count = 0;
            for (int y = -quiet; y < n + quiet; ++y)
                for (int x = -quiet; x < n + quiet; ++x) {
                    // Each module is sampled at its centre, x + quiet + 0.5 modules from the
                    // item's left edge, and likewise for y.
                    const QColor pixel = window.pixelColor(int(origin.x() + (x + quiet + 0.5) * module),
                        int(origin.y() + (y + quiet + 0.5) * module));
                    const bool inside = x >= 0 && y >= 0 && x < n && y < n;
                    // A pixel counts as dark below lightness 128. It must be dark exactly where
                    // the position lies inside the matrix and that module is set; every other
                    // position must be light.
                    if ((pixel.lightness() < 128) != (inside && matrix.at(y).at(x)))
                        ++count;
                }
            return count;
        };
        // Retried for up to 5 s, because the dialog may still be moving when the window is first
        // grabbed.
        QTRY_COMPARE_WITH_TIMEOUT(mismatches(), 0, 5000);

        m_ui.click(m_ui.find("Register_Software_Authenticator_Dialog_Mfa_Code_Copy"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), *secret);

        m_ui.click(m_ui.find("Register_Software_Authenticator_Dialog_Ok_Button"));
        // OK with the code field empty asks for the code and leaves the dialog open.
        QTRY_COMPARE(
            m_ui.snackbarTexts(), QStringList { "Please provide the multi-factor authentication code." });

        // Dark and German while it is open: the QR code stays dark on light, as scanners need it.
        system()->setThemeMode(SystemService::ThemeMode::Dark);
        // The colour is read at once after the switch, while the pixel check is retried until the
        // repaint follows.
        QCOMPARE(qr->color(), QColor(Qt::black));
        QTRY_COMPARE_WITH_TIMEOUT(mismatches(), 0, 5000);
        m_ui.screenshot("authenticator_dark");
        system()->setLocaleCode("de_DE");
        m_ui.screenshot("authenticator_german");
        // Switched back so that the message texts checked below are in English.
        system()->setLocaleCode("en_US");
        system()->setThemeMode(SystemService::ThemeMode::Light);

        // The code comes from the secret as shown and from the dev stack's clock, not the local
        // one.
        const QString code = totpCode(shown, m_devstack.now().toSecsSinceEpoch());
        m_secrets << code;
        // A wrong code one above the right one, wrapped and zero padded: 123456 becomes 123457,
        // and 999999 becomes 000000.
        m_ui.fill("Register_Software_Authenticator_Dialog_Mfa_Code_Entry_Field",
            QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0')));
        m_ui.click(m_ui.find("Register_Software_Authenticator_Dialog_Ok_Button"));
        QTRY_COMPARE_WITH_TIMEOUT(m_ui.snackbarTexts(),
            QStringList { "The provided code is invalid. Please check the code and try again." }, 20000);
        QVERIFY(m_ui.find("RegisterSoftwareAuthenticatorDialog"));

        m_ui.fill("Register_Software_Authenticator_Dialog_Mfa_Code_Entry_Field", code);
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.find("RegisterSoftwareAuthenticatorDialog"), 20000);
        // The kind switches in the background.
        QTRY_COMPARE_WITH_TIMEOUT(m_provider->mfaType(), MfaType::SOFTWARE_AUTHENTICATOR, 20000);
        QVERIFY(system()->isMfaConfigured(kUser));

        // Signed out and in again: the pool now asks for the authenticator's code.
        QVERIFY(runToEnd(system()->logout()));
        QTRY_VERIFY(!m_provider->isAuthenticated());
        QVERIFY(m_devstack.advanceClock(30)); // a code is accepted only once
        system()->login(kUser, DevstackFixture::fixturePassword(kUser), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->pendingMfaType() == MfaType::SOFTWARE_AUTHENTICATOR, 20000);
        // Computed after the clock has moved 30 s, so it comes from a later time than the code
        // used for registering.
        const QString signInCode = totpCode(shown, m_devstack.now().toSecsSinceEpoch());
        m_secrets << signInCode;
        // This code goes straight to the provider, not through a dialog.
        runToEnd(m_provider->sendMfaCode(signInCode));
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->isAuthenticated(), 20000);
        QCOMPARE(m_provider->mfaType(), MfaType::SOFTWARE_AUTHENTICATOR);
    }
};

QTEST_MAIN(TestAccountSecurityUi)
#include "tst_account_security_ui.moc"
