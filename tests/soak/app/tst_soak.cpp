// The fault soak: the whole program, signed in offscreen against the dev stack with its clocks running
// fast, while a seeded driver injects faults through the admin endpoint on every path the program uses
// (service API, identity pool, geocoder), lets refresh tokens expire or revokes them, and acts as the
// user: signs in again after a lost session and moves through the views with the calls their pages make
// (area choice, card taps, breadcrumbs, up button, signal table paging). Throughout, what the user looks
// at must stay: the areas shown never drop to empty while the dev stack has them, and the factor path
// is never lost to a fault (only a factor that is gone may end it; the dev stack's factors stay). Then the
// faults stop and the checks run: an outage shows the connection-lost indicator and recovery takes it away
// within one refresh cycle, the situation shown equals the dev stack's, memory has not grown by 10 %
// since the warm-up, and a revoked session ends on the login page with the session-expired message.
//
//   VANTRA_SOAK_SECONDS  length of the fault phase (default 120)
//   VANTRA_SOAK_SEED     seed of the driver's choices (default: from the time); timing still varies
//   VANTRA_SOAK_SPEED    speed of the program's and the dev stack's clocks (default 20: one refresh
//                        cycle of 60 s every 3 s)
//
// Lines starting with "soak:" carry the figures (scripts/soak prints them).

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "fast_clocks.h"
#include "main.h"
#include "memory_secure_store.h"
#include "pages/dashboard/dashboard_controller.h"
#include "pages/situation/signal_presentation.h"
#include "pages/situation/situation_view_controller.h"
#include "quick_items.h"
#include "src/authentication/session_clock.h"
#include "src/requests/simple_requests.h"
#include "src/situation/factor_signal_data_parser.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_models.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <qcoro/qcorotimer.h>
#include <random>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VANTRA_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTRA_SOAK_ASAN 1
#endif
#endif

using namespace vantra;
using namespace vantra::testing;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("demo@vantra.test");
const QString kSessionExpired
    = QStringLiteral("Your session has expired or could not be restored. Please log in again.");
// Identity tokens short-lived enough that the program renews them every half minute, under faults too.
constexpr int kTokenLifetimeSeconds = 130;
constexpr int kRenewalMarginSeconds = 100;

#if defined(VANTRA_SOAK_ASAN)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

void say(const QString &line)
{
    std::printf("soak: %s\n", qPrintable(line));
    std::fflush(stdout);
}

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("-");
}

QString numberText(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 10) : QStringLiteral("null");
}

// What the program shows of a record; local state (favourites, outlines, ages) left out.
QString describe(const SituationData &data)
{
    const SituationFields &f = data.fields();
    return QStringList { data.canonicalName(), f.displayName, QString::number(f.threshold.yellow),
        QString::number(f.threshold.red), numberText(f.statusValue), numberText(f.statusLastValue),
        timeText(f.evaluationTimestamp), f.statusInfo.value_or(QStringLiteral("-")),
        timeText(f.statusLastColorChangeTimestamp), f.statusLastColor.value_or(QStringLiteral("-")),
        timeText(f.statusLastValueChangeTimestamp) }
        .join(QLatin1Char('|'));
}

QString describeArea(const Area &area)
{
    return describe(area) + QLatin1Char('|') + area.searchName() + QLatin1Char('|')
        + area.factor().value_or(QStringLiteral("-")) + QLatin1Char('|') + (area.isHome() ? "home" : "-")
        + QLatin1Char('|') + area.neighbors().join(QLatin1Char(',')) + QLatin1Char('|')
        + area.children().join(QLatin1Char(',')) + (area.isPlaceholder() ? "|placeholder" : "");
}

