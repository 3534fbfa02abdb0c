#pragma once

#include "src/account/account_data.h"
#include "src/requests/qel_api_requests.h"

namespace vantra {

// GET /users/<address>: the user's account settings; none unless the service
// answers 200 with a readable document.
class APP_EXPORT GetAccountSettingsRequest : public AbstractQelRequest {
public:
    GetAccountSettingsRequest(const QString &email, SystemService *systemService);

    const std::optional<AccountSettings> &accountSettings() const { return m_accountSettings; }
    std::optional<AccountSettings> takeAccountSettings()
    {
        return std::exchange(m_accountSettings, std::nullopt);
    }

    void handleResponse(const HttpResponse &response) override;

private:
    std::optional<AccountSettings> m_accountSettings;
};

// PUT /users/<address> with the composed settings: success on 200 or 201.
class APP_EXPORT SetAccountSettingsRequest : public AbstractQelRequest {
public:
    // The body is composed here, so later changes to the settings do not reach this request.
    SetAccountSettingsRequest(
        const QString &email, const AccountSettings &settings, SystemService *systemService);

    bool success() const { return m_success; }
    const QByteArray &body() const { return m_body; }

    void handleResponse(const HttpResponse &response) override;

protected:
    QCoro::Task<QMap<QString, QString>> createHeaders() override;
    QCoro::Task<std::optional<RequestBody>> createBody() override;

private:
    QByteArray m_body;
    bool m_success = false;
};

// DELETE /notifications/push/subscriptions: every push subscription of the
// user. Success on 200, and on 404 (nothing left to delete).
class APP_EXPORT DeleteAllPushNotificationSubscriptionsRequest : public AbstractQelRequest {
public:
    explicit DeleteAllPushNotificationSubscriptionsRequest(SystemService *systemService);

    bool success() const { return m_success; }

    void handleResponse(const HttpResponse &response) override;

private:
    bool m_success = false;
};

// "/users/" + the address, made safe as one path segment.
APP_EXPORT QString accountSettingsPath(const QString &email);

} // namespace vantra
