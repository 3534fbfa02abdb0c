# Situation data: model, parsers, requests, service and its models; desktop notifications.
find_package(simdjson REQUIRED)
target_sources(app PRIVATE
  src/situation/situation_clock.h src/situation/situation_clock.cpp
  src/situation/situation_data.h src/situation/situation_data.cpp
  src/situation/factor_signal_data.h src/situation/factor_signal_data.cpp
  src/situation/situation_data_parser.h src/situation/situation_data_parser.cpp
  src/situation/factor_signal_data_parser.h src/situation/factor_signal_data_parser.cpp
  src/situation/situation_requests.h src/situation/situation_requests.cpp
  src/situation/situation_models.h src/situation/situation_models.cpp
  src/situation/situation_trend.h src/situation/situation_trend.cpp
  src/situation/situation_service.h src/situation/situation_service.cpp
  src/notifications/notification_service.h src/notifications/notification_service.cpp
  src/notifications/desktop_alerts.h src/notifications/desktop_alerts.cpp
  src/notifications/desktop_notifier.h src/notifications/desktop_notifier.cpp
  src/notifications/tray_status.h src/notifications/tray_status.cpp
)
target_link_libraries(app PRIVATE simdjson::simdjson Qt6::DBus)
