# Account settings and alerts: the account settings record, its wire format and requests, the
# account service, and the notification configuration page.
target_sources(app PRIVATE
  src/account/account_data.h src/account/account_data.cpp
  src/account/account_data_comparser.h src/account/account_data_comparser.cpp
  src/account/account_requests.h src/account/account_requests.cpp
  src/account/account_service.h src/account/account_service.cpp
)
target_sources(app PRIVATE
  pages/notification_configuration/notification_configuration_page.h
  pages/notification_configuration/notification_configuration_page.cpp
)
qt_target_qml_sources(app
  QML_FILES
    pages/notification_configuration/NotificationConfigurationPage.qml
    pages/notification_configuration/NotificationConfigurationArea.qml
)
