// The user management service against the dev stack's service API, as a group manager.

#include "authentication/authentication_service.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "run_to_end.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_exceptions.h"
#include "src/usermanagement/usermanagement_requests.h"
#include "src/usermanagement/usermanagement_service.h"
#include "token_provider.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kDemo = QStringLiteral("demo@vantra.test");
const QString kNord = QStringLiteral("Krisenstab Nord");
const QString kSued = QStringLiteral("Lagezentrum S\u00fcd");

// Returns the UserManagementException carried by the pointer, or nullopt when the pointer is null
// (the call succeeded) or holds any other exception type, so QVERIFY(error) fails both for success
// and for an unrelated exception.
std::optional<UserManagementException> managementError(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const UserManagementException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Asks the dev stack directly, with the given token and bypassing the service, for the group's
// users and keeps each entry's "email" in reply order; a reply that is not a JSON array yields an
// empty list, and comparing with members() checks order as well as content.
QStringList memberList(DevstackFixture &devstack, const QByteArray &token, const QString &group)
{
    QStringList emails;
    const auto reply
        = devstack.api("GET", QStringLiteral("/groups/") + group + QStringLiteral("/users"), token);
    for (const QJsonValue &entry : reply.json().array())
        emails << entry.toObject().value(QStringLiteral("email")).toString();
    return emails;
}

} // namespace

// Each test gets reset dev stack data and a new service in init, and cleanup waits for the service
// to go idle before destroying it.
class TestUserManagementDevstack : public QObject {
    Q_OBJECT

private:
    // Stands in as LOCALAPPDATA, so the program's log files land under this folder, where logText
    // reads them.
    QTemporaryDir m_logDir;
    DevstackFixture m_devstack;
    SystemService m_system;
    // Installed as the authentication instance; tests change its token field to decide what the
    // service sends.
    TokenProvider *m_provider = nullptr;
    std::unique_ptr<UserManagementService> m_service;
    // Signed in once; init puts it back on the provider because user_without_groups replaces or
    // clears the provider's token.
    QByteArray m_demoToken;

