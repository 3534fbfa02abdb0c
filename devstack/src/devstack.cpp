/*
 * start() builds the stack in dependency order: area table and profile, state and TLS folders,
 * clock, situation, stores, then the HTTPS listener. The address that listener binds becomes the
 * identity pool's issuer, and the admin listener comes last. Both listeners take their time from
 * the clock's session time. handleMain routes main-listener requests by path segment. A
 * single-shot timer re-arms itself after each step, and clock jumps trigger catch-up and
 * rescheduling. reset rebuilds the situation and service API over the same pool and clock.
 */
#include "devstack.h"

#include "accounts.h"
#include "admin_api.h"
#include "certificates.h"
#include "dev_clock.h"
#include "geocoder.h"
#include "groups.h"
#include "identity_pool.h"
#include "service_api.h"
#include "situation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cmath>

namespace devstack {
namespace {

// Candidates are tried in order: the --data folder, the source-tree data folder, then
// share/vantra-devstack beside the binary. With a --data folder set, the first pass returns its
// path whether or not the file exists, so loading reports that folder. An empty result means no
// candidate held the table.
QString findTable(const QString &dataDir)
{
    QStringList candidates;
    if (!dataDir.isEmpty())
        candidates << dataDir;
    candidates << QStringLiteral(VANTRA_DEVSTACK_SOURCE_DATA_DIR)
               << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantra-devstack");
    for (const QString &dir : candidates) {
        const QString path = dir + QStringLiteral("/areas_de.tsv");
        if (QFile::exists(path))
            return path;
        if (!dataDir.isEmpty())
            return path; // an explicit --data folder is used or fails, never replaced
    }
    return QString();
}

} // namespace

DevStack::DevStack(DevStackOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_stepTimer.setSingleShot(true);
    // On each firing, every step due up to the current simulated time is applied, then the next
    // firing is planned.
    connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        m_situation->catchUp(m_clock->nowMs());
        // Serialise now, not in the next request.
        m_situation->areasDocument(Lang::De, QString());
        m_situation->areasDocument(Lang::En, QString());
        scheduleStep();
    });
}

DevStack::~DevStack() = default;

bool DevStack::start(QString *error)
{
    // Areas of the profile.
    QList<AreaDef> table;
    // The "test" profile is made from an empty table, so it needs no data folder.
    if (m_options.profile != QLatin1String("test")) {
        const QString path = findTable(m_options.dataDir);
        if (path.isEmpty()) {
            *error = QStringLiteral("area table areas_de.tsv not found (use --data DIR)");
            return false;
        }
        const auto loaded = AreaCatalog::loadTable(path, error);
        if (!loaded)
            return false;
        table = *loaded;
    }
    const auto profile = AreaCatalog::makeProfile(m_options.profile, table, error);
    if (!profile)
        return false;
    m_profile = *profile;

    if (!QDir().mkpath(m_options.stateDir)) {
        *error = QStringLiteral("cannot create the state folder %1").arg(m_options.stateDir);
        return false;
    }
    // Account and group files go in a subfolder named after the profile, so different profiles
    // keep separate data.
    m_profileDir = m_options.stateDir + QLatin1Char('/') + m_profile.name;

    TlsFiles tls;
    if (!ensureCertificates(m_options.stateDir + QStringLiteral("/tls"), &tls, error))
        return false;
    // The path is made absolute so the ready line names the CA file independently of the working
    // directory.
    m_caPath = QFileInfo(tls.caCertificate).absoluteFilePath();

    const QDateTime start
        = m_options.clockStart.isValid() ? m_options.clockStart : QDateTime::currentDateTimeUtc();
    // The clock is created first because the situation below is seeded with its current time.
    m_clock = std::make_unique<DevClock>(start, m_options.clockSpeed);
    m_situation = std::make_unique<Situation>(m_profile, m_options.seed, m_clock->nowMs());
    m_accounts = std::make_unique<AccountStore>(m_profileDir, m_profile.defaultHome);
    m_groups = std::make_unique<GroupStore>(m_profileDir);
    m_geocoder = std::make_unique<Geocoder>();

    // The service listener; the identity pool needs its address as issuer.
    m_server = std::make_unique<DevHttpServer>(
        [this](const HttpRequest &r) { return handleMain(r); }, &m_faults, &m_counters);
    m_server->setVerbose(m_options.verbose);
    QFile certFile(tls.serverCertificate);
    QFile keyFile(tls.serverKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the server certificate");
        return false;
    }
    const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
    // The key is parsed as an EC key in PEM form; if parsing fails, the isNull check below ends
    // start with an error.
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        *error = QStringLiteral("unusable server certificate or key");
        return false;
    }
    m_server->sslSetup(cert, key);
    // Clients take the pool's time from the Date header, so it follows the movable clock.
    DevClock *dateClock = m_clock.get();
    m_server->setClock([dateClock] { return dateClock->sessionNow(); });
    // The port returned by listen, not the requested one, goes into the base URL; 0 means
    // listening failed.
    const quint16 port = m_server->listen(QHostAddress::LocalHost, m_options.port);
    if (port == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_options.port);
        return false;
    }
    m_server->countConnections();
    m_baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);

    IdentityPool::Config config;
    // The issuer includes the bound port, which is why the pool can only be configured after the
    // listener is up.
    config.issuer = m_baseUrl + QStringLiteral("/idp/") + config.poolId;
    config.stateDir = m_options.stateDir; // the pool keeps its files below idp/
    config.secretsLog = m_options.secretsLog;
    config.profile = m_profile.name;
    config.settings = m_options.poolSettings;
    // Settings are checked before the pool is built, and the complaint returned becomes the start
    // error.
    if (auto wrong = IdentityPool::checkSettings(config.settings)) {
        *error = *wrong;
        return false;
    }
    DevClock *clock = m_clock.get();
    // The pool uses session time, the same source as the Date header, so token times and the time
    // clients read agree.
    config.now = [clock] { return clock->sessionNow(); };
    m_pool = std::make_unique<IdentityPool>(config);
    connect(m_pool.get(), &IdentityPool::outboxMessage, this, &DevStack::outboxMessage);
    m_api = std::make_unique<ServiceApi>(
        m_pool.get(), m_situation.get(), m_accounts.get(), m_groups.get(), clock);

    // Admin: plain HTTP, loopback only.
    m_admin = std::make_unique<AdminApi>(this);
    m_adminServer = std::make_unique<DevHttpServer>(
        [this](const HttpRequest &r) { return m_admin->handle(r); }, nullptr, nullptr);
    m_adminServer->setVerbose(m_options.verbose);
    m_adminServer->setClock([dateClock] { return dateClock->sessionNow(); });
    const quint16 adminPort = m_adminServer->listen(QHostAddress::LocalHost, m_options.adminPort);
    if (adminPort == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 (admin)").arg(m_options.adminPort);
        return false;
    }
    m_adminUrl = QStringLiteral("http://127.0.0.1:%1/_admin").arg(adminPort);

    // The clock is connected only once everything it drives exists; the first step is then
    // planned.
    connect(m_clock.get(), &DevClock::changed, this, &DevStack::clockMoved);
    scheduleStep();
    return true;
}

