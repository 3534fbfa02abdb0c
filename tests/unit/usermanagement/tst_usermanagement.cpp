/*
 * Qt Test suite for user management: exception texts, the group and member JSON parsers, request
 * URLs and status handling, and the behaviour of UserManagementService against a scripted API, a
 * manual frame scheduler and a manual clock. Each test gets a fresh ScriptedApi, ManualFrames and
 * service from init(), while the log capture and the clock live for the whole run. Tests move
 * queued work forward with m_frames.frame() or settle(). They then check the request record in
 * m_api->calls, counts of the changed signal and the captured log text. cleanup() waits until no
 * scripted call is in flight and all work has settled, and only then destroys the service.
 */
#include "request_test_support.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_requests.h"
#include "usermanagement_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kGroups
    = QStringLiteral(R"([{"canonicalName": "Krisenstab Nord"}, {"canonicalName": "Lagezentrum S\u00fcd"}])");
// Names equal to the two entries of kGroups, also used as keys of m_api->members.
const QString kNord = QStringLiteral("Krisenstab Nord");
const QString kSued = QStringLiteral("Lagezentrum S\u00fcd");

// Turns a failure into the UserManagementException it holds; a null pointer or any other exception
// type gives nullopt, so QVERIFY on the result asserts that the failure was a management error.
std::optional<UserManagementException> managementError(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        // Rethrowing is the only way to get at the type of the exception stored in an
        // exception_ptr.
        std::rethrow_exception(error);
    } catch (const UserManagementException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Canned HTTP answer with a JSON content type; the body defaults to empty, which is enough for the
// add and remove status checks.
HttpResponse response(int status, const QByteArray &body = {})
{
    HttpResponse r;
    r.statusCode = status;
    r.body = body;
    r.headers = { { "Content-Type", "application/json" } };
    return r;
}

} // namespace

