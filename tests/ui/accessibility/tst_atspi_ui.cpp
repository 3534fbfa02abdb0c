// The login page and the dashboard as a screen reader reads them: through Qt's AT-SPI bridge and
// the accessibility registry of a session of the test's own (tests/fixtures/atspi_session.sh), by a reader
// that asks the registry as a screen reader does (atspi_reader.py).

#include "authentication/authentication_service.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kUser = QStringLiteral("demo@vantra.test");

// One row of the reader's output: the role, name and description as the registry reports them, in
// that order.
struct Element {
    QString role;
    QString name;
    QString description;
};

// Where an element with one of these roles and this name is, or -1.
qsizetype indexOf(const QList<Element> &elements, const QStringList &roles, const QString &name)
{
    // Returns the first match only. An empty name matches elements whose name is empty, which is
    // how the unnamed alert is found.
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (roles.contains(elements[i].role) && elements[i].name == name)
            return i;
    return -1;
}

// One line per element, as role | name | description, for the failure messages.
QString listing(const QList<Element> &elements)
{
    QStringList lines;
    for (const Element &e : elements)
        lines << e.role + QStringLiteral(" | ") + e.name + QStringLiteral(" | ") + e.description;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestAtspiUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    QQuickView *m_view = nullptr;

    // The window as the reader lists it. The program keeps answering the registry meanwhile.
    QList<Element> read()
    {
        QList<Element> elements;
        QProcess reader;
        // The reader gets this process's pid, so it lists only this application's elements from
        // the registry.
        reader.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(VANTRA_ATSPI_READER), QString::number(QCoreApplication::applicationPid()) });
        if (!reader.waitForStarted()) {
            qWarning("the reader does not start: %s", qPrintable(reader.errorString()));
            return elements;
        }
        // QTRY_VERIFY spins the event loop, so the app answers the reader's queries during the
        // wait of up to 90 s. The lambda is needed because the macro returns without a value while
        // read() returns a list. On a timeout only the lambda returns, and whatever was printed is
        // still parsed.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 90000); }();
        const QString errors = QString::fromUtf8(reader.readAllStandardError());
        // A non-zero exit only warns. Whatever was printed is still parsed, and the checks decide.
        if (reader.exitCode() != 0)
            qWarning("the reader failed: %s", qPrintable(errors));
        for (const QString &line :
            QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Lines without exactly three fields are dropped, such as the empty piece after the
            // last newline.
            if (fields.size() == 3)
                elements.append({ fields[0], fields[1], fields[2] });
        }
        return elements;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on a display of atspi_session.sh");
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool | WithGeocoder);
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        m_view = new QQuickView;
        view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        QVERIFY(waitFor(QStringLiteral("LoginPage_TextField_Username"), 20000));
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void login_page_and_dashboard()
    {
        // Each list holds the role names one kind of element may be reported under, and indexOf
        // accepts any of them.
        const QStringList buttons { QStringLiteral("push button"), QStringLiteral("button") };
        const QStringList fields { QStringLiteral("text"), QStringLiteral("entry"),
            QStringLiteral("password text") };

        QList<Element> login = read();
        // An empty list means the registry gave nothing, and every later check would fail on that
        // alone.
        QVERIFY2(!login.isEmpty(), "nothing read through the registry");
        const struct {
            QStringList roles;
            const char *name;
        } onLogin[] = { { fields, "E-mail address" }, { { QStringLiteral("check box") }, "Save credentials" },
            { buttons, "Open system settings" }, { buttons, "Forgot password?" }, { buttons, "Login" } };
        // The failure message names only the first role of each list.
        for (const auto &expected : onLogin)
            QVERIFY2(indexOf(login, expected.roles, QString::fromUtf8(expected.name)) >= 0,
                qPrintable(
                    QStringLiteral("no %1 named '%2' in:\n%3")
                        .arg(expected.roles.first(), QString::fromUtf8(expected.name), listing(login))));
        // Qt 6.4 keeps a password field's name empty; its label comes as its description.
        bool password = false;
        for (const Element &e : login)
            password = password
                || (e.role == QStringLiteral("password text")
                    && (e.name == QStringLiteral("Password") || e.description == QStringLiteral("Password")));
        QVERIFY2(password, qPrintable(listing(login)));
        // No element reads out an icon-font glyph.
        for (const Element &e : login)
            for (const QChar c : e.name)
                QVERIFY2(c.unicode() < 0xE000 || c.unicode() > 0xF8FF, qPrintable(listing({ e })));

        // Signs in through SystemService, then waits up to 20 s each for authentication, the
        // dashboard and a loaded selected area before the second read.
        SystemService::instanceIfReady()->login(kUser, DevstackFixture::fixturePassword(kUser), false);
        QTRY_VERIFY_WITH_TIMEOUT(AuthenticationService::instanceIfReady()->isAuthenticated(), 20000);
        QVERIFY(waitFor(QStringLiteral("DashboardPage"), 20000));
        SituationService *situation = SituationService::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(situation->getSelectedArea() && !situation->isLoading(), 20000);
        // The area's card is looked up under its display name.
        const QString area = situation->getSelectedArea()->displayName();

        QList<Element> dashboard = read();
        for (const char *name : { "Refresh", "Select area", "Open menu" })
            QVERIFY2(indexOf(dashboard, buttons, QString::fromUtf8(name)) >= 0,
                qPrintable(QStringLiteral("no button '%1' in:\n%2")
                               .arg(QString::fromUtf8(name), listing(dashboard))));
        // The selected area's card: its name, and its status and index in the description.
        const qsizetype card = indexOf(dashboard, buttons, area);
        QVERIFY2(card >= 0, qPrintable(QStringLiteral("no card '%1' in:\n%2").arg(area, listing(dashboard))));
        // The card's description must start with the area name and a comma, and hold ", index "
        // further on.
        QVERIFY2(dashboard[card].description.startsWith(area + QStringLiteral(", ")),
            qPrintable(dashboard[card].description));
        QVERIFY2(dashboard[card].description.contains(QStringLiteral(", index ")),
            qPrintable(dashboard[card].description));
        // Where a status change of the selected area will be announced.
        QVERIFY2(
            indexOf(dashboard, { QStringLiteral("alert") }, QString()) >= 0, qPrintable(listing(dashboard)));
        // The login page's e-mail field must be gone from the tree after sign-in.
        QVERIFY(indexOf(dashboard, fields, QStringLiteral("E-mail address")) < 0);
    }
};

QTEST_MAIN(TestAtspiUi)
#include "tst_atspi_ui.moc"
