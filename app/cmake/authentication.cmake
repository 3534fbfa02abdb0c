# Authentication: the identity-pool client, the provider and the session orchestration.
target_sources(app PRIVATE
  authentication/authentication_exceptions.h authentication/authentication_exceptions.cpp
  src/authentication/session_clock.h src/authentication/session_clock.cpp
  src/authentication/acid_authentication_provider.h src/authentication/acid_authentication_provider.cpp
  src/authentication/cognito_user_custom_additions.h src/authentication/cognito_user_custom_additions.cpp
  src/authentication/mfa_switch.h src/authentication/mfa_switch.cpp
  src/authentication/userpool/cognito_client_exceptions.h src/authentication/userpool/cognito_client_exceptions.cpp
  src/authentication/userpool/srp_client.h src/authentication/userpool/srp_client.cpp
  src/authentication/userpool/cognito_user_session.h src/authentication/userpool/cognito_user_session.cpp
  src/authentication/userpool/cognito_storage.h
  src/authentication/userpool/cognito_client.h src/authentication/userpool/cognito_client.cpp
  src/authentication/userpool/cognito_user_pool.h src/authentication/userpool/cognito_user_pool.cpp
  src/authentication/userpool/cognito_user.h src/authentication/userpool/cognito_user.cpp
  src/system/system_service_session.cpp
)