QStringList describeTree(const QList<Factor *> &factors, const QString &indent = {})
{
    QStringList lines;
    for (const Factor *factor : factors) {
        lines << indent + describe(*factor) + QLatin1Char('|') + FactorClasses::name(factor->factorClass());
        lines << describeTree(factor->factors(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Fault kinds as the admin endpoint takes them.
struct FaultKind {
    const char *name;
    QJsonObject rule;
};

struct FaultTarget {
    const char *path;
    bool prefix;
};

// Every path the program uses: the service API as a whole and by call, the identity pool, the geocoder.
const FaultTarget kTargets[] = {
    { "/clientv1", true },
    { "/clientv1/areas", false },
    { "/clientv1/factors/", true },
    { "/clientv1/users/", true },
    { "/clientv1/groups", true },
    { "/clientv1/info", false },
    { "/idp/", true },
    { "/idp/", true }, // twice: the pool is one path but carries every sign-in and renewal
    { "/search.php", false },
};

} // namespace

// Drives faults and the user on the event loop while the test case waits for its phases.
class SoakDriver : public QObject {
    Q_OBJECT
public:
    SoakDriver(DevstackFixture &devstack, QQuickView &view, quint64 seed)
        : m_devstack(devstack)
        , m_view(view)
        , m_random(seed)
    {
        connect(&m_faultTimer, &QTimer::timeout, this, &SoakDriver::faultTick);
        m_faultTimer.setSingleShot(true);
        connect(&m_userTimer, &QTimer::timeout, this, &SoakDriver::userTick);
        m_userTimer.setInterval(200);
        m_clock.start();
    }

    // What the run counted.
    std::map<QString, int> faultsByKind;
    int expiries = 0;
    int revocations = 0;
    int sessionEnds = 0;
    int retriesAfterFailedLogin = 0; // signed in at the pool, yet the login failed afterwards
    int signInAttempts = 0;
    int signIns = 0;
    int navigations = 0;
    int tablePagings = 0;
    int stacksLost = 0; // factor paths lost to faults
    int connectionLosses = 0;
    int connectionRecoveries = 0;
    QStringList otherDialogs;
    QStringList problems;

    void setFaults(bool on)
    {
        m_faultsOn = on;
        if (on)
            m_faultTimer.start(100);
        else
            m_faultTimer.stop();
    }
    void setUser(bool on)
    {
        if (on)
            m_userTimer.start();
        else
            m_userTimer.stop();
    }
    void setNavigation(bool on) { m_navigate = on; }
    void setSessionEvents(bool on) { m_sessionEvents = on; }

    // Removes every fault the driver added.
    bool clearFaults()
    {
        m_active.clear();
        return m_devstack.clearFaults();
    }

    // What the user looks at must survive faults: the areas shown, and the factor path unless the
    // user left it (only a factor that is gone may end it, and the dev stack's factors never go).
    void watchSituation(SituationService *situation, AuthenticationService *auth)
    {
        if (m_watched == situation)
            return;
        m_watched = situation;
        auto areasLeft = [this, situation, auth] {
            if (auth->isAuthenticated() && situation->getAreas().isEmpty() && !m_areasDropReported) {
                m_areasDropReported = true;
                problems << QStringLiteral("the areas shown dropped to empty while the dev stack has them");
            }
        };
        connect(situation->areaModel(), &QAbstractItemModel::rowsRemoved, this, areasLeft);
        connect(situation->areaModel(), &QAbstractItemModel::modelReset, this, areasLeft);
        connect(situation, &SituationService::changed, this, [this, situation, auth] {
            const int depth = situation->factorStackDepth();
            if (depth < m_stackDepth && auth->isAuthenticated()) {
                if (m_shrinkAllowed)
                    m_shrinkAllowed = false;
                else
                    ++stacksLost;
            }
            m_stackDepth = depth;
        });
        // A sign-out forgets the path (without a notification of the situation service).
        connect(auth, &AuthenticationService::changed, this, [this, auth] {
            if (!auth->isAuthenticated())
                m_stackDepth = 0;
        });
    }

    void watchConnection(SystemService *system)
    {
        connect(system, &SystemService::changed, this, [this, system] {
            if (system->connectionLost() == m_lost)
                return;
            m_lost = system->connectionLost();
            ++(m_lost ? connectionLosses : connectionRecoveries);
        });
    }

    bool revoke()
    {
        ++revocations;
        return m_devstack
                   .admin("POST", QStringLiteral("idp/tokens/revoke"), QJsonObject { { "user", kUser } })
                   .status
            == 200;
    }

    QQuickItem *find(const QString &name)
    {
        for (QQuickItem *item : findItems(m_view.contentItem(), name))
            if (reallyVisible(item))
                return item;
        return nullptr;
    }

    // The last one shown: of dialogs shown one over the other, the one on top.
    QQuickItem *findTopmost(const QString &name)
    {
        QQuickItem *topmost = nullptr;
        for (QQuickItem *item : findItems(m_view.contentItem(), name))
            if (reallyVisible(item))
                topmost = item;
        return topmost;
    }

    QString textOf(const QString &name)
    {
        QQuickItem *item = findTopmost(name);
        return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QString();
    }

    bool click(QQuickItem *item)
    {
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    // Signs in as the user would on the login form, without saving the credentials (so a lost
    // session cannot be restored silently).
    bool startSignIn()
    {
        QQuickItem *page = find(QStringLiteral("LoginPage"));
        if (!page)
            return false;
        QObject *controller = nullptr;
        for (QObject *child : page->findChildren<QObject *>())
            if (child->metaObject()->indexOfProperty("rememberCredentials") >= 0)
                controller = child;
        if (!controller)
            return false;
        ++signInAttempts;
        // The login page answers a failed attempt with the same text when the new session cannot
        // be kept; only a second message without an attempt in between is one loss told twice.
        m_toldThisSession = false;
        controller->setProperty("email", kUser);
        controller->setProperty("password", DevstackFixture::fixturePassword(kUser));
        controller->setProperty("rememberCredentials", false);
        return QMetaObject::invokeMethod(controller, "login");
    }

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    void faultTick()
    {
        if (m_busy || !m_faultsOn) {
            m_faultTimer.start(200);
            return;
        }
        m_busy = true;
        const qint64 now = m_clock.elapsed();
        // Faults whose time is up go.
        for (auto it = m_active.begin(); it != m_active.end();) {
            if (it->second <= now) {
                m_devstack.admin("DELETE", QStringLiteral("faults/%1").arg(it->first));
                it = m_active.erase(it);
            } else {
                ++it;
            }
        }
        // At most four at a time: the first matching fault applies, the others wait their turn.
        const int additions = m_active.size() < 4 ? 1 + pick(2) : 0;
        for (int i = 0; i < additions; ++i)
            addFault(now);
        if (m_sessionEvents && chance(0.02)) {
            ++expiries;
            m_devstack.admin("POST", QStringLiteral("idp/tokens/expire"), QJsonObject { { "user", kUser } });
        } else if (m_sessionEvents && chance(0.02)) {
            revoke();
        }
        m_busy = false;
        if (m_faultsOn)
            m_faultTimer.start(300 + pick(2200));
    }

    void addFault(qint64 now)
    {
        const FaultTarget &target = kTargets[pick(int(std::size(kTargets)))];
        QJsonObject rule { { "path", QString::fromLatin1(target.path) } };
        if (target.prefix)
            rule.insert("match", "prefix");
        QString kind;
        switch (pick(7)) {
        case 0:
            kind = QStringLiteral("latency");
            rule.insert("latencyMs", 1 + pick(40000));
            break;
        case 1:
            kind = QStringLiteral("status 500");
            rule.insert("status", 500);
            break;
        case 2:
            kind = QStringLiteral("status 502");
            rule.insert("status", 502);
            break;
        case 3:
            kind = QStringLiteral("status 503");
            rule.insert("status", 503);
            break;
        case 4:
            kind = QStringLiteral("drop");
            rule.insert("action", "drop");
            break;
        case 5:
            kind = QStringLiteral("truncate");
            rule.insert("action", "truncate");
            break;
        default:
            kind = QStringLiteral("malformed");
            rule.insert("action", "malformed");
            break;
        }
        // Some apply to a few requests, the others for a while.
        if (chance(0.5))
            rule.insert("times", 1 + pick(6));
        const int id = m_devstack.injectFault(rule);
        if (id < 0) {
            problems << QStringLiteral("the dev stack refused a fault: ") + m_devstack.lastError();
            return;
        }
        ++faultsByKind[kind];
        m_active.emplace_back(id, now + 2000 + pick(13000));
    }

    void userTick()
    {
        if (m_busy)
            return;
        m_busy = true;
        handleUser();
        m_busy = false;
    }

    void handleUser()
    {
        const qint64 now = m_clock.elapsed();
        // A message dialog: the session-expired message, or something worth reporting.
        if (QQuickItem *ok = findTopmost(QStringLiteral("QelSimpleDialogs_OK_Button"))) {
            // A dialog answered stays visible while it closes; one still there after that missed
            // the click (as a person would, click again; three times is worth reporting).
            if (ok == m_answered) {
                if (now - m_answeredAt < 2000)
                    return;
                if (++m_answeredAgain == 3)
                    problems << QStringLiteral(
                        "a dialog stayed open after its OK button was clicked three times");
                m_answeredAt = now;
                click(ok);
                return;
            }
            m_answered = ok;
            m_answeredAt = now;
            m_answeredAgain = 0;
            const QString text = textOf(QStringLiteral("QelSimpleDialogs_Message_Text"));
            if (text == kSessionExpired) {
                if (m_toldThisSession)
                    problems << QStringLiteral("the session-expired message came twice for one session");
                m_toldThisSession = true;
                ++sessionEnds;
                m_loginDueBy = now + 20000;
            } else {
                otherDialogs << text;
            }
            click(ok);
            return;
        }
        AuthenticationService *auth = AuthenticationService::instanceIfReady();
        if (!auth)
            return;
        if (auth->isAuthenticated() && find(QStringLiteral("LoginPage")) && !auth->loginInProgress()) {
            // The pool took the password but a step after it failed: the login page shows the
            // error and stays. The user tries again.
            if (!m_onLoginPageSince)
                m_onLoginPageSince = now;
            if (now - m_onLoginPageSince > 10000 && startSignIn()) {
                ++retriesAfterFailedLogin;
                m_onLoginPageSince = 0;
                m_signingIn = true;
                m_nextSignIn = now + 2000;
            }
            return;
        }
        m_onLoginPageSince = 0;
        if (auth->isAuthenticated()) {
            if (SituationService *situation = SituationService::instanceIfReady())
                watchSituation(situation, auth);
            m_loginDueBy = 0;
            if (m_signingIn) {
                m_signingIn = false;
                m_toldThisSession = false;
                ++signIns;
            }
            if (m_navigate && now >= m_nextNavigation && find(QStringLiteral("DashboardPage"))) {
                navigate();
                m_nextNavigation = now + 300 + pick(1500);
            }
            return;
        }
        if (find(QStringLiteral("LoginPage")))
            m_loginDueBy = 0;
        else if (m_loginDueBy && now > m_loginDueBy) {
            problems << QStringLiteral("a session ended without the login page following");
            m_loginDueBy = 0;
        }
        if (auth->loginInProgress() || now < m_nextSignIn)
            return;
        if (startSignIn()) {
            m_signingIn = true;
            m_nextSignIn = now + 2000;
        }
    }

    template<typename Controller>
    Controller *controllerIn(const QString &itemName)
    {
        QQuickItem *item = find(itemName);
        return item ? item->findChild<Controller *>() : nullptr;
    }

    // The view's controller, as the situation view's QML holds it.
    SituationViewController *situationView()
    {
        QQuickItem *item = find(QStringLiteral("SituationView"));
        return item ? qobject_cast<SituationViewController *>(
                   QQmlProperty::read(item, QStringLiteral("controller")).value<QObject *>())
                    : nullptr;
    }

    // One step of the user, through the calls the pages make.
    void navigate()
    {
        SituationService *situation = SituationService::instanceIfReady();
        auto *dashboard = controllerIn<DashboardController>(QStringLiteral("DashboardPage"));
        SituationViewController *view = situationView();
        if (dashboard && !view && dashboard->selectedView() != 0)
            dashboard->setSelectedView(0); // the situation tab
        if (!situation || !dashboard || !view || view->busy())
            return;
        // Only the step taken now may shorten the path.
        m_shrinkAllowed = false;
        const int what = pick(12);
        if (what < 2) {
            // An area chosen in the side panel or list.
            const QList<Area *> areas = situation->getAreas();
            if (areas.isEmpty())
                return;
            m_shrinkAllowed = true;
            dashboard->tapArea(areas[pick(int(areas.size()))]);
        } else if (what < 6) {
            // A card tapped: a factor card opens the factor, a signal card its table.
            using Kind = SituationViewController::BodyKind;
            if (view->bodyKind() == Kind::FactorCards && view->subject()) {
                const QList<Factor *> factors = view->subject()->factors();
                if (factors.isEmpty())
                    return;
                view->openFactor(factors[pick(int(factors.size()))]);
            } else if (view->bodyKind() == Kind::SignalCards) {
                const int rows = view->signalModel()->rowCount();
                if (rows == 0)
                    return;
                view->openSignal(pick(rows));
            } else {
                return;
            }
        } else if (what < 8) {
            // Paging through the signal table.
            auto *table = controllerIn<SignalTableController>(QStringLiteral("SignalTable"));
            if (!table)
                return;
            table->onPageChanged(chance(0.5) ? table->nextPage() : table->previousPage());
            ++tablePagings;
        } else if (what < 10) {
            const int crumbs = int(view->breadcrumbs().size());
            if (crumbs == 0)
                return;
            m_shrinkAllowed = true;
            view->pressBreadcrumb(pick(crumbs));
        } else {
            if (!view->upEnabled())
                return;
            m_shrinkAllowed = true;
            view->moveUpInHierarchy();
        }
        ++navigations;
    }

    DevstackFixture &m_devstack;
    QQuickView &m_view;
    std::mt19937_64 m_random;
    QTimer m_faultTimer;
    QTimer m_userTimer;
    QElapsedTimer m_clock;
    std::vector<std::pair<int, qint64>> m_active; // fault id, removal time
    bool m_faultsOn = false;
    bool m_navigate = false;
    bool m_sessionEvents = false;
    bool m_busy = false;
    bool m_signingIn = false;
    bool m_lost = false;
    qint64 m_nextSignIn = 0;
    qint64 m_nextNavigation = 0;
    qint64 m_loginDueBy = 0;
    qint64 m_onLoginPageSince = 0;
    QPointer<QQuickItem> m_answered;
    qint64 m_answeredAt = 0;
    int m_answeredAgain = 0;
    bool m_toldThisSession = false;
    QPointer<SituationService> m_watched;
    int m_stackDepth = 0;
    bool m_shrinkAllowed = false;
    bool m_areasDropReported = false;
};

class TestSoak : public QObject {
    Q_OBJECT

public:
    // The case lasts the fault phase plus minutes of checks, longer than Qt Test lets a function run.
    static void initMain()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT",
                QByteArray::number((envNumber("VANTRA_SOAK_SECONDS", 120) + 600) * 1000));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DevstackFixture> m_devstack;
    platform::MemorySecureStore m_store;
    std::unique_ptr<FastSituationClock> m_situationClock;
    std::unique_ptr<FastSessionClock> m_sessionClock;
    QQuickView *m_view = nullptr;
    std::unique_ptr<SoakDriver> m_driver;
    quint64 m_seed = 0;
    double m_speed = 20;
    qint64 m_faultSeconds = 120;

    SituationService *situation() { return SituationService::instanceIfReady(); }
    SystemService *system() { return SystemService::instanceIfReady(); }
    AuthenticationService *auth() { return AuthenticationService::instanceIfReady(); }
    qint64 refreshRealMs() const
    {
        return qint64(double(std::chrono::milliseconds(SituationService::refreshPeriod).count()) / m_speed);
    }

    bool signedInAndIdle()
    {
        return auth() && auth()->isAuthenticated() && m_driver->find(QStringLiteral("DashboardPage"))
            && situation() && situation()->isStarted() && !situation()->isLoading();
    }

    // Frees what is only waiting to be freed, so that two readings compare what is held.
    qint64 settledResidentKiB()
    {
        m_view->engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        return residentKiB();
    }

    struct Requests {
        qint64 total = 0, api = 0, pool = 0, geocoder = 0;
    } m_requests;

    // Adds the dev stack's request counters (read before they are reset).
    void tallyRequests()
    {
        const QJsonObject counters = m_devstack->counters();
        m_requests.total += counters.value("total").toInteger();
        const QJsonObject perPath = counters.value("requests").toObject();
        for (auto it = perPath.begin(); it != perPath.end(); ++it) {
            if (it.key().startsWith("/clientv1"))
                m_requests.api += it.value().toInteger();
            else if (it.key().startsWith("/idp/"))
                m_requests.pool += it.value().toInteger();
            else if (it.key().startsWith("/search.php"))
                m_requests.geocoder += it.value().toInteger();
        }
    }

    // What the simulated user sees, for a run that does not come back.
    QString describeState()
    {
        QStringList shown;
        for (const char *name : { "LoginPage", "DashboardPage", "QelSimpleDialogs_Message_Text" }) {
            const QString objectName = QString::fromLatin1(name);
            for (QQuickItem *item : findItems(m_view->contentItem(), objectName)) {
                if (!reallyVisible(item))
                    continue;
                const QVariant text = QQmlProperty::read(item, QStringLiteral("text"));
                shown << (text.isValid()
                        ? objectName + QStringLiteral(" \"") + text.toString() + QLatin1Char('"')
                        : objectName);
            }
        }
        if (QQuickItem *page = Navigator::instance()->currentPage())
            shown << QStringLiteral("page on top %1 (%2)")
                         .arg(page->objectName(), QString::fromLatin1(page->metaObject()->className()));
        return QStringLiteral("signed in %1, login in progress %2, loading %3; shown: %4")
            .arg(auth() && auth()->isAuthenticated())
            .arg(auth() && auth()->loginInProgress())
            .arg(situation() && situation()->isLoading())
            .arg(shown.join(QStringLiteral(", ")));
    }

    // Faults off, the user signed in on the dashboard and no refresh running.
    void quiesce(int timeoutMs)
    {
        m_driver->setFaults(false);
        QVERIFY(m_driver->clearFaults());
        m_driver->setNavigation(false);
        QElapsedTimer waited;
        waited.start();
        while (!signedInAndIdle() && waited.elapsed() < timeoutMs)
            QTest::qWait(50);
        if (!signedInAndIdle()) {
            say(QStringLiteral("not back on the dashboard after %1 s: %2")
                    .arg(timeoutMs / 1000)
                    .arg(describeState()));
            QFAIL("the signed-in dashboard did not come back");
        }
    }

private slots:
    void initTestCase()
    {
        m_seed = quint64(envNumber("VANTRA_SOAK_SEED", QDateTime::currentMSecsSinceEpoch()));
        m_speed = double(envNumber("VANTRA_SOAK_SPEED", 20));
        m_faultSeconds = envNumber("VANTRA_SOAK_SECONDS", 120);
        say(QStringLiteral("seed %1, fault phase %2 s, clocks at %3x (a refresh cycle every %4 ms)%5")
                .arg(m_seed)
                .arg(m_faultSeconds)
                .arg(m_speed)
                .arg(refreshRealMs())
                .arg(kAddressSanitizer ? QStringLiteral(", AddressSanitizer build") : QString()));

        QVERIFY(m_dir.isValid());
        DevstackFixture::Options options;
        options.clockSpeed = m_speed;
        options.seed = m_seed % 1000000 + 1;
        m_devstack = std::make_unique<DevstackFixture>(options);
        QVERIFY2(m_devstack->start(), qPrintable(m_devstack->lastError()));
        QCOMPARE(m_devstack
                     ->admin("POST", QStringLiteral("idp/lifetimes"),
                         QJsonObject {
                             { "idToken", kTokenLifetimeSeconds }, { "accessToken", kTokenLifetimeSeconds } })
                     .status,
            200);

        m_situationClock
            = std::make_unique<FastSituationClock>(m_devstack->now().toMSecsSinceEpoch(), m_speed);
        SituationClock::install(m_situationClock.get());
        m_sessionClock = std::make_unique<FastSessionClock>(m_speed);
        SessionClock::install(m_sessionClock.get());

        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), m_dir.path() },
            { QStringLiteral("VANTRA_INSTANCE_URL"), m_devstack->baseUrl() },
            { QStringLiteral("VANTRA_EXTRA_CA_FILE"), m_devstack->caPath() },
            { QStringLiteral("VANTRA_IDP_ENDPOINT"), m_devstack->idpEndpoint() },
            { QStringLiteral("VANTRA_GEOCODER_URL"), m_devstack->geocoderUrl() } });
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_view = new QQuickView;
        m_view->resize(1280, 720);
        VantraHostContext context;
        context.view = m_view;
        context.secureStore = &m_store;
        QVERIFY(vantra_app_main(&context));
        m_view->show();
        m_driver = std::make_unique<SoakDriver>(*m_devstack, *m_view, m_seed);
        QTRY_VERIFY_WITH_TIMEOUT(m_driver->find(QStringLiteral("LoginPage")), 30000);
        QVERIFY(system());
        m_driver->watchConnection(system());
    }

    void cleanupTestCase()
    {
        if (m_driver) {
            m_driver->setFaults(false);
            m_driver->setUser(false);
        }
        delete m_view;
        m_view = nullptr;
        SituationClock::install(nullptr);
        SessionClock::install(nullptr);
    }

    void faults()
    {
        QElapsedTimer total;
        total.start();
        SoakDriver &driver = *m_driver;

        // Signed in through the login form; the first load done.
        driver.setUser(true);
        QTRY_VERIFY_WITH_TIMEOUT(signedInAndIdle(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(situation()->getSelectedArea(), 30000);
        const qint64 rssStart = settledResidentKiB();

        // Warm-up: faults from the start and one revoked session, so that everything the later run
        // loads (the login page again, dialogs, caches) is loaded once.
        const qint64 warmUpMs = std::clamp<qint64>(m_faultSeconds * 250, 30000, 90000);
        driver.setNavigation(true);
        driver.setFaults(true);
        QTest::qWait(3000);
        QVERIFY(driver.revoke());
        QElapsedTimer phase;
        phase.start();
        QTRY_VERIFY_WITH_TIMEOUT(driver.sessionEnds >= 1, 120000);
        if (phase.elapsed() < warmUpMs)
            QTest::qWait(int(warmUpMs - phase.elapsed()));
        quiesce(120000);
        if (QTest::currentTestFailed())
            return;
        const qint64 rssWarm = settledResidentKiB();
        say(QStringLiteral("warm-up over after %1 s: RSS %2 KiB").arg(total.elapsed() / 1000).arg(rssWarm));

        // The fault phase proper, with expiries and revocations at random.
        driver.setSessionEvents(true);
        driver.setNavigation(true);
        driver.setFaults(true);
        phase.restart();
        const qint64 faultMs = m_faultSeconds * 1000;
        QElapsedTimer signedOut;
        bool signedOutTold = false;
        while (phase.elapsed() < faultMs) {
            QTest::qWait(1000);
            QVERIFY2(m_devstack->isRunning(), "the dev stack stopped");
            // A long time without a session is told once per stretch, with what the user sees.
            if (auth() && auth()->isAuthenticated()) {
                signedOut.invalidate();
                signedOutTold = false;
            } else if (!signedOut.isValid()) {
                signedOut.start();
            } else if (!signedOutTold && signedOut.elapsed() > 120000) {
                signedOutTold = true;
                say(QStringLiteral("signed out for two minutes: %1").arg(describeState()));
            }
        }
        driver.setSessionEvents(false);

        // Faults stop. Requests still held back by a latency fault run out within the transfer time-out.
        quiesce(180000);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(AbstractSimpleRequest::transferTimeout() + 2000);
        QTRY_VERIFY_WITH_TIMEOUT(signedInAndIdle(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!system()->connectionLost(), refreshRealMs() * 2 + 10000);

        // An outage: every path drops its connections. The indicator shows.
        for (const char *path : { "/clientv1", "/idp/", "/search.php" })
            QVERIFY(m_devstack->injectFault(QJsonObject {
                        { "path", QString::fromLatin1(path) }, { "match", "prefix" }, { "action", "drop" } })
                >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(system()->connectionLost(), refreshRealMs() * 2 + 10000);
        QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("ConnectionStatus_Icon")), 5000);
        QTest::qWait(int(refreshRealMs()));
        QVERIFY(auth()->isAuthenticated());
        QVERIFY(driver.find(QStringLiteral("ConnectionStatus_Icon")));

        // Recovery: gone within one refresh cycle (plus the cycle's own requests).
        QVERIFY(driver.clearFaults());
        phase.restart();
        QTRY_VERIFY_WITH_TIMEOUT(
            !system()->connectionLost() && !driver.find(QStringLiteral("ConnectionStatus_Icon")),
            refreshRealMs() + 5000);
        const qint64 recoveryRealMs = phase.elapsed();
        say(QStringLiteral("connection-lost indicator gone %1 ms after recovery (%2 s of program time, "
                           "a refresh cycle is %3 s)")
                .arg(recoveryRealMs)
                .arg(double(recoveryRealMs) * m_speed / 1000, 0, 'f', 1)
                .arg(std::chrono::seconds(SituationService::refreshPeriod).count()));

        // The situation shown equals the dev stack's: its clock stops, a refresh cycle begun
        // afterwards ends, then both are compared.
        QVERIFY(m_devstack->setClockSpeed(0));
        QTest::qWait(500);
        tallyRequests();
        QVERIFY(m_devstack->resetCounters());
        QTRY_VERIFY_WITH_TIMEOUT(
            m_devstack->counters().value("requests").toObject().value("/clientv1/areas").toInteger() >= 1,
            refreshRealMs() * 2 + 5000);
        QTRY_VERIFY_WITH_TIMEOUT(signedInAndIdle(), 30000);
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(signedInAndIdle(), 30000);
        compareSituation();
        if (QTest::currentTestFailed())
            return;

        const qint64 rssEnd = settledResidentKiB();

        // A revoked session: at the next renewal the program gives up and shows the login page with
        // the session-expired message.
        driver.setUser(false);
        QVERIFY(driver.revoke());
        m_sessionClock->jump(kTokenLifetimeSeconds - kRenewalMarginSeconds + 1);
        QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("QelSimpleDialogs_OK_Button")), 60000);
        QCOMPARE(driver.textOf(QStringLiteral("QelSimpleDialogs_Message_Text")), kSessionExpired);
        QTRY_VERIFY_WITH_TIMEOUT(driver.find(QStringLiteral("LoginPage")), 10000);
        QVERIFY(!auth()->isAuthenticated());
        QVERIFY(!driver.find(QStringLiteral("DashboardPage")));
        driver.click(driver.find(QStringLiteral("QelSimpleDialogs_OK_Button")));
        QTRY_VERIFY(!driver.find(QStringLiteral("QelSimpleDialogs_OK_Button")));
        QVERIFY(driver.find(QStringLiteral("LoginPage")));

        // Figures.
        tallyRequests();
        QStringList kinds;
        int faults = 0;
        for (const auto &[kind, count] : driver.faultsByKind) {
            kinds << QStringLiteral("%1 %2").arg(kind).arg(count);
            faults += count;
        }
        say(QStringLiteral("ran %1 s; seed %2").arg(total.elapsed() / 1000).arg(m_seed));
        say(QStringLiteral("RSS start %1 KiB, after warm-up %2 KiB, end %3 KiB (%4 %)")
                .arg(rssStart)
                .arg(rssWarm)
                .arg(rssEnd)
                .arg(rssWarm > 0 ? 100.0 * double(rssEnd - rssWarm) / double(rssWarm) : 0.0, 0, 'f', 1));
        say(QStringLiteral("faults injected %1: %2").arg(faults).arg(kinds.join(QStringLiteral(", "))));
        say(QStringLiteral("refresh tokens expired %1, revoked %2 (the last one at the end); sessions ended "
                           "with the message %3 during the run, sign-in attempts %4, sign-ins %5, "
                           "tried again after a login failed past the password %6")
                .arg(driver.expiries)
                .arg(driver.revocations)
                .arg(driver.sessionEnds)
                .arg(driver.signInAttempts)
                .arg(driver.signIns)
                .arg(driver.retriesAfterFailedLogin));
        say(QStringLiteral("requests to the dev stack %1: service API %2, identity pool %3, geocoder %4")
                .arg(m_requests.total)
                .arg(m_requests.api)
                .arg(m_requests.pool)
                .arg(m_requests.geocoder));
        say(QStringLiteral("connection lost %1 times, recovered %2 times; %3 navigation steps (%4 in "
                           "signal tables)")
                .arg(driver.connectionLosses)
                .arg(driver.connectionRecoveries)
                .arg(driver.navigations)
                .arg(driver.tablePagings));
        for (const QString &text : std::as_const(driver.otherDialogs))
            say(QStringLiteral("other message shown: ") + text);

        QVERIFY2(driver.problems.isEmpty(), qPrintable(driver.problems.join(QStringLiteral("; "))));
        QVERIFY2(driver.stacksLost == 0,
            qPrintable(
                QStringLiteral("the factor path was lost to a fault %1 times").arg(driver.stacksLost)));
        QVERIFY2(m_devstack->isRunning(), "the dev stack stopped");
        if (kAddressSanitizer) {
            say(QStringLiteral("RSS check skipped under AddressSanitizer"));
        } else {
            QVERIFY(rssWarm > 0 && rssEnd > 0);
            QVERIFY2(double(rssEnd) < double(rssWarm) * 1.10,
                qPrintable(QStringLiteral("RSS grew from %1 to %2 KiB").arg(rssWarm).arg(rssEnd)));
        }
    }

