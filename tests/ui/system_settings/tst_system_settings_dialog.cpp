/*
 * Opens the system settings dialog offscreen against a system service whose instance URL and proxy
 * both point at a local port that was just released, so requests to it fail. initTestCase sets the
 * environment, secure store and UI port before the service instance is created, and that order
 * matters. The test slot loads the dialog from an inline QML document and opens it as the login
 * page would. It waits for the controller to load and checks the fields against the service's
 * values. It then picks a built-in instance and cancels, expecting the dialog destroyed and no
 * snackbar raised.
 */
#include "pages/system_settings/system_settings_controller.h"
#include "request_test_support.h"
#include "src/system/system_service.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

// The dialog as the login page opens it, offscreen, against a system service
// whose instance does not answer.
class TestSystemSettingsDialog : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and held for the whole test case.
    std::unique_ptr<LogCapture> m_log;
    MemoryStore m_store;
    FakeUiPort m_ui;

    template<typename T = QQuickItem>
    static T *find(QObject *root, const char *name)
    {
        return root->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        // Listening on an OS-chosen local port and then closing it yields a port with nothing
        // bound to it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        QHash<QString, QString> env = SafePlatform::environment();
        // The environment is overridden before the service is created, so it reads this URL.
        env.insert(QStringLiteral("VANTRA_INSTANCE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(closed));
        SafePlatform::overrideEnvironmentForTesting(env);
        m_store.values.insert(QStringLiteral("ProxyAddress"), QStringLiteral("127.0.0.1:%1").arg(closed));
        // The store holds the proxy address at the same port; it and the fake UI port are
        // installed before the service instance.
        platform::PlatformPlugins::instance().registerSecureStore(&m_store);
        UiPort::install(&m_ui);
        QVERIFY(runToEnd(SystemService::getInstance()));
    }

    void opens_with_keys_and_stored_values()
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The data URL encodes newlines as %0A: an Item of 900 × 700 holding the dialog, named
        // "probe" so it can be found.
        view.setSource(
            QUrl(QStringLiteral("data:text/plain,import QtQuick%0Aimport Vantra%0AItem { width: 900; "
                                "height: 700; SystemSettingsDialog { objectName: \"probe\" } }")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QObject *dialog = view.rootObject()->findChild<QObject *>(QStringLiteral("probe"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        auto *controller = dialog->findChild<SystemSettingsController *>();
        QVERIFY(controller);
        // The controller loads asynchronously, so this waits for it before comparing fields.
        QTRY_VERIFY(controller->loaded());
        QVERIFY(controller->shown());

        auto *proxy
            = find(dialog->property("contentItem").value<QObject *>(), "SettingsDialog_Textfield_Proxy");
        auto *combo = find(
            dialog->property("contentItem").value<QObject *>(), "SettingsDialog_EditableCombo_Baseurl");
        QVERIFY(proxy);
        QVERIFY(combo);
        QCOMPARE(proxy->property("text").toString(), SystemService::instanceIfReady()->proxyAddress());
        QCOMPARE(combo->property("editText").toString(), SystemService::instanceIfReady()->apiBaseUrl());
        // The editable combo offers three entries.
        QCOMPARE(combo->property("count").toInt(), 3);
        QVERIFY(find(dialog->property("footer").value<QObject *>(), "SettingsDialog_Button_OK"));

        // Picking a built-in instance puts its label into the text.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1));
        QCOMPARE(controller->instanceText(), QStringLiteral("Vantra Test"));

        // Cancelling must destroy the dialog, and the unreachable service must not raise any
        // snackbar.
        QSignalSpy destroyed(dialog, &QObject::destroyed);
        controller->cancel();
        QTRY_COMPARE(destroyed.size(), 1);
        QVERIFY(m_ui.snackbars.isEmpty());
    }
};

QTEST_MAIN(TestSystemSettingsDialog)
#include "tst_system_settings_dialog.moc"
