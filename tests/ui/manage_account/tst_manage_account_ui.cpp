// The manage account page offscreen in the running application, signed in at the dev stack:
// switching the multi-factor kind to the authenticator and back through the page's choices, the
// home area choice above the page, and signing out on all devices, which ends another session of
// the same user.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "pages/manage_account/manage_account_page.h"
#include "running_app.h"
#include "src/account/account_service.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "totp.h"
#include "ui_driver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kUser = QStringLiteral("demo@vantra.test");
const QString kClientId = QStringLiteral("5vantradevclientid0000000");

} // namespace

class TestManageAccountUi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    QQuickView *m_view = nullptr;
    UiDriver m_ui;
    CognitoACIDAuthenticationProvider *m_provider = nullptr;

    SystemService *system() const { return SystemService::instanceIfReady(); }
    QString password() const { return DevstackFixture::fixturePassword(kUser); }

    // The identity dialog: password, then (with MFA) the current code of the authenticator.
    void confirmIdentity(const QString &secret = {})
    {
        QVERIFY(m_ui.waitFor("ConfirmIdentifyDialog_TextField_Password"));
        QTRY_VERIFY(shownWith(m_ui.find("ConfirmIdentifyDialog_TextField_Password"), "activeFocus", true));
        m_ui.typeText(password());
        m_ui.click(m_ui.find("ConfirmIdentifyDialog_Ok_Button"));
        if (!secret.isEmpty()) {
            QVERIFY(m_ui.waitFor("ConfirmMfaCodeDialog_TextField_Code", 20000));
            QVERIFY(m_devstack.advanceClock(30)); // a code is accepted only once
            m_ui.fill(
                "ConfirmMfaCodeDialog_TextField_Code", totpCode(secret, m_devstack.now().toSecsSinceEpoch()));
            m_ui.click(m_ui.find("ConfirmMfaCodeDialog_Ok_Button"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.find("ConfirmIdentifyDialog"), 20000);
    }

    void openPage()
    {
        if (!m_ui.find("ManageAccountPage"))
            QVERIFY(Navigator::instance()->push(Route::ManageAccount));
        QVERIFY(m_ui.waitFor("ManageAccountPage_Button_Mfa"));
        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        QTRY_VERIFY(!navigator->property("busy").toBool());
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
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);
        m_provider
            = qobject_cast<CognitoACIDAuthenticationProvider *>(AuthenticationService::instanceIfReady());
        QVERIFY(m_provider);
        system()->login(kUser, password(), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->isAuthenticated(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void switch_mfa_to_authenticator_and_back()
    {
        openPage();
        QCOMPARE(m_provider->mfaType(), MfaType::NONE);
        QCOMPARE(m_ui.textOf("ManageAccountPage_Button_Mfa_Subtitle"), QStringLiteral("deactivated"));
        QVERIFY(m_ui.find("ManageAccountPage_Icon_MfaInactive"));
        m_ui.click(m_ui.find("ManageAccountPage_Button_Mfa"));
        QVERIFY(m_ui.waitFor("Mfa_Page_Button_Software_Authenticator_Mfa"));
        m_ui.screenshot("manage_account_light");

        // Cancelling the identity check leaves the choice where it was.
        m_ui.click(m_ui.find("Mfa_Page_Button_Software_Authenticator_Mfa"));
        QVERIFY(m_ui.waitFor("ConfirmIdentifyDialog_Cancel_Button"));
        m_ui.click(m_ui.find("ConfirmIdentifyDialog_Cancel_Button"));
        QTRY_VERIFY(!m_ui.find("ConfirmIdentifyDialog"));
        QTRY_VERIFY(shownWith(m_ui.find("Mfa_Page_Button_Software_Authenticator_Mfa"), "checked", false));
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Disable_Mfa"), "checked", true));

        m_ui.click(m_ui.find("Mfa_Page_Button_Software_Authenticator_Mfa"));
        confirmIdentity();
        QVERIFY(m_ui.waitFor("RegisterSoftwareAuthenticatorDialog", 20000));
        const QString secret = m_ui.textOf("Register_Software_Authenticator_Dialog_Mfa_Code");
        QVERIFY(!secret.isEmpty());
        m_ui.fill("Register_Software_Authenticator_Dialog_Mfa_Code_Entry_Field",
            totpCode(secret, m_devstack.now().toSecsSinceEpoch()));
        m_ui.click(m_ui.find("Register_Software_Authenticator_Dialog_Ok_Button"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.find("RegisterSoftwareAuthenticatorDialog"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_provider->mfaType(), MfaType::SOFTWARE_AUTHENTICATOR, 20000);
        QTRY_COMPARE(
            m_ui.textOf("ManageAccountPage_Button_Mfa_Subtitle"), QStringLiteral("via authenticator"));
        QVERIFY(!m_ui.find("ManageAccountPage_Icon_MfaInactive"));
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Software_Authenticator_Mfa"), "checked", true));
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Disable_Mfa"), "checked", false));

        // Back: the identity now needs the authenticator's code, then the question.
        m_ui.click(m_ui.find("Mfa_Page_Button_Disable_Mfa"));
        confirmIdentity(secret);
        QTRY_COMPARE_WITH_TIMEOUT(m_ui.textOf("QelSimpleDialogs_Message_Text"),
            QStringLiteral("Do you really want to deactivate multi-factor authentification?"), 20000);
        m_ui.click(m_ui.find("QelSimpleDialogs_Yes_Button"));
        QTRY_COMPARE_WITH_TIMEOUT(m_provider->mfaType(), MfaType::NONE, 20000);
        QTRY_COMPARE(m_ui.textOf("ManageAccountPage_Button_Mfa_Subtitle"), QStringLiteral("deactivated"));
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Disable_Mfa"), "checked", true));

        // SMS without a verified number: identity first, then the hint, and nothing at the pool.
        QVERIFY(!m_provider->isPhoneNumberVerified());
        QTRY_VERIFY(!m_ui.find("QelSimpleDialogs_Message_Text"));
        QTest::qWait(300); // the question's modal layer fades out
        m_ui.click(m_ui.find("Mfa_Page_Button_Sms_Mfa"));
        confirmIdentity();
        QTRY_COMPARE(
            m_ui.snackbarTexts(), QStringList { "To use this feature, you must verify your phone number." });
        QCOMPARE(m_provider->mfaType(), MfaType::NONE);
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Disable_Mfa"), "checked", true));
        QVERIFY(shownWith(m_ui.find("Mfa_Page_Button_Sms_Mfa"), "checked", false));
    }

    // The home area choice opens above the page with the controller the page made for it, which
    // the choice page owns; back returns to the account.
    void home_area_choice_and_back()
    {
        openPage();
        // Before the account settings are in, the page says it cannot change the home area.
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->areSettingAvailable(), 20000);
        m_ui.click(m_ui.find("ManageAccountPage_Button_Change_Home_Area"));
        QVERIFY(m_ui.waitFor("AllAreasPage"));
        // The page itself (its content item carries the same name).
        QQuickItem *choice = Navigator::instance()->currentPage();
        QCOMPARE(choice->objectName(), QStringLiteral("AllAreasPage"));
        auto *controller = qvariant_cast<QObject *>(choice->property("controller"));
        QVERIFY(controller);
        QCOMPARE(controller->property("title").toString(), QStringLiteral("Home area selection"));
        QCOMPARE(controller->parent(), choice);
        QTRY_VERIFY(!Navigator::instance()->currentNavigator()->property("busy").toBool());
        m_ui.click(m_ui.waitFor("AllAreasPage_Button_Back"));
        QTRY_VERIFY(!m_ui.find("AllAreasPage"));
        QVERIFY(m_ui.find("ManageAccountPage"));
    }

    void sign_out_on_all_devices()
    {
        // Another device of the same user.
        const std::optional<DevstackFixture::Tokens> other = m_devstack.signInTokens(kUser);
        QVERIFY(other);
        openPage();
        QTRY_VERIFY(!m_ui.textOf("ManageAccountPage_Button_Change_Home_Area_Subtitle").isEmpty());
        const QString home = m_ui.textOf("ManageAccountPage_Button_Change_Home_Area_Subtitle");
        const QString phone = m_ui.textOf("ManageAccountPage_Button_Change_Phone_Number_Subtitle");
        m_ui.click(m_ui.find("ManageAccountPage_Button_Logout_All_Devices"));
        QTRY_COMPARE(m_ui.textOf("QelSimpleDialogs_Message_Text"),
            QStringLiteral("Would you like to log out on all devices from Vantra?"));
        // The pool answers slowly, so the page is seen busy.
        QVERIFY(m_devstack.injectFault({ { "path", QUrl(m_devstack.idpEndpoint()).path() },
                    { "latencyMs", 4000 }, { "times", 1 } })
            > 0);
        m_ui.click(m_ui.find("QelSimpleDialogs_Yes_Button"));
        // While busy the barrier covers the title bar and its back button as well.
        QQuickItem *barrier = m_ui.waitFor("ManageAccountPage_Busy");
        QVERIFY(barrier);
        QQuickItem *back = m_ui.find("ManageAccountPage_Button_Back");
        QVERIFY(back);
        const QRectF covered(barrier->mapToScene(QPointF()), barrier->size());
        QVERIFY(covered.contains(back->mapToScene(QPointF(back->width() / 2, back->height() / 2))));
        QVERIFY(covered.contains(m_ui.find("ManageAccountPage_Title")->mapToScene(QPointF(1, 1))));
        m_ui.screenshot("manage_account_busy");
        QVERIFY(m_devstack.clearFaults());
        QTRY_COMPARE_WITH_TIMEOUT(m_ui.textOf("QelSimpleDialogs_Message_Text"),
            QStringLiteral("Logout from all devices was successful. You will be logged out now."), 20000);
        QVERIFY(!m_ui.find("ManageAccountPage_Busy"));
        // Behind the message the page still shows the account that was signed out.
        QCOMPARE(m_ui.textOf("ManageAccountPage_Button_Change_Home_Area_Subtitle"), home);
        QCOMPARE(m_ui.textOf("ManageAccountPage_Button_Change_Phone_Number_Subtitle"), phone);
        m_ui.click(m_ui.find("QelSimpleDialogs_OK_Button"));
        QTRY_VERIFY(!m_ui.find("ManageAccountPage"));
        QTRY_VERIFY(!m_provider->isAuthenticated());
        QTRY_VERIFY(m_ui.find("LoginPage"));

        // The other device cannot renew its session.
        const auto reply = m_devstack.request("POST", m_devstack.idpEndpoint(),
            QJsonDocument(
                QJsonObject { { "AuthFlow", "REFRESH_TOKEN_AUTH" }, { "ClientId", kClientId },
                    { "AuthParameters",
                        QJsonObject { { "REFRESH_TOKEN", QString::fromLatin1(other->refreshToken) } } } })
                .toJson(),
            { { "Content-Type", "application/x-amz-json-1.1" },
                { "X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth" } });
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.object().contains("AuthenticationResult"));
    }
};

QTEST_MAIN(TestManageAccountUi)
#include "tst_manage_account_ui.moc"
