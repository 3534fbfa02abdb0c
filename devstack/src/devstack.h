// The dev stack process: HTTPS listener for the service API, the identity pool and the geocoder,
// a plain-HTTP admin listener on loopback, the clock and the simulated situation.
#pragma once

#include "area_catalog.h"
#include "faults.h"
#include "http_server.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace devstack {

class AccountStore;
class AdminApi;
class DevClock;
class Geocoder;
class GroupStore;
class IdentityPool;
class ServiceApi;
class Situation;

struct DevStackOptions {
    QString stateDir;
    QString dataDir; // folder holding areas_de.tsv
    QString profile = QStringLiteral("demo");
    quint16 port = 8443;
    quint16 adminPort = 0;
    quint64 seed = 1;
    double clockSpeed = 1.0;
    QDateTime clockStart; // invalid: now
    bool verbose = false;
    QString secretsLog; // when set, every password, code, token and TOTP secret the pool sees is appended
    QStringList poolSettings; // NAME=VALUE, see devstack/idp/README.md
};

class DevStack : public QObject {
    Q_OBJECT
public:
    explicit DevStack(DevStackOptions options, QObject *parent = nullptr);
    ~DevStack() override;

    bool start(QString *error);

    QString baseUrl() const { return m_baseUrl; }
    QString caPath() const { return m_caPath; }
    QString adminUrl() const { return m_adminUrl; }
    QStringList credentialLines() const;
    QString readyLine() const;

    const DevStackOptions &options() const { return m_options; }
    IdentityPool *pool() const { return m_pool.get(); }
    DevClock *clock() const { return m_clock.get(); }
    Situation *situation() const { return m_situation.get(); }
    FaultTable &faults() { return m_faults; }
    Counters &counters() { return m_counters; }

    // Back to the profile's initial data: accounts, groups, situation, faults and counters.
    void reset();
    // After the clock moved: apply due steps now and plan the next one.
    void clockMoved();

signals:
    void outboxMessage(const QString &to, const QString &kind, const QString &text);

private:
    HttpReply handleMain(const HttpRequest &request);
    void scheduleStep();

    DevStackOptions m_options;
    Profile m_profile;
    QString m_profileDir;
    QString m_baseUrl;
    QString m_caPath;
    QString m_adminUrl;
    FaultTable m_faults;
    Counters m_counters;
    std::unique_ptr<DevClock> m_clock;
    std::unique_ptr<Situation> m_situation;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<GroupStore> m_groups;
    std::unique_ptr<IdentityPool> m_pool;
    std::unique_ptr<ServiceApi> m_api;
    std::unique_ptr<Geocoder> m_geocoder;
    std::unique_ptr<AdminApi> m_admin;
    std::unique_ptr<DevHttpServer> m_server;
    std::unique_ptr<DevHttpServer> m_adminServer;
    QTimer m_stepTimer;
};

} // namespace devstack
