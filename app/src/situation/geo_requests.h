#pragma once

#include "app_export.h"
#include "situation_data.h"
#include "src/requests/simple_requests.h"

#include <QJsonObject>
#include <optional>

namespace vantra {

// The geocoding service's base address: the developer setting
// VANTRA_GEOCODER_URL, else the deployment setting; without a trailing slash.
APP_EXPORT QString geocoderBaseUrl();
// "Vantra/<version> (build <number>)", as the public geocoder's usage policy asks.
APP_EXPORT QString geocoderUserAgent();

// GET <geocoder>/search.php?q=<name>&polygon_geojson=1&format=json&polygon_threshold=0.0002:
// the first place found for a free-text name. Another host than the service:
// a failure to reach it leaves the connection status alone.
class APP_EXPORT GetAreaPositionRequest : public AbstractSimpleRequest {
public:
    explicit GetAreaPositionRequest(const QString &searchName, const QString &baseUrl = geocoderBaseUrl(),
        QNetworkAccessManager *customClient = nullptr);

    const std::optional<LatLng> &location() const { return m_location; }
    const std::optional<QJsonObject> &geometry() const { return m_geometry; }
    const std::optional<AreaType> &areaType() const { return m_areaType; }
    // No usable answer: not reached, a status other than 200, or a body that could not be read.
    bool failed() const { return m_failed; }

protected:
    QCoro::Task<QMap<QString, QString>> createHeaders() override;
    // Status 200 and a place list that is not empty: the first place. A body
    // that is not a list of objects, or a place without text coordinates, is a
    // ResponseTypeError for the caller of run().
    void handleResponse(const HttpResponse &response) override;
    QCoro::Task<void> handleError(std::exception_ptr error) override;

private:
    bool m_failed = false;
    std::optional<LatLng> m_location;
    std::optional<QJsonObject> m_geometry;
    std::optional<AreaType> m_areaType;
};

} // namespace vantra