private:
    void compareSituation()
    {
        const QByteArray token = m_devstack->signIn(kUser);
        QVERIFY2(!token.isEmpty(), qPrintable(m_devstack->lastError()));
        const auto served = m_devstack->api("GET", QStringLiteral("/areas"), token);
        QCOMPARE(served.status, 200);
        const AreaMap truth = AreasParser::parse(served.body).toAreaMap();
        const AreaMap &shown = situation()->areas();
        QCOMPARE(shown.keys(), truth.keys());
        for (qsizetype i = 0; i < truth.size(); ++i)
            QCOMPARE(describeArea(*shown.at(i)), describeArea(*truth.at(i)));

        // The selected area's factors down to the leaves.
        Area *selected = situation()->getSelectedArea();
        QVERIFY(selected);
        if (selected->factor()) {
            const auto reply
                = m_devstack->api("GET", QStringLiteral("/factors/") + *selected->factor(), token);
            QCOMPARE(reply.status, 200);
            const std::unique_ptr<Factor> root = FactorParser::parse(reply.json().object());
            QVERIFY(root);
            QCOMPARE(describeTree(selected->factors()), describeTree(root->factors()));
        }

        // The factor at the end of the path, and a leaf's signals.
        QString heading = selected->displayName();
        if (Factor *top = situation()->getSelectedFactor()) {
            heading = top->displayName();
            const auto reply
                = m_devstack->api("GET", QStringLiteral("/factors/") + top->canonicalName(), token);
            QCOMPARE(reply.status, 200);
            const std::unique_ptr<Factor> fresh = FactorParser::parse(reply.json().object());
            QVERIFY(fresh);
            QCOMPARE(describe(*top), describe(*fresh));
            if (top->factorClass() != FactorClass::factorGroup) {
                const auto list = m_devstack->api("GET",
                    QStringLiteral("/factors/") + top->canonicalName() + QStringLiteral("/signals"), token);
                QCOMPARE(list.status, 200);
                QStringList servedIds;
                for (const QJsonValue &value : list.json().array())
                    if (FactorSignalDataPtr signal = FactorSignalDataParser::parse(top->factorClass(), value))
                        servedIds << signal->signalId.value_or(QStringLiteral("-"));
                QStringList shownIds;
                for (const FactorSignalDataPtr &signal :
                    situation()->getFactorSignalData(top->canonicalName()))
                    shownIds << signal->signalId.value_or(QStringLiteral("-"));
                servedIds.sort();
                shownIds.sort();
                QCOMPARE(shownIds, servedIds);
            }
        }
        QCOMPARE(m_driver->textOf(QStringLiteral("SituationView_Text_Area")), heading);
        say(QStringLiteral("situation after recovery equals the dev stack's: %1 areas, %2 selected, path "
                           "depth %3")
                .arg(truth.size())
                .arg(*situation()->selectedAreaCN())
                .arg(situation()->factorStackDepth()));
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
