# User management: groups, members, their requests and service; the user management page.
target_sources(app PRIVATE
  src/usermanagement/group_data.h
  src/usermanagement/usermanagement_exceptions.h src/usermanagement/usermanagement_exceptions.cpp
  src/usermanagement/usermanagement_parser.h src/usermanagement/usermanagement_parser.cpp
  src/usermanagement/usermanagement_requests.h src/usermanagement/usermanagement_requests.cpp
  src/usermanagement/usermanagement_service.h src/usermanagement/usermanagement_service.cpp
  pages/user_management/user_management_page.h pages/user_management/user_management_page.cpp
)
