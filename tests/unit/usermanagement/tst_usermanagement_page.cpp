/*
 * Drives UserManagementPageController against a UserManagementService that uses a scripted API, a
 * manual clock and manually stepped frames, and checks what the page shows and which calls it
 * sends. Each test gets a fresh service from init(). It opens the page through openPage(), which
 * can fetch groups first, then settles until no frame work or loading remains. It then acts
 * through the page's setters and tasks. Dialogs go to an installed UiPort that records them and
 * answers from a queue, so tests script Yes, No or dismissal, and can hold a dialog open while the
 * page closes. Snackbars are recorded as text, and a German translator can be installed to check
 * translated strings.
 */
#include "common/dialog.h"
#include "pages/user_management/user_management_page.h"
#include "request_test_support.h"
#include "usermanagement_test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Group names shared by the scripted members map and the expectations; the ü is written as an
// escape so the name equals the one the JSON groups body decodes to.
const QString kNord = QStringLiteral("Krisenstab Nord");
const QString kSued = QStringLiteral("Lagezentrum S\u00fcd");

// Records every dialog and answers it from a queue (none left: dismissed).
// While `hold` is set, the dialog stays open until the test answers it.
class AnsweringUiPort : public UiPort {
public:
    // Snapshot of one presented dialog, stored by value when it is shown so tests can compare it
    // after the request has been finished.
    struct Shown {
        DialogRequest::Kind kind;
        QString title;
        QString message;
        QStringList items;
    };
    // Every presented dialog in order; tests index it to check the question first and then any
    // failure list.
    QList<Shown> shown;
    // Queued answers, consumed front first, one per dialog: true confirms, false declines, an
    // invalid QVariant dismisses.
    QList<QVariant> answers;
    bool hold = false;
    // Last held request; as a QPointer it reads null if that request object is deleted, so tests
    // verify it before finishing it.
    QPointer<DialogRequest> open;

    void presentDialog(DialogRequest *request) override
    {
        shown << Shown { request->kind(), request->title(), request->message(), request->items() };
        if (hold) {
            open = request;
            return;
        }
        // An empty queue finishes with an invalid QVariant, the same result a test gets by
        // queueing QVariant() explicitly.
        request->finish(answers.isEmpty() ? QVariant() : answers.takeFirst());
    }
    // Snackbar texts in the order shown; presentSnackbar reports every one as presented.
    QStringList snackbars;
    bool presentSnackbar(const SnackbarSpec &spec, QObject *) override
    {
        snackbars << spec.text;
        return true;
    }
    bool hasRootMessenger() const override { return true; }
};

} // namespace

