#pragma once

#include "src/requests/qel_api_requests.h"
#include "src/usermanagement/group_data.h"

#include <QStringList>

namespace vantra {

// GET /groups?…&filter=permission:organization.groups.manage: the groups the
// user may manage. Empty unless the service answers 200.
class APP_EXPORT GetManagableGroupsRequest : public AbstractQelRequest {
public:
    explicit GetManagableGroupsRequest(SystemService *systemService);

    const GroupList &groups() const { return m_groups; }
    // A 200 answer whose body was read; otherwise groups() says nothing.
    bool succeeded() const { return m_succeeded; }

    void handleResponse(const HttpResponse &response) override;

private:
    GroupList m_groups;
    bool m_succeeded = false;
};

// GET /groups/<group>/users: the members' addresses. 403 raises
// UserManagementException 27 to the caller of run(); every other failure
// leaves the list empty.
class APP_EXPORT GetGroupMembersRequest : public AbstractQelRequest {
public:
    GetGroupMembersRequest(const QString &groupName, SystemService *systemService);

    const QStringList &members() const { return m_members; }

    void handleResponse(const HttpResponse &response) override;

protected:
    QCoro::Task<void> handleError(std::exception_ptr error) override;

private:
    QStringList m_members;
};

// PUT /groups/<group>/users/<address>: success on 200.
class APP_EXPORT AddUserToGroupRequest : public AbstractQelRequest {
public:
    AddUserToGroupRequest(const QString &groupName, const QString &email, SystemService *systemService);

    bool success() const { return m_success; }

    void handleResponse(const HttpResponse &response) override;

private:
    bool m_success = false;
};

// DELETE /groups/<group>/users/<address>: success on 200.
class APP_EXPORT RemoveUserFromGroupRequest : public AbstractQelRequest {
public:
    RemoveUserFromGroupRequest(const QString &groupName, const QString &email, SystemService *systemService);

    bool success() const { return m_success; }

    void handleResponse(const HttpResponse &response) override;

private:
    bool m_success = false;
};

} // namespace vantra
