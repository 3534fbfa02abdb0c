# Account settings and alerts: the account settings record, its wire format and requests, the
# account service, and the notification configuration page.
target_sources(app PRIVATE
  src/account/account_data.h src/account/account_data.cpp
  src/account/account_data_comparser.h src/account/account_data_comparser.cpp
  src/account/account_requests.h src/account/account_requests.cpp
  src/account/account_service.h src/account/account_service.cpp
)