// Test fixture; every private slot that is not a _data function runs as one test, with init()
// before it and cleanup() after it.
class TestUserManagement : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by all tests.
    std::unique_ptr<LogCapture> m_log;
    // Held as shared_ptr because the service's Dependencies take the same object; tests script its
    // answers and read back calls and inFlight.
    std::shared_ptr<ScriptedApi> m_api;
    // frame() runs the queued frame work and returns how many items ran; pending() counts what is
    // queued.
    ManualFrames m_frames;
    // Never reset in init, so tests read times relative to its current now and move it forward
    // from there.
    ManualClock m_clock;
    // Rebuilt in every init and reset in cleanup.
    std::unique_ptr<UserManagementService> m_service;

    // Runs frames until no more work is queued or under way.
    void settle()
    {
        // At most 20 rounds, so a frame that keeps queuing new work fails the test instead of
        // hanging it.
        for (int i = 0; i < 20; ++i) {
            // Lets running requests finish first, because a frame may only be queued once loading
            // ends.
            QTRY_VERIFY(!m_service->isLoading());
            QTest::qWait(5);
            // Done only when a frame ran nothing and nothing started loading.
            if (m_frames.frame() == 0 && !m_service->isLoading())
                return;
        }
        QFAIL("work keeps coming");
    }

    // Groups fetched once, as the drawer does.
    void fetchGroups()
    {
        // The throttled call only queues the fetch; settle() runs the frame and waits for the
        // answer.
        m_service->requestManageableGroupsThrottled();
        settle();
        QVERIFY(m_service->hasGroups());
    }

    // failureOf's result is null when the selection task ends without an error.
    void select(const QString &name) { QVERIFY(!failureOf(m_service->setSelectedGroup(name))); }

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    // The frames are replaced before the service is built, so the service takes the new scheduler.
    void init()
    {
        m_api = std::make_shared<ScriptedApi>();
        m_api->groupsBody = kGroups;
        // Nord has two members and Süd one; the scripted members endpoint answers from this map.
        m_api->members
            = { { kNord, { QStringLiteral("demo@vantra.test"), QStringLiteral("lea@vantra.test") } },
                  { kSued, { QStringLiteral("max@vantra.test") } } };
        m_frames = ManualFrames();
        m_service = std::make_unique<UserManagementService>(
            UserManagementService::Dependencies { m_api, m_clock.clock(), m_frames.scheduler() });
        // Marks the shared log capture at the start of each test.
        m_log->mark();
    }

    void cleanup()
    {
        // Calls the test no longer waits for end first, so none is left suspended at exit.
        QTRY_COMPARE(m_api->inFlight, 0);
        settle();
        m_service.reset();
    }

    // Kind 0 is addFailed, 1 removeFailed and 2 notAllowed, with codes 25, 26 and 27. The add and
    // remove texts put the addresses on a second line after CRLF, while the not-allowed text has
    // no details line.
    void exception_texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("add") << 0 << 25
                             << "UserManagementException: Failed to add users to a group (Code: 25)\r\n"
                                "[a@example.org, c@example.org]";
        QTest::newRow("remove")
            << 1 << 26
            << "UserManagementException: Failed to remove users from a group (Code: 26)\r\n"
               "[a@example.org, c@example.org]";
        QTest::newRow("not allowed") << 2 << 27
                                     << "UserManagementException: Not allowed to manage group (Code: 27)";
    }
    void exception_texts()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, text);
        const QStringList addresses { QStringLiteral("a@example.org"), QStringLiteral("c@example.org") };
        // Chained ternary that picks the factory from the kind column.
        const UserManagementException error = kind == 0 ? UserManagementException::addFailed(addresses)
            : kind == 1                                 ? UserManagementException::removeFailed(addresses)
                                                        : UserManagementException::notAllowed();
        QCOMPARE(error.code(), code);
        QCOMPARE(error.toString(), text);
    }

    // A single bad element rejects the whole list rather than being skipped, e.g. "element not an
    // object" gives no names although its first element is valid.
    void group_parser_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("names"); // empty with a log line when unreadable
        QTest::addColumn<bool>("logged");
        QTest::newRow("two") << kGroups << QStringList { kNord, kSued } << false;
        // The parser keeps duplicates and ignores extra keys; merging by name happens later, in
        // the service.
        QTest::newRow("same name twice is kept")
            << R"([{"canonicalName": "A"}, {"canonicalName": "A", "x": 1}])" << QStringList { "A", "A" }
            << false;
        QTest::newRow("empty") << "[]" << QStringList() << false;
        QTest::newRow("not an array") << R"({"canonicalName": "A"})" << QStringList() << true;
        QTest::newRow("element not an object") << R"([{"canonicalName": "A"}, "B"])" << QStringList() << true;
        QTest::newRow("name not a text") << R"([{"canonicalName": 7}])" << QStringList() << true;
        QTest::newRow("name missing") << R"([{"name": "A"}])" << QStringList() << true;
        QTest::newRow("not JSON") << "[{" << QStringList() << true;
    }
    void group_parser()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, names);
        QFETCH(bool, logged);
        QStringList parsed;
        for (const Group &group : GroupParser::parse(json))
            parsed << group.canonicalName;
        QCOMPARE(parsed, names);
        // A parse failure logs at ERROR level and quotes the raw input after "Failed to parse
        // groups :" and CRLF (note the space before the colon).
        QCOMPARE(m_log->text().contains(QStringLiteral("ERROR")), logged);
        QCOMPARE(m_log->text().contains(QStringLiteral("Failed to parse groups :\r\n") + json), logged);
    }

    // Emails come back in array order without sorting; a null email or a nested array rejects the
    // whole list.
    void member_parser_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<bool>("logged");
        QTest::newRow("in array order")
            << R"([{"email": "z@x.de"}, {"email": "a@x.de"}])" << QStringList { "z@x.de", "a@x.de" } << false;
        QTest::newRow("not an array") << R"({"email": "a@x.de"})" << QStringList() << true;
        QTest::newRow("email null") << R"([{"email": null}])" << QStringList() << true;
        QTest::newRow("element an array") << R"([["a@x.de"]])" << QStringList() << true;
    }
    void member_parser()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, emails);
        QFETCH(bool, logged);
        QCOMPARE(GroupMemberParser::parse(json), emails);
        // The members message has no space before its colon, unlike the groups message.
        QCOMPARE(m_log->text().contains(QStringLiteral("Failed to parse group members:\r\n") + json), logged);
    }

    // The stored base URL gets "/clientv1" appended and locale de_DE is sent as de-DE. Group name
    // and email are each percent-encoded as a single path segment: a space becomes %20, ü its
    // UTF-8 bytes %C3%BC, + becomes %2B and @ becomes %40.
    void request_urls()
    {
        SystemService system;
        system.applyStoredPreferences(
            { { QStringLiteral("APIBaseURL"), QStringLiteral("https://api.example.org") },
                { QStringLiteral("Locale"), QStringLiteral("de_DE") } });
        const QString base = QStringLiteral("https://api.example.org/clientv1");
        GetManagableGroupsRequest groups(&system);
        // The groups list is filtered on the server by the manage permission.
        QCOMPARE(groups.url(), base + "/groups?locale=de-DE&filter=permission:organization.groups.manage");
        QCOMPARE(groups.httpMethod(), HttpMethod::Get);
        GetGroupMembersRequest members(kSued, &system);
        QCOMPARE(members.url(), base + "/groups/Lagezentrum%20S%C3%BCd/users?locale=de-DE");
        QCOMPARE(members.httpMethod(), HttpMethod::Get);
        AddUserToGroupRequest add(kSued, QStringLiteral("a+b@example.org"), &system);
        QCOMPARE(add.url(), base + "/groups/Lagezentrum%20S%C3%BCd/users/a%2Bb%40example.org?locale=de-DE");
        QCOMPARE(add.httpMethod(), HttpMethod::Put);
        // A name cannot leave its path segment or start a query.
        RemoveUserFromGroupRequest remove(QStringLiteral("../x?y"), QStringLiteral("a/b#c@d.de"), &system);
        // / becomes %2F, ? becomes %3F and # becomes %23, so neither name can split the path or
        // add a query or fragment.
        QCOMPARE(remove.url(), base + "/groups/..%2Fx%3Fy/users/a%2Fb%23c%40d.de?locale=de-DE");
        QCOMPARE(remove.httpMethod(), HttpMethod::Delete);
    }

    // For add and remove only 200 counts as success; the 201 row shows that other 2xx codes fail
    // too.
    void request_status_rules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201 is no success") << 201 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("409") << 409 << false;
    }
    void request_status_rules()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        SystemService system;
        system.applyStoredPreferences(
            { { QStringLiteral("APIBaseURL"), QStringLiteral("https://api.example.org") },
                { QStringLiteral("Locale"), QStringLiteral("en_US") } });
        AddUserToGroupRequest add(kNord, QStringLiteral("a@example.org"), &system);
        add.handleResponse(response(status));
        QCOMPARE(add.success(), success);
        RemoveUserFromGroupRequest remove(kNord, QStringLiteral("a@example.org"), &system);
        remove.handleResponse(response(status));
        QCOMPARE(remove.success(), success);
        // Add and remove for the same group and address build the same URL and differ only in
        // method, so a failure logs this line twice.
        const QString line = QStringLiteral("Invalid status code for ") + add.url() + QStringLiteral(": ")
            + QString::number(status);
        QCOMPARE(m_log->text().count(line), success ? 0 : 2);
        if (!success)
            QVERIFY(m_log->text().contains(QStringLiteral("WARNING")));

        // For the GET requests a non-200 status here only leaves the result empty; it throws
        // nothing.
        GetManagableGroupsRequest groups(&system);
        groups.handleResponse(response(status, kGroups.toUtf8()));
        QCOMPARE(groups.groups().size(), status == 200 ? 2 : 0);
        GetGroupMembersRequest members(kNord, &system);
        members.handleResponse(response(status, R"([{"email": "a@example.org"}])"));
        QCOMPARE(members.members(), status == 200 ? QStringList { "a@example.org" } : QStringList());
    }

    // A 403 on members throws the not-allowed error (code 27) and leaves the member list empty;
    // empty stored preferences are enough to build the request.
    void members_request_forbidden()
    {
        SystemService system;
        system.applyStoredPreferences({});
        GetGroupMembersRequest members(kNord, &system);
        try {
            members.handleResponse(response(403, R"({"error": "forbidden"})"));
            // Reached only if handleResponse did not throw.
            QFAIL("no error for 403");
        } catch (const UserManagementException &error) {
            QCOMPARE(error.code(), 27);
            QCOMPARE(error.message(), QStringLiteral("Not allowed to manage group"));
        }
        QVERIFY(members.members().isEmpty());
        // The body of a 200 answer is read as UTF-8.
        GetGroupMembersRequest umlaut(kNord, &system);
        // The two escaped bytes are the UTF-8 form of the ü that the comparison below expects.
        HttpResponse r = response(200,
            "[{\"email\": \"j\xc3\xbc"
            "rgen@x.de\"}]");
        umlaut.handleResponse(r);
        QCOMPARE(umlaut.members(), QStringList { QStringLiteral("j\u00fcrgen@x.de") });
    }

    // The throttled call answers at once with the groups known so far, which is none. Loading
    // begins only when the frame runs, and changed fires once when loading starts and again when
    // it ends.
    void fetch_after_next_frame()
    {
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        QVERIFY(m_service->requestManageableGroupsThrottled().isEmpty());
        // Queued, not started.
        QVERIFY(m_api->calls.isEmpty());
        QVERIFY(!m_service->isLoading());
        // frame() returning 1 shows that exactly one fetch item was queued.
        QCOMPARE(m_frames.frame(), 1);
        QVERIFY(m_service->isLoading());
        QCOMPARE(changed.size(), 1);
        // QTRY_ because the scripted answer arrives asynchronously.
        QTRY_VERIFY(!m_service->isLoading());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(m_api->calls, QStringList { "groups" });
        QCOMPARE(m_service->groupNames(), (QStringList { kNord, kSued }));
        QVERIFY(m_log->text().contains(QStringLiteral("Throttled refresh of managable groups")));
        QVERIFY(m_log->text().contains(
            QStringLiteral("Fetching managable groups: [Krisenstab Nord, Lagezentrum S\u00fcd]")));
        // Without a selection nothing is manageable and no members are asked for.
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_service->members().isEmpty());
    }

    // The service merges entries by name: a later duplicate replaces the earlier one in its
    // position, so [B, A, B] becomes [B, A] and the log shows the merged list.
    void same_name_replaced_in_place()
    {
        m_api->groupsBody
            = QStringLiteral(R"([{"canonicalName": "B"}, {"canonicalName": "A"}, {"canonicalName": "B"}])");
        fetchGroups();
        QCOMPARE(m_service->groupNames(), (QStringList { "B", "A" }));
        QVERIFY(m_log->text().contains(QStringLiteral("Fetching managable groups: [B, A]")));
    }

    // The window is 300 s and inclusive: a call at exactly 300 s does not refetch, but 301 s does.
    // Negative values are milliseconds, so -300001 means 300.001 s.
    void throttle_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("fetches");
        QTest::newRow("at once") << 0 << 1;
        QTest::newRow("after 299 s") << 299 << 1;
        QTest::newRow("after exactly 300 s") << 300 << 1;
        QTest::newRow("after 301 s") << 301 << 2;
        QTest::newRow("after 300.001 s") << -300001 << 2; // negative: milliseconds
    }
    void throttle()
    {
        QFETCH(int, secondsLater);
        QFETCH(int, fetches);
        const QDateTime start = m_clock.now;
        m_service->requestManageableGroupsThrottled();
        settle();
        // lastThrottledFetch records the clock time when the fetch was requested.
        QCOMPARE(m_service->lastThrottledFetch(), start);
        // The sign of the column picks seconds or milliseconds.
        m_clock.now = secondsLater >= 0 ? start.addSecs(secondsLater) : start.addMSecs(-secondsLater);
        // The second call answers with the groups known now, without waiting.
        QCOMPARE(m_service->requestManageableGroupsThrottled().size(), 2);
        settle();
        QCOMPARE(m_api->calls.count(QStringLiteral("groups")), fetches);
        QCOMPARE(m_log->text().count(QStringLiteral("Throttled refresh of managable groups")), fetches);
        // Only a call that really fetches moves the timestamp.
        QCOMPARE(m_service->lastThrottledFetch(), fetches == 2 ? m_clock.now : start);
    }

    // While no groups are known, a selection is dropped: nothing is stored, no request is sent and
    // no changed signal fires.
    void select_before_first_fetch()
    {
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        select(kNord);
        QVERIFY(!m_service->selectedGroup());
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_api->calls.isEmpty());
        QCOMPARE(changed.size(), 0);
        // Also while the first fetch is queued or under way.
        m_service->requestManageableGroupsThrottled();
        // Starts the queued fetch, so the next select happens while it is under way.
        m_frames.frame();
        select(kNord);
        QTRY_VERIFY(!m_service->isLoading());
        QVERIFY(!m_service->selectedGroup());
        QCOMPARE(m_api->calls, QStringList { "groups" });
    }

    // Right after the call, before the task is awaited, loading has begun, the group counts as
    // manageable and one changed has fired; awaiting brings the members and a second changed.
    void select_group()
    {
        fetchGroups();
        m_api->calls.clear();
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        auto task = m_service->setSelectedGroup(kNord);
        QVERIFY(m_service->isLoading());
        QVERIFY(m_service->isGroupManageable());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!failureOf(std::move(task)));
        QVERIFY(!m_service->isLoading());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(m_service->selectedGroup(), kNord);
        QCOMPARE(m_service->members(), (QStringList { "demo@vantra.test", "lea@vantra.test" }));
        QCOMPARE(m_api->calls, QStringList { "members " + kNord });

        // A name that is not among the groups: no request, not manageable, no members.
        select(QStringLiteral("Krisenstab"));
        // An unknown name is still stored as the selection, but it is not manageable, sends no
        // request and clears the members, with one more changed.
        QCOMPARE(m_service->selectedGroup(), QStringLiteral("Krisenstab"));
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_service->members().isEmpty());
        QCOMPARE(m_api->calls.size(), 1);
        QCOMPARE(changed.size(), 3);
    }

    // ScriptedApi answers 403 for groups in forbidden.
    void members_forbidden()
    {
        fetchGroups();
        m_api->forbidden.insert(kNord);
        m_api->calls.clear();
        select(kNord);
        // The 403 empties the selection and refetches the groups after the next frame.
        QCOMPARE(m_service->selectedGroup(), QString());
        QVERIFY(m_service->members().isEmpty());
        // Exactly one queued item: the refetch of the groups.
        QCOMPARE(m_frames.pending(), 1);
        settle();
        QCOMPARE(m_api->calls, (QStringList { "members " + kNord, "groups" }));
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_service->members().isEmpty());
    }

    // Every address is tried in turn even after one fails, and the error names only the failed
    // ones. The members are then reloaded once, and the reloaded list ends with the two addresses
    // that went through.
    void add_three_second_fails()
    {
        fetchGroups();
        select(kNord);
        m_api->calls.clear();
        m_api->failing.insert(QStringLiteral("b@example.org"));
        const QStringList emails { "a@example.org", "b@example.org", "c@example.org" };
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        const auto error = managementError(failureOf(m_service->addUserToGroup(emails, kNord)));
        QVERIFY(error);
        QCOMPARE(error->code(), 25);
        QCOMPARE(error->message(), QStringLiteral("Failed to add users to a group"));
        QCOMPARE(error->details(), QStringList { "b@example.org" });
        // One after the other, then the members are reloaded.
        QCOMPARE(m_api->calls,
            (QStringList { "add " + kNord + " a@example.org", "add " + kNord + " b@example.org",
                "add " + kNord + " c@example.org", "members " + kNord }));
        QCOMPARE(m_service->members(),
            (QStringList { "demo@vantra.test", "lea@vantra.test", "a@example.org", "c@example.org" }));
        QVERIFY(!m_service->isLoading());
        // One changed when the batch starts and one when it ends, not one per address.
        QCOMPARE(changed.size(), 2);
    }

    // A repeated address is sent twice, yet the reloaded member list holds it only once.
    void add_same_address_twice()
    {
        fetchGroups();
        select(kNord);
        m_api->calls.clear();
        const QStringList emails { "a@example.org", "a@example.org" };
        QVERIFY(!failureOf(m_service->addUserToGroup(emails, kNord)));
        QCOMPARE(m_api->calls.count("add " + kNord + " a@example.org"), 2);
        QCOMPARE(m_service->members().count(QStringLiteral("a@example.org")), 1);
    }

    // The error lists each failed address once, in the order it first failed, so y (given twice)
    // then x. demo is removed, leaving lea.
    void failed_addresses_distinct()
    {
        fetchGroups();
        select(kNord);
        m_api->failing = { QStringLiteral("x@example.org"), QStringLiteral("y@example.org") };
        const QStringList emails { "y@example.org", "demo@vantra.test", "x@example.org", "y@example.org" };
        const auto error = managementError(failureOf(m_service->removeUsersFromGroup(emails, kNord)));
        QVERIFY(error);
        QCOMPARE(error->code(), 26);
        QCOMPARE(error->message(), QStringLiteral("Failed to remove users from a group"));
        QCOMPARE(error->details(), (QStringList { "y@example.org", "x@example.org" }));
        QCOMPARE(m_service->members(), QStringList { "lea@vantra.test" });
    }

    // Changes aimed at a group the service does not know send nothing, emit no change and report
    // no error.
    void change_unknown_group()
    {
        fetchGroups();
        select(kNord);
        m_api->calls.clear();
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        QVERIFY(!failureOf(m_service->addUserToGroup({ "a@example.org" }, QStringLiteral("Fremde Gruppe"))));
        QVERIFY(!failureOf(
            m_service->removeUsersFromGroup({ "a@example.org" }, QStringLiteral("Fremde Gruppe"))));
        QVERIFY(m_api->calls.isEmpty());
        QCOMPARE(changed.size(), 0);
        QVERIFY(!m_service->isGroupManageable());
    }

    // A body that parses but is not an array counts as unreadable, so the groups stay unknown
    // rather than being set to an empty list.
    void groups_body_not_an_array()
    {
        m_api->groupsBody = QStringLiteral(R"({"groups": [{"canonicalName": "A"}]})");
        m_service->requestManageableGroupsThrottled();
        settle();
        // Unreadable says nothing about the groups: still none known, nothing to manage.
        QVERIFY(!m_service->hasGroups());
        QVERIFY(m_service->getManageableGroups().isEmpty());
        QVERIFY(m_log->text().contains(QStringLiteral("Failed to parse groups :\r\n") + m_api->groupsBody));
        select(QStringLiteral("A"));
        QVERIFY(!m_service->isGroupManageable());
    }

    // Runs the test below once for an error status and once for a body that cannot be parsed.
    void failed_groups_request_keeps_groups_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("error status") << false;
        QTest::newRow("unreadable body") << true;
    }
    // A failed groups fetch emits groupsRequestFailed once and keeps the old groups, members and
    // manageability; changes still go through, and the next good answer replaces the list.
    void failed_groups_request_keeps_groups()
    {
        QFETCH(bool, unreadable);
        fetchGroups();
        select(kNord);
        const GroupList before = m_service->getManageableGroups();
        const QStringList members = m_service->members();
        QSignalSpy failed(m_service.get(), &UserManagementService::groupsRequestFailed);
        if (unreadable)
            m_api->groupsBody = QStringLiteral("[{\"canonicalName\": 7}]");
        else
            m_api->groupsFail = true;
        // 301 s moves past the 300 s throttle window so the call fetches again.
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m_service->getManageableGroups().size(), before.size());
        QCOMPARE(m_service->members(), members);
        QVERIFY(m_service->isGroupManageable());
        QVERIFY(!m_service->isLoading());
        // Changes still go through.
        m_api->calls.clear();
        QVERIFY(!failureOf(m_service->addUserToGroup({ "new@vantra.test" }, kNord)));
        QCOMPARE(m_api->calls.first(), "add " + kNord + " new@vantra.test");
        // The next good answer is taken again.
        m_api->groupsFail = false;
        m_api->groupsBody = QStringLiteral(R"([{"canonicalName": "Krisenstab Nord"}])");
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(m_service->getManageableGroups().size(), 1);
    }

    // A refetch of the groups is followed by a reload of the selected group's members, which picks
    // up the newly scripted member.
    void refetch_keeps_selection()
    {
        fetchGroups();
        select(kSued);
        m_api->calls.clear();
        m_api->members[kSued] << QStringLiteral("new@vantra.test");
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(m_api->calls, (QStringList { "groups", "members " + kSued }));
        QCOMPARE(m_service->members(), (QStringList { "max@vantra.test", "new@vantra.test" }));
        QVERIFY(m_service->isGroupManageable());

        // The selected group is no longer manageable: its members are still asked for
        // with the previous groups, the 403 then clears the selection.
        m_api->groupsBody = QStringLiteral(R"([{"canonicalName": "Krisenstab Nord"}])");
        m_api->forbidden.insert(kSued);
        m_api->calls.clear();
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        // The members request for Süd still goes out after the new list without it arrives; its
        // 403 clears the selection and queues the second groups fetch.
        QCOMPARE(m_api->calls, (QStringList { "groups", "members " + kSued, "groups" }));
        QCOMPARE(m_service->groupNames(), QStringList { kNord });
        QCOMPARE(m_service->selectedGroup(), QString());
        QVERIFY(!m_service->isGroupManageable());
        QVERIFY(m_service->members().isEmpty());
    }

    // Starting logs at once, but the timer starts only on the next frame; that frame queues a
    // fetch for the frame after it. The default period is 300000 ms (300 s).
    void background_refresh()
    {
        m_service->startBackgroundRefresh();
        QVERIFY(m_log->text().contains(QStringLiteral("Starting user management background refresh task")));
        QVERIFY(!m_service->isBackgroundRefreshRunning());
        QVERIFY(m_api->calls.isEmpty());
        // After the next frame: the timer, and a fetch queued for the frame after.
        m_frames.frame();
        QVERIFY(m_service->isBackgroundRefreshRunning());
        QVERIFY(m_api->calls.isEmpty());
        settle();
        QCOMPARE(m_api->calls, QStringList { "groups" });
        QCOMPARE(m_service->refreshPeriod(), std::chrono::milliseconds(300000));

        // Starting again keeps the one timer.
        m_service->startBackgroundRefresh();
        settle();
        QVERIFY(m_service->isBackgroundRefreshRunning());
        // A second start leads to one more groups fetch, while the single timer keeps running.
        QCOMPARE(m_api->calls.size(), 2);

        m_service->stopBackgroundRefresh();
        QVERIFY(m_log->text().contains(QStringLiteral("Stopping user management background refresh task")));
        QVERIFY(!m_service->isBackgroundRefreshRunning());
    }

    // With a 30 ms period and no frames run, each tick queues one more fetch item, so they pile
    // up. After the stop, 100 ms pass without adding any.
    void background_refresh_period()
    {
        m_service->setRefreshPeriod(std::chrono::milliseconds(30));
        m_service->startBackgroundRefresh();
        m_frames.frame();
        // Each period queues one more fetch.
        QTRY_VERIFY(m_frames.pending() >= 3);
        m_service->stopBackgroundRefresh();
        const int queued = m_frames.pending();
        QTest::qWait(100);
        QCOMPARE(m_frames.pending(), queued);
    }

    void stopped_before_first_frame()
    {
        // The page closed before the first frame: no timer may be left running.
        m_service->startBackgroundRefresh();
        // The reset comes before the frame that would start the timer, so that start must be
        // cancelled.
        m_service->reset();
        settle();
        QVERIFY(!m_service->isBackgroundRefreshRunning());
        QVERIFY(m_api->calls.isEmpty());
    }

    // Reset clears the groups, selection, members and throttle record, stops the background
    // refresh and fires changed exactly once.
    void reset()
    {
        fetchGroups();
        select(kNord);
        m_service->startBackgroundRefresh();
        m_frames.frame();
        settle();
        QSignalSpy changed(m_service.get(), &UserManagementService::changed);
        m_service->reset();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_service->hasGroups());
        QVERIFY(!m_service->selectedGroup());
        QVERIFY(m_service->members().isEmpty());
        QVERIFY(!m_service->lastThrottledFetch());
        QVERIFY(!m_service->isBackgroundRefreshRunning());
        // No throttle record: the next call fetches at once.
        m_api->calls.clear();
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(m_api->calls, QStringList { "groups" });
    }

    void reset_while_loading()
    {
        fetchGroups();
        // 50 ms latency keeps the members request in flight while reset runs.
        m_api->latency = std::chrono::milliseconds(50);
        auto task = m_service->setSelectedGroup(kNord);
        QVERIFY(m_service->isLoading());
        m_service->reset();
        // The interrupted task still ends without an error, and its late answer does not refill
        // what reset cleared.
        QVERIFY(!failureOf(std::move(task)));
        // What the reset cleared stays cleared; loading ends.
        QVERIFY(!m_service->isLoading());
        QVERIFY(m_service->members().isEmpty());
        QVERIFY(!m_service->hasGroups());

        // The same for a fetch under way.
        m_service->requestManageableGroupsThrottled();
        m_frames.frame();
        QVERIFY(m_service->isLoading());
        // The groups fetch is interrupted the same way; loading still ends and no groups are kept.
        m_service->reset();
        QTRY_VERIFY(!m_service->isLoading());
        QVERIFY(!m_service->hasGroups());
    }

    void overlapping_fetch_and_selection()
    {
        // Whichever completes last determines the members.
        fetchGroups();
        select(kNord);
        // 20 ms latency per call makes the groups refetch, its follow-up members request for Nord
        // and the selection of Süd overlap.
        m_api->latency = std::chrono::milliseconds(20);
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        m_frames.frame(); // fetch of the groups under way, members of Nord follow
        auto task = m_service->setSelectedGroup(kSued);
        QVERIFY(!failureOf(std::move(task)));
        QTRY_VERIFY(!m_service->isLoading());
        QCOMPARE(m_service->selectedGroup(), kSued);
        QCOMPARE(m_service->members(), QStringList { "max@vantra.test" });
    }
};

// Runs the tests with a QCoreApplication; the moc include is needed because a Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestUserManagement)
#include "tst_usermanagement.moc"