// Everything but the log capture and the installed UI port is rebuilt per test in init() and torn
// down in cleanup().
class TestUserManagementPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    AnsweringUiPort m_ui;
    // Shared with the service through its Dependencies, so tests can change groupsBody, members,
    // failing and latency after the service exists and can read the calls it made.
    std::shared_ptr<ScriptedApi> m_api;
    // Frames advance only when frame() is called, so page work deferred to a frame stays pending
    // until a test or settle() steps it.
    ManualFrames m_frames;
    // Time moves only when a test sets now; advancing it is how the throttled group refresh is let
    // through again.
    ManualClock m_clock;
    std::unique_ptr<UserManagementService> m_service;
    // Declared after m_service, so on destruction the page goes first while the service it resets
    // still exists.
    std::unique_ptr<UserManagementPageController> m_page;
    // Null while English is active; useGerman creates and installs it on demand.
    std::unique_ptr<QTranslator> m_german;

    // Waits until the service is idle and a stepped frame returns zero, because a frame can start
    // a load and a load can schedule another frame; twenty rounds without that count as never
    // settling.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            // QTRY_VERIFY polls while processing events; on timeout it records the failure and
            // returns from settle().
            QTRY_VERIFY(!m_service->isLoading());
            // Lets queued events and short scripted latencies run before the frame is stepped.
            QTest::qWait(5);
            if (m_frames.frame() == 0 && !m_service->isLoading())
                return;
        }
        QFAIL("work keeps coming");
    }

    // The drawer has fetched the groups; then the page opens on the first one.
    void openPage(bool fetchFirst = true)
    {
        // A page still open would reset the service when it goes.
        m_page.reset();
        // With fetchFirst false the page opens on a service that has no groups yet, as
        // opened_before_groups_known needs.
        if (fetchFirst) {
            m_service->requestManageableGroupsThrottled();
            settle();
        }
        m_page = std::make_unique<UserManagementPageController>();
        // Service and scheduler are set before open(), so opening sees any fetched groups and
        // defers its selection to a frame.
        m_page->setService(m_service.get());
        m_page->setFrameScheduler(m_frames.scheduler());
        m_page->open();
        settle();
    }

    // Runs an action of the page to its end.
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    // Idempotent: a call with the state already in place does nothing, so cleanup() can always
    // call useGerman(false).
    void useGerman(bool german)
    {
        if (german && !m_german) {
            m_german = std::make_unique<QTranslator>();
            // Loads from the Qt resource system; a failed load ends the test through QVERIFY
            // before anything is installed.
            QVERIFY(m_german->load(QStringLiteral(":/i18n/vantra_de.qm")));
            QCoreApplication::installTranslator(m_german.get());
        } else if (!german && m_german) {
            // Removed from the application before the translator object is destroyed.
            QCoreApplication::removeTranslator(m_german.get());
            m_german.reset();
        }
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        UiPort::install(&m_ui);
    }

    void init()
    {
        // Assigns into the same object whose address was installed in initTestCase, so the
        // installed pointer stays valid while recorded dialogs, answers and the hold flag are
        // cleared.
        m_ui = AnsweringUiPort();
        m_api = std::make_shared<ScriptedApi>();
        m_api->groupsBody = QStringLiteral(
            R"([{"canonicalName": "Lagezentrum S\u00fcd"}, {"canonicalName": "Krisenstab Nord"}])");
        // Member lists are unsorted on purpose; 'Leer' has no members and is not in the groups
        // body, so tests needing an empty group replace the body.
        m_api->members = { { kNord, { "lea@vantra.test", "demo@vantra.test", "anna@vantra.test" } },
            { kSued, { "max@vantra.test" } }, { QStringLiteral("Leer"), {} } };
        m_frames = ManualFrames();
        // The service gets the scripted API, the manual clock and the manual scheduler, so loading
        // depends only on what the tests script.
        m_service = std::make_unique<UserManagementService>(
            UserManagementService::Dependencies { m_api, m_clock.clock(), m_frames.scheduler() });
    }

    // Order matters: the translator goes first, then the page is reset and its remaining work
    // settled while the service exists, and only then is the service dropped.
    void cleanup()
    {
        useGerman(false);
        m_page.reset();
        settle();
        m_service.reset();
    }

    void opening()
    {
        openPage();
        // The first group in code-unit order, selected after the next frame.
        QCOMPARE(m_page->groupText(), kNord);
        // Sorted by code unit, 'K' (0x4B) before 'L' (0x4C), so Nord leads although the API listed
        // Süd first.
        QCOMPARE(m_page->groupNames(), (QStringList { kNord, kSued }));
        QCOMPARE(m_service->selectedGroup(), kNord);
        // Opening starts the background refresh; closing_resets_service shows it stops again.
        QVERIFY(m_service->isBackgroundRefreshRunning());
        QVERIFY(m_page->groupError().isEmpty());
        // Sorted code unit by code unit.
        QCOMPARE(m_page->visibleUsers(),
            (QStringList { "anna@vantra.test", "demo@vantra.test", "lea@vantra.test" }));
        QVERIFY(m_page->listShown());
        QCOMPARE(m_page->listMessage(), QString());
        QCOMPARE(m_page->users()->rowCount(), 3);
        // Row 0 of the model holds the first address of the sorted list.
        QCOMPARE(m_page->users()->data(m_page->users()->index(0, 0), UserListModel::EmailRole).toString(),
            QStringLiteral("anna@vantra.test"));
    }

    void typing_selects_after_frame()
    {
        openPage();
        m_api->calls.clear();
        m_page->setGroupText(QStringLiteral("Lagezentrum"));
        // Nothing until the frame is drawn.
        QCOMPARE(m_service->selectedGroup(), kNord);
        m_frames.frame();
        // Any typed text becomes the selection, even one naming no listed group; such a group is
        // not manageable and triggers no member request.
        QCOMPARE(m_service->selectedGroup(), QStringLiteral("Lagezentrum"));
        QVERIFY(!m_page->groupManageable());
        QCOMPARE(m_page->groupError(), QStringLiteral("You are missing the privilege to manage this group."));
        QCOMPARE(m_page->listMessage(), QString());
        QVERIFY(!m_page->listShown());
        QVERIFY(m_api->calls.isEmpty());

        // A listed group loads its members, so settle() is needed rather than a single frame.
        m_page->setGroupText(kSued);
        settle();
        QCOMPARE(m_service->selectedGroup(), kSued);
        QVERIFY(m_page->groupManageable());
        QCOMPARE(m_page->visibleUsers(), QStringList { "max@vantra.test" });

        // chooseGroup sets the field and the selection together.
        m_page->chooseGroup(kNord);
        settle();
        QCOMPARE(m_page->groupText(), kNord);
        QCOMPARE(m_service->selectedGroup(), kNord);
        QCOMPARE(m_page->visibleUsers().size(), 3);
    }

    void code_unit_order()
    {
        m_api->members[kNord] = { "b@x.de", "\u00e4@x.de", "B@x.de", "a@x.de", "_@x.de", "Z@x.de" };
        openPage();
        // UTF-16 code units, not locale: 'B' 0x42 < 'Z' 0x5A < '_' 0x5F < 'a' 0x61 < 'b' 0x62 <
        // 'ä' 0xE4, so capitals precede small letters and the umlaut comes last.
        QCOMPARE(m_page->visibleUsers(),
            (QStringList { "B@x.de", "Z@x.de", "_@x.de", "a@x.de", "b@x.de", "\u00e4@x.de" }));
        m_api->groupsBody = QStringLiteral(
            R"([{"canonicalName": "beta"}, {"canonicalName": "Gamma"}, {"canonicalName": "alpha"}])");
        m_service->reset();
        openPage();
        // 'G' 0x47 sorts before 'a' 0x61, so the capitalised Gamma leads and becomes the opened
        // group.
        QCOMPARE(m_page->groupNames(), (QStringList { "Gamma", "alpha", "beta" }));
        QCOMPARE(m_page->groupText(), QStringLiteral("Gamma"));
    }

    void no_groups()
    {
        m_api->groupsBody = QStringLiteral("[]");
        openPage();
        QCOMPARE(m_page->groupText(), QString());
        // An empty groups list yields the no-groups message rather than the missing-privilege one.
        QCOMPARE(m_page->groupError(), QStringLiteral("You may not manage groups."));
        QVERIFY(!m_page->groupManageable());
        m_page->setAddText(QStringLiteral("a@example.org"));
        // Add stays disabled even with valid-looking text, since no manageable group is selected.
        QVERIFY(!m_page->addEnabled());
        QCOMPARE(m_page->listMessage(), QString());
        QVERIFY(!m_page->menuEnabled());
    }

    void failed_groups_request()
    {
        openPage();
        QCOMPARE(m_page->groupText(), kNord);
        m_ui.snackbars.clear();
        // The background refresh fails: the page keeps its group and can still change members.
        m_api->groupsFail = true;
        // Advancing the clock 301 seconds is what lets the throttled request go out again in this
        // test.
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        // The failure is reported once as a generic snackbar while the page is open.
        QCOMPARE(m_ui.snackbars, QStringList { "An error occurred" });
        QCOMPARE(m_page->groupNames(), (QStringList { kNord, kSued }));
        QVERIFY(m_page->groupError().isEmpty());
        QVERIFY(m_page->groupManageable());
        m_page->setAddText(QStringLiteral("a@example.org"));
        QVERIFY(m_page->addEnabled());
        QCOMPARE(m_page->visibleUsers(),
            (QStringList { "anna@vantra.test", "demo@vantra.test", "lea@vantra.test" }));
        // Closed: no message for a page that is gone.
        m_page->dispose();
        // A further failing refresh after dispose() adds no snackbar, so the count stays at one.
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(m_ui.snackbars.size(), 1);
    }

    void opened_before_groups_known()
    {
        openPage(false);
        QCOMPARE(m_page->groupText(), QString());
        // The background refresh brings the groups; the user picks one.
        QCOMPARE(m_page->groupNames(), (QStringList { kNord, kSued }));
        // With groups known but none selected, the page shows the missing-privilege text, not the
        // no-groups text.
        QCOMPARE(m_page->groupError(), QStringLiteral("You are missing the privilege to manage this group."));
        m_page->chooseGroup(kSued);
        settle();
        QCOMPARE(m_page->visibleUsers(), QStringList { "max@vantra.test" });
        QVERIFY(m_page->groupError().isEmpty());
    }

    void list_messages()
    {
        openPage();
        // A filter matching nothing hides the list and shows the filter message.
        m_page->setFilterText(QStringLiteral("nobody"));
        QCOMPARE(m_page->listMessage(), QStringLiteral("No users match the current filter."));
        QVERIFY(!m_page->listShown());
        // Case-sensitive substring.
        m_page->setFilterText(QStringLiteral("LEA"));
        QCOMPARE(m_page->listMessage(), QStringLiteral("No users match the current filter."));
        m_page->setFilterText(QStringLiteral("ea@"));
        QCOMPARE(m_page->visibleUsers(), QStringList { "lea@vantra.test" });
        m_page->setFilterText(QString());

        m_service->reset();
        // A single empty group: opening selects 'Leer', whose scripted member list is empty.
        m_api->groupsBody = QStringLiteral(R"([{"canonicalName": "Leer"}])");
        openPage();
        QCOMPARE(m_page->listMessage(), QStringLiteral("The group does not contain users."));
        // Nothing while loading.
        m_api->latency = std::chrono::milliseconds(30);
        // Started but not awaited; until run() drives it, the page reports loading and no list
        // message.
        auto task = m_service->setSelectedGroup(QStringLiteral("Leer"));
        QVERIFY(m_page->loading());
        QCOMPARE(m_page->listMessage(), QString());
        run(std::move(task));
        QCOMPARE(m_page->listMessage(), QStringLiteral("The group does not contain users."));
    }

    void filter_unticks_hidden()
    {
        openPage();
        // toggleUser and setUserSelected both tick; selectedUsers comes back in sorted order, not
        // click order.
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        m_page->setUserSelected(QStringLiteral("demo@vantra.test"), true);
        QCOMPARE(m_page->selectedUsers(), (QStringList { "demo@vantra.test", "lea@vantra.test" }));
        QCOMPARE(m_page->selectedCount(), 2);
        QVERIFY(m_page->menuEnabled());
        // Row 1 is the middle sorted address, the one ticked through setUserSelected.
        const QModelIndex demo = m_page->users()->index(1, 0);
        QCOMPARE(m_page->users()->data(demo, UserListModel::SelectedRole).toBool(), true);

        // Narrowing the filter unticks every hidden member, which is why one selection remains.
        m_page->setFilterText(QStringLiteral("lea"));
        QCOMPARE(m_page->visibleUsers(), QStringList { "lea@vantra.test" });
        QCOMPARE(m_page->selectedUsers(), QStringList { "lea@vantra.test" });
        // Clearing the filter does not tick them again.
        m_page->setFilterText(QString());
        QCOMPARE(m_page->visibleUsers().size(), 3);
        QCOMPARE(m_page->selectedUsers(), QStringList { "lea@vantra.test" });
        // Toggling a ticked member unticks it, leaving none, so the menu is disabled.
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        QCOMPARE(m_page->selectedCount(), 0);
        QVERIFY(!m_page->menuEnabled());
        // Members that are not listed cannot be ticked.
        m_page->setUserSelected(QStringLiteral("stranger@vantra.test"), true);
        QCOMPARE(m_page->selectedCount(), 0);
    }

    void add_text_rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: all parts valid
        // Expected confirmation text; empty means no dialog may be shown.
        QTest::addColumn<QString>("question");
        // '; ' gives three parts, not five, so a run of separators splits only once.
        QTest::newRow("semicolon and space") << "a@example.org; b@example.org; c@example.org"
                                             << ""
                                             << "Do you want to add 3 users to group Krisenstab Nord?";
        QTest::newRow("comma alone") << "a@example.org,b@example.org,c@example.org"
                                     << ""
                                     << "Do you want to add 3 users to group Krisenstab Nord?";
        // Blanks around the whole text leave no empty part, unlike the trailing semicolon row
        // below.
        QTest::newRow("tab, line breaks, surrounding blanks")
            << "  a@example.org\tb@example.org\r\nc@example.org\n "
            << ""
            << "Do you want to add 3 users to group Krisenstab Nord?";
        // A single address is named in the question; more than one is counted.
        QTest::newRow("one address")
            << "a.b-c+d%e_f@mail.example.org"
            << ""
            << "Do you want to add user a.b-c+d%e_f@mail.example.org to group Krisenstab Nord?";
        // Every part is checked before asking; one bad part stops the add with no dialog.
        QTest::newRow("trailing single letter") << "a@example.org b"
                                                << "'b' is not a valid e-mail address."
                                                << "";
        // Text of blanks only leaves one empty part, reported as ''.
        QTest::newRow("only spaces") << "   "
                                     << "'' is not a valid e-mail address."
                                     << "";
        // The separator at the end leaves an empty last part, which fails.
        QTest::newRow("trailing separator") << "a@example.org;"
                                            << "'' is not a valid e-mail address."
                                            << "";
        QTest::newRow("one-letter top-level domain") << "a@example.c"
                                                     << "'a@example.c' is not a valid e-mail address."
                                                     << "";
        QTest::newRow("umlaut") << "j\u00fcrgen@example.org"
                                << "'j\u00fcrgen@example.org' is not a valid e-mail address."
                                << "";
        // Parts are checked in order and only the first failure is reported, although '@c.de' and
        // 'd' are invalid too.
        QTest::newRow("first invalid part is named") << "x@y, a@b.de, @c.de, d"
                                                     << "'x@y' is not a valid e-mail address."
                                                     << "";
        QTest::newRow("two at signs") << "a@b@example.org"
                                      << "'a@b@example.org' is not a valid e-mail address."
                                      << "";
    }
    void add_text_rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, question);
        openPage();
        m_api->calls.clear();
        m_page->setAddText(text);
        // Add is enabled by non-empty text in a manageable group; validity is checked only when
        // adding.
        QVERIFY(m_page->addEnabled());
        // A queued No ends the valid rows at the question, so in no row is an API call made.
        m_ui.answers = { false };
        run(m_page->addMembersTask());
        QCOMPARE(m_page->addError(), error);
        QCOMPARE(m_page->hasAddError(), !error.isEmpty());
        if (question.isEmpty()) {
            QVERIFY(m_ui.shown.isEmpty());
        } else {
            QCOMPARE(m_ui.shown.size(), 1);
            QCOMPARE(m_ui.shown.first().kind, DialogRequest::Kind::Question);
            QCOMPARE(m_ui.shown.first().title, QStringLiteral("Add User"));
            QCOMPARE(m_ui.shown.first().message, question);
        }
        // Nothing was added: the answer was No, or a part was not valid.
        QVERIFY(m_api->calls.isEmpty());
        // The field keeps its text after an error or a declined question.
        QCOMPARE(m_page->addText(), text);
    }

    void email_pattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "anna@example.org" << true;
        QTest::newRow("two-letter domain") << "a@b.de" << true;
        QTest::newRow("one-letter domain") << "a@b.d" << false;
        QTest::newRow("no local part") << "@b.de" << false;
        QTest::newRow("no dot in domain") << "a@localhost" << false;
        QTest::newRow("digits in top-level domain") << "a@b.d3" << false;
        QTest::newRow("line break at the end") << "a@b.de\n" << false;
        QTest::newRow("blank inside") << "a b@c.de" << false;
        QTest::newRow("umlaut in domain") << "a@m\u00fcller.de" << false;
    }
    void email_pattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The whole text must match: a top-level domain of two or more ASCII letters, no blanks
        // and no non-ASCII letters anywhere.
        QCOMPARE(UserManagementPageController::isValidEmail(text), valid);
        QCOMPARE(UserManagementPageController::emailPattern(),
            QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
        QCOMPARE(UserManagementPageController::splitMemberPattern(), QStringLiteral("[,\\s\\t;\\r\\n]+"));
    }

    void add_members_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        // Each address gets its own add call in typed order, followed by a single members reload
        // of the group.
        QTest::newRow("two") << "new1@vantra.test; new2@vantra.test"
                             << QStringList { "add " + kNord + " new1@vantra.test",
                                    "add " + kNord + " new2@vantra.test", "members " + kNord }
                             << "2 members added.";
        QTest::newRow("one") << "new2@vantra.test"
                             << QStringList { "add " + kNord + " new2@vantra.test", "members " + kNord }
                             << "Member added.";
    }
    void add_members()
    {
        QFETCH(QString, text);
        QFETCH(QString, snackbar);
        openPage();
        m_api->calls.clear();
        m_page->setAddText(text);
        // Attached after setAddText, so the spy counts only the clearing that follows a successful
        // add.
        QSignalSpy addText(m_page.get(), &UserManagementPageController::addTextChanged);
        m_ui.answers = { true };
        run(m_page->addMembersTask());
        QCOMPARE(m_ui.shown.size(), 1);
        // QTEST compares against the 'calls' column of the current data row.
        QTEST(m_api->calls, "calls");
        QVERIFY(m_page->visibleUsers().contains(QStringLiteral("new2@vantra.test")));
        // The field is emptied for the next addresses and the user told that it worked.
        QCOMPARE(m_page->addText(), QString());
        QCOMPARE(addText.size(), 1);
        // The emptied field disables Add again until new text is typed.
        QVERIFY(!m_page->addEnabled());
        QCOMPARE(m_ui.snackbars, QStringList { snackbar });
    }

    void switching_group_drops_add_error()
    {
        openPage();
        m_page->setAddText(QStringLiteral("not an address"));
        // No answers are needed: the invalid text fails before any question.
        run(m_page->addMembersTask());
        QVERIFY(m_page->hasAddError());
        QSignalSpy changed(m_page.get(), &UserManagementPageController::changed);
        // The add error is cleared at once, before any settle.
        m_page->chooseGroup(kSued);
        QVERIFY(!m_page->hasAddError());
        QCOMPARE(m_page->addError(), QString());
        QVERIFY(changed.size() >= 1);
        // The typed text stays; it is checked again when the user adds to the new group.
        QCOMPARE(m_page->addText(), QStringLiteral("not an address"));
        // Lets the group switch finish its member load before cleanup.
        settle();
    }

    void list_follows_members()
    {
        openPage();
        QAbstractItemModel *model = m_page->users();
        // The spies tell row-level updates apart from full model resets.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy ticked(model, &QAbstractItemModel::dataChanged);
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        QCOMPARE(ticked.size(), 1);
        // Only the ticked row changes; the third sorted address sits at row 2.
        QCOMPARE(ticked.first().at(0).toModelIndex().row(), 2);

        // Rows come and go one by one, in their sorted places; the rest stay.
        m_api->members[kNord]
            = { "lea@vantra.test", "bert@vantra.test", "zoe@vantra.test", "demo@vantra.test" };
        m_clock.now = m_clock.now.addSecs(301);
        m_service->requestManageableGroupsThrottled();
        settle();
        QCOMPARE(m_page->visibleUsers(),
            (QStringList { "bert@vantra.test", "demo@vantra.test", "lea@vantra.test", "zoe@vantra.test" }));
        // Removing the old first row at 0, then inserting at 0 and at 3, turns three rows into the
        // four sorted ones without a reset.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1); // anna
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(inserted.size(), 2); // bert at 0, zoe at 3
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(1).at(1).toInt(), 3);
        QCOMPARE(model->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            const QModelIndex index = model->index(row, 0);
            QCOMPARE(model->data(index, UserListModel::EmailRole).toString(), m_page->visibleUsers().at(row));
            // The ticked member keeps its tick across the refresh and still sits at row 2.
            QCOMPARE(model->data(index, UserListModel::SelectedRole).toBool(), row == 2);
        }
    }

    void add_partly_failed()
    {
        openPage();
        // Only this address is scripted to fail.
        m_api->failing.insert(QStringLiteral("b@example.org"));
        m_page->setAddText(QStringLiteral("a@example.org b@example.org c@example.org"));
        // One answer confirms the question, the other closes the failure list.
        m_ui.answers = { true, true };
        run(m_page->addMembersTask());
        QCOMPARE(m_ui.shown.size(), 2);
        const auto &list = m_ui.shown.at(1);
        QCOMPARE(list.kind, DialogRequest::Kind::List);
        QCOMPARE(list.title, QStringLiteral("Add User"));
        QCOMPARE(list.message, QStringLiteral("Failed to add the following users:"));
        // Only the failed address is listed; the others were added, as the check on the third
        // shows.
        QCOMPARE(list.items, QStringList { "b@example.org" });
        QVERIFY(m_page->visibleUsers().contains(QStringLiteral("c@example.org")));
        // After a partial failure the field keeps the whole text and no success snackbar appears.
        QCOMPARE(m_page->addText(), QStringLiteral("a@example.org b@example.org c@example.org"));
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void add_not_confirmed_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("No") << QVariant(false);
        // An invalid QVariant is how AnsweringUiPort reports a dismissal, the same as an empty
        // answer queue.
        QTest::newRow("dismissed") << QVariant();
    }
    void add_not_confirmed()
    {
        QFETCH(QVariant, answer);
        openPage();
        m_api->calls.clear();
        m_page->setAddText(QStringLiteral("a@example.org"));
        m_ui.answers = { answer };
        run(m_page->addMembersTask());
        QCOMPARE(m_ui.shown.size(), 1);
        // Neither a No nor a dismissal sends an add.
        QVERIFY(m_api->calls.isEmpty());
    }

    void closed_while_asking()
    {
        openPage();
        m_api->calls.clear();
        m_page->setAddText(QStringLiteral("a@example.org"));
        // Holding keeps the question open so the page can be closed while the task waits on it.
        m_ui.hold = true;
        auto task = m_page->addMembersTask();
        QVERIFY(m_ui.open);
        m_page->dispose();
        // The late Yes arrives after dispose(); the task must end without calling the API.
        m_ui.open->finish(true);
        run(std::move(task));
        QVERIFY(m_api->calls.isEmpty());

        // Also when the page object is gone meanwhile.
        m_ui.hold = false;
        openPage();
        m_api->calls.clear();
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        m_ui.hold = true;
        auto removal = m_page->removeMembersTask();
        QVERIFY(m_ui.open);
        // This time the page object itself is destroyed before the answer arrives.
        m_page.reset();
        m_ui.open->finish(true);
        run(std::move(removal));
        QVERIFY(m_api->calls.isEmpty());
    }

    void remove_members()
    {
        openPage();
        m_api->calls.clear();
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        m_ui.answers = { false };
        run(m_page->removeMembersTask());
        QCOMPARE(m_ui.shown.last().title, QStringLiteral("Remove User"));
        QCOMPARE(m_ui.shown.last().message,
            QStringLiteral("Do you want to remove user lea@vantra.test from group Krisenstab Nord?"));
        QVERIFY(m_api->calls.isEmpty());

        // With two ticked, the question counts users instead of naming one.
        m_page->toggleUser(QStringLiteral("anna@vantra.test"));
        QCOMPARE(m_page->selectedCount(), 2);
        m_ui.answers = { true };
        run(m_page->removeMembersTask());
        QCOMPARE(m_ui.shown.last().message,
            QStringLiteral("Do you want to remove 2 users from group Krisenstab Nord?"));
        // Removal calls follow sorted order, then a single members reload.
        QCOMPARE(m_api->calls,
            (QStringList { "remove " + kNord + " anna@vantra.test", "remove " + kNord + " lea@vantra.test",
                "members " + kNord }));
        // Removed members leave the list and the selection.
        QCOMPARE(m_page->visibleUsers(), QStringList { "demo@vantra.test" });
        QCOMPARE(m_page->selectedCount(), 0);
        QVERIFY(!m_page->menuEnabled());
    }

    void remove_failed()
    {
        openPage();
        m_api->failing.insert(QStringLiteral("demo@vantra.test"));
        m_page->toggleUser(QStringLiteral("demo@vantra.test"));
        m_page->toggleUser(QStringLiteral("anna@vantra.test"));
        // The first answer confirms the removal; the second closes the failure list.
        m_ui.answers = { true, false };
        run(m_page->removeMembersTask());
        QCOMPARE(m_ui.shown.size(), 2);
        QCOMPARE(m_ui.shown.at(1).kind, DialogRequest::Kind::List);
        QCOMPARE(m_ui.shown.at(1).title, QStringLiteral("Remove User"));
        QCOMPARE(m_ui.shown.at(1).message, QStringLiteral("Failed to remove the following users:"));
        QCOMPARE(m_ui.shown.at(1).items, QStringList { "demo@vantra.test" });
        // The one still a member stays ticked.
        QCOMPARE(m_page->selectedUsers(), QStringList { "demo@vantra.test" });
    }

    void add_needs_manageable_group()
    {
        openPage();
        m_page->setAddText(QStringLiteral("a@example.org"));
        QVERIFY(m_page->addEnabled());
        // A group absent from the list, once selected on the frame, disables Add.
        m_page->setGroupText(QStringLiteral("Fremde Gruppe"));
        m_frames.frame();
        QVERIFY(!m_page->groupManageable());
        QVERIFY(!m_page->addEnabled());
        m_api->calls.clear();
        // Running the task anyway exercises the manageable check on the task path itself.
        run(m_page->addMembersTask());
        // Checked, but nothing asked or sent.
        QVERIFY(!m_page->hasAddError());
        QVERIFY(m_ui.shown.isEmpty());
        QVERIFY(m_api->calls.isEmpty());
    }

    void enter_in_add_field()
    {
        openPage();
        m_page->setAddText(QString());
        // Enter on an empty field shows no dialog.
        m_page->submitAddField();
        QVERIFY(m_ui.shown.isEmpty());
        m_page->setAddText(QStringLiteral("x"));
        // No answers queued; the invalid text never reaches a question.
        m_ui.answers = {};
        m_page->submitAddField();
        // submitAddField starts the add without waiting for it, so the error is polled for.
        QTRY_COMPARE(m_page->addError(), QStringLiteral("'x' is not a valid e-mail address."));
    }

    void closing_resets_service()
    {
        openPage();
        QVERIFY(m_service->hasGroups());
        // dispose() resets the service: groups, selection and background refresh are cleared.
        m_page->dispose();
        QVERIFY(!m_service->hasGroups());
        QVERIFY(!m_service->selectedGroup());
        QVERIFY(!m_service->isBackgroundRefreshRunning());
        // A page destroyed without dispose() resets too.
        openPage();
        QVERIFY(m_service->hasGroups());
        m_page.reset();
        QVERIFY(!m_service->hasGroups());
    }

    void help_text()
    {
        openPage();
        // Compared verbatim, including the CRLF line breaks between sentences.
        QCOMPARE(m_page->addHelpText(),
            QStringLiteral(
                "You may add multiple users at once separating their e-mail adress with space, comma, "
                "tab, linebreak or semicolon.\r\nIf a user does not have a Vantra account yet a "
                "registration invitation will be sent to the e-mail address.\r\nInvitations are valid "
                "for 180 days."));
    }

    void german_texts()
    {
        openPage();
        // Attached before switching, so the language change must reach the page as a changed
        // signal.
        QSignalSpy changed(m_page.get(), &UserManagementPageController::changed);
        useGerman(true);
        // The page hears of the new language.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(m_page->addHelpText(),
            QStringLiteral(
                "Sie k\u00f6nnen mehrere Benutzer gleichzeitig hinzuf\u00fcgen, indem Sie die "
                "E\u2011Mail-Adressen mit Leerzeichen, Komma, Tab, Zeilenumbruch oder Semikolon trennen.\r\n"
                "Wenn ein Benutzer noch kein Vantra-Konto hat, wird eine Registrierungseinladung "
                "versendet.\r\nEinladungen sind 180 Tage g\u00fcltig."));
        m_page->setFilterText(QStringLiteral("nobody"));
        QCOMPARE(m_page->listMessage(), QStringLiteral("Keine Benutzer entsprechen dem aktuellen Filter."));
        m_page->setFilterText(QString());

        m_page->setAddText(QStringLiteral("a@example.org b"));
        run(m_page->addMembersTask());
        QCOMPARE(m_page->addError(), QStringLiteral("'b' ist keine g\u00fcltige E\u2011Mail-Adresse."));

        // A new address and an existing member both fail, so each add below and the first removal
        // end in a failure list.
        m_api->failing = { QStringLiteral("a@example.org"), QStringLiteral("lea@vantra.test") };
        m_page->setAddText(QStringLiteral("a@example.org"));
        // Six Yes answers cover three question and failure-list pairs; the seventh dialog gets the
        // later No.
        m_ui.answers = { true, true, true, true, true, true };
        run(m_page->addMembersTask());
        m_page->setAddText(QStringLiteral("a@example.org,b@example.org"));
        run(m_page->addMembersTask());
        // Removing the failing member reports it and leaves it ticked.
        m_page->toggleUser(QStringLiteral("lea@vantra.test"));
        run(m_page->removeMembersTask());
        // lea is still a member and stays ticked.
        m_page->toggleUser(QStringLiteral("demo@vantra.test"));
        // Two ticked gives the counted removal question, declined so nothing is sent.
        QCOMPARE(m_page->selectedCount(), 2);
        m_ui.answers = { false };
        run(m_page->removeMembersTask());

        QStringList seen;
        for (const auto &dialog : m_ui.shown)
            seen << dialog.title + QStringLiteral(" | ") + dialog.message;
        // Singular and counted questions and both failure-list titles, in the order the dialogs
        // appeared.
        QCOMPARE(seen,
            (QStringList {
                "Benutzer hinzuf\u00fcgen | M\u00f6chten Sie Benutzer a@example.org der Gruppe Krisenstab "
                "Nord "
                "hinzuf\u00fcgen?",
                "Benutzer hinzuf\u00fcgen | Das Hinzuf\u00fcgen folgender Benutzer ist fehlgeschlagen:",
                "Benutzer hinzuf\u00fcgen | M\u00f6chten Sie 2 Benutzer der Gruppe Krisenstab Nord "
                "hinzuf\u00fcgen?",
                "Benutzer hinzuf\u00fcgen | Das Hinzuf\u00fcgen folgender Benutzer ist fehlgeschlagen:",
                "Benutzer entfernen | M\u00f6chten Sie Benutzer lea@vantra.test aus der Gruppe Krisenstab "
                "Nord "
                "entfernen?",
                "Benutzer entfernen | Das Entfernen folgender Benutzer ist fehlgeschlagen:",
                "Benutzer entfernen | M\u00f6chten Sie 2 Benutzer aus der Gruppe Krisenstab Nord entfernen?",
            }));

        // With nothing failing, one address and then two give the singular and plural snackbars;
        // the earlier adds all had failures and showed none.
        m_api->failing.clear();
        m_ui.answers = { true, true };
        m_page->setAddText(QStringLiteral("c@example.org"));
        run(m_page->addMembersTask());
        m_page->setAddText(QStringLiteral("d@example.org e@example.org"));
        run(m_page->addMembersTask());
        QCOMPARE(
            m_ui.snackbars, (QStringList { "Mitglied hinzugef\u00fcgt.", "2 Mitglieder hinzugef\u00fcgt." }));

        m_page->setGroupText(QStringLiteral("Fremde Gruppe"));
        m_frames.frame();
        QCOMPARE(
            m_page->groupError(), QStringLiteral("Ihnen fehlt die Berechtigung diese Gruppe zu verwalten."));
        // Resetting the service while the page is open switches the error to the no-groups text.
        m_service->reset();
        QCOMPARE(m_page->groupError(), QStringLiteral("Sie d\u00fcrfen keine Gruppen verwalten."));
    }

    void german_empty_group()
    {
        m_api->groupsBody = QStringLiteral(R"([{"canonicalName": "Leer"}])");
        openPage();
        // The language switches after the page opened, so the empty-group message must follow it.
        useGerman(true);
        QCOMPARE(m_page->listMessage(), QStringLiteral("Die Gruppe enth\u00e4lt keine Benutzer."));
    }
};

// Runs the tests under QCoreApplication without a GUI; the moc include below is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestUserManagementPage)
#include "tst_usermanagement_page.moc"