QStringList DevStack::credentialLines() const
{
    return m_pool ? m_pool->credentialLines() : QStringList();
}

QString DevStack::readyLine() const
{
    return QStringLiteral("vantra-devstack ready: base=%1 ca=%2 admin=%3")
        .arg(m_baseUrl, m_caPath, m_adminUrl);
}

// Routing: clientv1/... goes to the service API, exactly search.php to the geocoder, POST /idp or
// /idp/ to the pool, and GET /idp/<poolId>/.well-known/jwks.json to the key set. Everything else
// gets 404.
HttpReply DevStack::handleMain(const HttpRequest &request)
{
    const QStringList &s = request.segments;
    if (!s.isEmpty() && s[0] == QLatin1String("clientv1"))
        return m_api->handle(request);
    if (s.size() == 1 && s[0] == QLatin1String("search.php"))
        return m_geocoder->search(request);
    if (!s.isEmpty() && s[0] == QLatin1String("idp")) {
        // An empty second segment accepts the trailing-slash form /idp/.
        if (request.method == "POST" && (s.size() == 1 || (s.size() == 2 && s[1].isEmpty()))) {
            const IdpReply r = m_pool->handle(
                request.header("X-Amz-Target"), request.header("Content-Type"), request.body);
            HttpReply reply;
            reply.status = r.status;
            reply.body = r.body;
            // This is the default type; a Content-Type header from the pool replaces it rather
            // than being added, so the reply never carries two.
            reply.contentType = "application/x-amz-json-1.1";
            for (const auto &h : r.headers) {
                if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                    reply.contentType = h.second;
                else
                    reply.headers.append(h);
            }
            return reply;
        }
        if (request.method == "GET" && s.size() == 4 && s[1] == m_pool->config().poolId
            && s[2] == QLatin1String(".well-known") && s[3] == QLatin1String("jwks.json"))
            return HttpReply::json(m_pool->jwks());
    }
    return HttpReply::error(404, QStringLiteral("Unknown path"));
}

void DevStack::scheduleStep()
{
    m_stepTimer.stop();
    const double speed = m_clock->speed();
    if (speed <= 0)
        return;
    // The simulated distance to the next step is divided by the speed: a step 60000 ms ahead at
    // speed 10 waits 6000 real ms.
    const double waitMs = double(m_situation->nextStepMs() - m_clock->nowMs()) / speed;
    // Coarse enough that a very fast clock does not keep the process busy.
    m_stepTimer.start(int(std::clamp(std::ceil(waitMs), 250.0, 3600.0 * 1000)));
}

void DevStack::clockMoved()
{
    m_situation->catchUp(m_clock->nowMs());
    scheduleStep();
}

// The pool, clock and profile survive a reset. The situation restarts from the current clock time
// with the same seed. The service API is rebuilt so it points at the new situation.
void DevStack::reset()
{
    m_accounts->reset();
    m_groups->reset();
    m_situation = std::make_unique<Situation>(m_profile, m_options.seed, m_clock->nowMs());
    m_api = std::make_unique<ServiceApi>(
        m_pool.get(), m_situation.get(), m_accounts.get(), m_groups.get(), m_clock.get());
    m_faults.clear();
    m_counters.reset();
    scheduleStep();
}

} // namespace devstack
