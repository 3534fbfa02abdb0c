// The service's client API below /clientv1: connection information, areas, factors, signals,
// account settings, push subscriptions and group members. Every call but /info needs a valid
// ID token of the identity pool.
#pragma once

#include "http_server.h"

namespace devstack {

class AccountStore;
class DevClock;
class GroupStore;
class IdentityPool;
class Situation;

class ServiceApi {
public:
    static constexpr const char *kApiVersion = "1.1.0";

    ServiceApi(IdentityPool *pool, Situation *situation, AccountStore *accounts, GroupStore *groups,
        DevClock *clock);

    // request.segments starts with "clientv1".
    HttpReply handle(const HttpRequest &request);

private:
    HttpReply info(const HttpRequest &request) const;
    HttpReply areas(const HttpRequest &request, const QString &email);
    HttpReply factor(const HttpRequest &request, const QString &cn);
    HttpReply factorSignals(const HttpRequest &request, const QString &cn);
    HttpReply userSettings(const HttpRequest &request, const QString &email, const QString &user);
    HttpReply deletePushSubscriptions(const HttpRequest &request, const QString &email);
    HttpReply listGroups(const HttpRequest &request, const QString &email);
    HttpReply groupMembers(const HttpRequest &request, const QString &email, const QString &group);
    HttpReply groupMember(
        const HttpRequest &request, const QString &email, const QString &group, const QString &user);

    IdentityPool *m_pool;
    Situation *m_situation;
    AccountStore *m_accounts;
    GroupStore *m_groups;
    DevClock *m_clock;
};

} // namespace devstack
