# Account pages: the local settings page, the account security dialogs with the QR code of the
# authenticator registration, and the error presentation they share with the manage account page.
set(VANTRA_AUTHENTICATOR_STORE_URL
    "https://play.google.com/store/apps/details?id=com.google.android.apps.authenticator2" CACHE STRING
    "Store page of the authenticator app that the registration dialog links to")

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTRA_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

target_sources(app PRIVATE
  pages/settings/settings_page.h pages/settings/settings_page.cpp
  pages/manage_account/manage_account_errors.h pages/manage_account/manage_account_errors.cpp
  pages/account_security/account_security_operations.h pages/account_security/account_security_operations.cpp
  pages/account_security/account_security_dialogs.h pages/account_security/account_security_dialogs.cpp
  pages/account_security/qr_code_item.h pages/account_security/qr_code_item.cpp
)
qt_target_qml_sources(app
  QML_FILES
    pages/settings/SettingsPage.qml
    pages/settings/SettingsExpandableEntry.qml
    pages/account_security/AccountDialogFrame.qml
    pages/account_security/AccountTextField.qml
    pages/account_security/ChangePasswordDialog.qml
    pages/account_security/ChangePhoneNumberDialog.qml
    pages/account_security/VerifyPhoneNumberDialog.qml
    pages/account_security/RegisterSoftwareAuthenticatorDialog.qml
)
target_link_libraries(app PRIVATE PkgConfig::VANTRA_QRENCODE)
target_compile_definitions(app PRIVATE VANTRA_AUTHENTICATOR_STORE_URL="${VANTRA_AUTHENTICATOR_STORE_URL}")