    // Joins every file in the logs folder in name order; a file that cannot be opened is skipped,
    // so a missing log gives an empty text and the contains checks fail.
    QString logText()
    {
        QString text;
        const QDir logs(m_logDir.path() + QStringLiteral("/Corvexa/Vantra/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // Runs queued frames and waits until the service is idle.
    void settle()
    {
        // Up to 50 rounds: each waits up to 20 s for loading to end, then 20 ms so work queued
        // through afterNextFrame can run; it returns only when no load runs and no queued work is
        // left, since queued work may start a new load.
        for (int i = 0; i < 50; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_service->isLoading(), 20000);
            QTest::qWait(20);
            if (!m_service->isLoading() && m_pending == 0)
                return;
        }
        QFAIL("work keeps coming");
    }
    // Counts work queued through afterNextFrame that has not run yet; settle reads it.
    int m_pending = 0;

    void fetchGroups()
    {
        m_service->requestManageableGroupsThrottled();
        settle();
        QVERIFY(m_service->hasGroups());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        // Integration runs keep the program's files for the secrets audit (cmake/VantraTesting.cmake).
        m_logDir.setAutoRemove(qEnvironmentVariableIsEmpty("VANTRA_AUDIT_DIR"));
        // Copies the whole system environment so that only LOCALAPPDATA differs from what the
        // process would see.
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        env.insert(QStringLiteral("LOCALAPPDATA"), m_logDir.path());
        SafePlatform::overrideEnvironmentForTesting(env);

        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        // Adds the dev stack's CA to the default TLS configuration before any request, so HTTPS
        // calls to it can verify.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_devstack.caPath()));
        QSslConfiguration::setDefaultConfiguration(tls);
        // The en_US locale is what the logged URLs later show as "?locale=en-US".
        m_system.applyStoredPreferences({ { QStringLiteral("APIBaseURL"), m_devstack.baseUrl() },
            { QStringLiteral("Locale"), QStringLiteral("en_US") } });

        // The provider is installed before any service request asks for a token.
        m_provider = new TokenProvider();
        AuthenticationService::installInstance(m_provider);
        m_demoToken = m_devstack.signIn(kDemo);
        QVERIFY2(!m_demoToken.isEmpty(), qPrintable(m_devstack.lastError()));
    }

    void init()
    {
        // Restores the dev stack's groups and members, so each test starts from the same data,
        // such as the group order checked in groups_and_members.
        QVERIFY(m_devstack.resetState());
        m_provider->token = m_demoToken;
        m_pending = 0;
        UserManagementService::Dependencies dependencies;
        dependencies.api = std::make_shared<QelUserManagementApi>(&m_system);
        // The next frame comes at once.
        dependencies.afterNextFrame = [this](QObject *context, std::function<void()> work) {
            // Counted when queued and uncounted just before the work runs, so settle keeps waiting
            // while work is still queued.
            ++m_pending;
            QTimer::singleShot(0, context, [this, work] {
                --m_pending;
                work();
            });
        };
        m_service = std::make_unique<UserManagementService>(std::move(dependencies));
    }

    void cleanup()
    {
        // Settles first so queued work has run before the service is destroyed.
        settle();
        m_service.reset();
    }

    void groups_and_members()
    {
        fetchGroups();
        QCOMPARE(m_service->groupNames(), (QStringList { kNord, kSued }));
        // A name with a blank and an umlaut goes into the path encoded.
        QVERIFY(!failureOf(m_service->setSelectedGroup(kSued)));
        QVERIFY(m_service->isGroupManageable());
        QCOMPARE(m_service->members(),
            (QStringList { "demo@vantra.test", "sms@vantra.test", "max.fischer@vantra.test" }));
        // The path shows the blank as %20 and the umlaut as its UTF-8 bytes %C3%BC, followed by
        // the status 200.
        QVERIFY(logText().contains(QStringLiteral("GET ") + m_devstack.apiUrl()
            + QStringLiteral("/groups/Lagezentrum%20S%C3%BCd/users?locale=en-US : 200")));
    }

    void user_without_groups()
    {
        m_provider->token = m_devstack.signIn(QStringLiteral("member@vantra.test"));
        QVERIFY(!m_provider->token.isEmpty());
        fetchGroups();
        QVERIFY(m_service->getManageableGroups().isEmpty());
        // Without a token the service refuses: that says nothing about the groups, none are known.
        m_provider->token.clear();
        // Resets first so hasGroups reflects only the attempt made without a token, not the
        // earlier successful fetch.
        m_service->reset();
        m_service->requestManageableGroupsThrottled();
        settle();
        QVERIFY(!m_service->hasGroups());
        QVERIFY(m_service->getManageableGroups().isEmpty());
        QVERIFY(logText().contains(QStringLiteral("Failed to retrieve API token")));
    }

    void members_forbidden()
    {
        fetchGroups();
        // The service withdraws the right between the fetch and the selection.
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups/Krisenstab Nord/users" },
                    { "method", "GET" }, { "status", 403 }, { "times", 1 } })
            >= 0);
        // The call itself reports no failure; the refusal shows afterwards as an empty selection.
        QVERIFY(!failureOf(m_service->setSelectedGroup(kNord)));
        QCOMPARE(m_service->selectedGroup(), QString());
        QVERIFY(m_service->members().isEmpty());
        settle();
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_service->members().isEmpty());
        // Two group-list GETs: the one from fetchGroups and one more after the 403.
        QCOMPARE(
            m_devstack.counters().value("requestsByMethod").toObject().value("GET /clientv1/groups").toInt(),
            2);

        // The request itself raises code 27 to its caller.
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups/Krisenstab Nord/users" },
                    { "status", 403 }, { "times", 1 } })
            >= 0);
        // Runs the request by itself, outside the service; this fault has no method, so it matches
        // any method on that path.
        GetGroupMembersRequest request(kNord, &m_system);
        const auto error = managementError(failureOf(request.run()));
        QVERIFY(error);
        QCOMPARE(error->code(), 27);
        QCOMPARE(request.statusCode(), 403);
        QVERIFY(request.members().isEmpty());
        // Other failures leave the list empty without an error.
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups/Krisenstab Nord/users" },
                    { "status", 500 }, { "times", 1 } })
            >= 0);
        // A 500 raises nothing: the status is kept and the member list stays empty.
        GetGroupMembersRequest failing(kNord, &m_system);
        QVERIFY(!failureOf(failing.run()));
        QCOMPARE(failing.statusCode(), 500);
        QVERIFY(failing.members().isEmpty());
    }

    void add_three_second_refused()
    {
        fetchGroups();
        QVERIFY(!failureOf(m_service->setSelectedGroup(kNord)));
        // Only b gets the 409, once, so a and c go through while b is refused.
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups/Krisenstab Nord/users/b@example.org" },
                    { "method", "PUT" }, { "status", 409 }, { "times", 1 } })
            >= 0);
        const QStringList emails { "a@example.org", "b@example.org", "c@example.org" };
        const auto error = managementError(failureOf(m_service->addUserToGroup(emails, kNord)));
        QVERIFY(error);
        // Code 25 covers a partial add; details name only the refused address.
        QCOMPARE(error->code(), 25);
        QCOMPARE(error->details(), QStringList { "b@example.org" });
        QVERIFY(m_service->members().contains(QStringLiteral("a@example.org")));
        QVERIFY(m_service->members().contains(QStringLiteral("c@example.org")));
        QVERIFY(!m_service->members().contains(QStringLiteral("b@example.org")));
        // The dev stack's list must equal the service's, order included, so the service kept a and
        // c and did not add b locally.
        QCOMPARE(memberList(m_devstack, m_demoToken, kNord), m_service->members());
        QVERIFY(logText().contains(QStringLiteral("WARNING")));
        // The "@" appears percent-encoded as %40 in the logged path.
        QVERIFY(logText().contains(QStringLiteral("Invalid status code for ") + m_devstack.apiUrl()
            + QStringLiteral("/groups/Krisenstab%20Nord/users/b%40example.org?locale=en-US: 409")));
    }

    void add_same_address_twice()
    {
        fetchGroups();
        QVERIFY(!failureOf(m_service->setSelectedGroup(kNord)));
        QVERIFY(!failureOf(m_service->addUserToGroup({ "twice@example.org", "twice@example.org" }, kNord)));
        QCOMPARE(m_service->members().count(QStringLiteral("twice@example.org")), 1);
        // Both copies are sent as PUTs (the counter is 2), yet the member shows up once in the
        // list.
        QCOMPARE(m_devstack.counters()
                     .value("requestsByMethod")
                     .toObject()
                     .value("PUT /clientv1/groups/Krisenstab Nord/users/twice@example.org")
                     .toInt(),
            2);
    }

    void remove_members()
    {
        fetchGroups();
        QVERIFY(!failureOf(m_service->setSelectedGroup(kNord)));
        // One member and one address that is none (the service answers 404).
        const auto error = managementError(failureOf(
            m_service->removeUsersFromGroup({ "anna.becker@vantra.test", "nobody@example.org" }, kNord)));
        QVERIFY(error);
        // A 404 on removal gives code 26 with the address in details, while the real member is
        // still removed.
        QCOMPARE(error->code(), 26);
        QCOMPARE(error->details(), QStringList { "nobody@example.org" });
        QVERIFY(!m_service->members().contains(QStringLiteral("anna.becker@vantra.test")));
        QCOMPARE(memberList(m_devstack, m_demoToken, kNord), m_service->members());
    }

    void groups_body_not_an_array()
    {
        // Status 200 with a JSON object where an array is expected; times 1 limits it to the next
        // groups request.
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups" }, { "status", 200 },
                    { "body", R"({"groups": []})" }, { "times", 1 } })
            >= 0);
        // Unreadable: no groups are known, and the next fetch takes the real answer.
        m_service->requestManageableGroupsThrottled();
        settle();
        QVERIFY(!m_service->hasGroups());
        QVERIFY(m_service->getManageableGroups().isEmpty());
        QVERIFY(logText().contains(QStringLiteral("Failed to parse groups :\r\n{\"groups\": []}")));
    }

    void unreachable_service()
    {
        fetchGroups();
        QVERIFY(!failureOf(m_service->setSelectedGroup(kNord)));
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/groups/Krisenstab Nord/users/x@example.org" },
                    { "action", "drop" } })
            >= 0);
        // A dropped connection (the client's one retry included) counts as not added.
        const auto error = managementError(failureOf(m_service->addUserToGroup({ "x@example.org" }, kNord)));
        // The drop fault has no times limit; it is cleared before any QVERIFY can end the test
        // early.
        QVERIFY(m_devstack.clearFaults());
        QVERIFY(error);
        QCOMPARE(error->details(), QStringList { "x@example.org" });
        // The loading flag is released after the failed add.
        QVERIFY(!m_service->isLoading());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUserManagementDevstack)
#include "tst_usermanagement_devstack.moc"
