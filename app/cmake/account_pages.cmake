# Account pages: the local settings page, the manage account page, the account security dialogs with
# the QR code of the authenticator registration, and the navigation drawer that leads to them.
set(VANTRA_AUTHENTICATOR_STORE_URL
    "https://play.google.com/store/apps/details?id=com.google.android.apps.authenticator2" CACHE STRING
    "Store page of the authenticator app that the registration dialog links to")

# The maker's notice in the drawer's footer; %1 becomes the current year.
set(VANTRA_MAKER_NOTICE "© %1 Corvexa" CACHE STRING
    "Maker's notice in the navigation drawer's footer (%1: the current year)")

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTRA_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

target_sources(app PRIVATE
  pages/settings/settings_page.h pages/settings/settings_page.cpp
  pages/manage_account/manage_account_errors.h pages/manage_account/manage_account_errors.cpp
  pages/manage_account/manage_account_services.h pages/manage_account/manage_account_services.cpp
  pages/manage_account/manage_account_page.h pages/manage_account/manage_account_page.cpp
  common/widgets/drawer/drawer_menu.h common/widgets/drawer/drawer_menu.cpp
  pages/account_security/account_security_operations.h pages/account_security/account_security_operations.cpp
  pages/account_security/account_security_dialogs.h pages/account_security/account_security_dialogs.cpp
  pages/account_security/qr_code_item.h pages/account_security/qr_code_item.cpp
)
qt_target_qml_sources(app
  QML_FILES
    pages/settings/SettingsPage.qml
    pages/settings/SettingsExpandableEntry.qml
    pages/manage_account/ManageAccountPage.qml
    common/widgets/drawer/DrawerMenu.qml
    common/widgets/drawer/PopupMenuNavItem.qml
    common/widgets/drawer/PopupMenuStaticItem.qml
    pages/account_security/AccountDialogFrame.qml
    pages/account_security/AccountTextField.qml
    pages/account_security/ChangePasswordDialog.qml
    pages/account_security/ChangePhoneNumberDialog.qml
    pages/account_security/VerifyPhoneNumberDialog.qml
    pages/account_security/RegisterSoftwareAuthenticatorDialog.qml
)
target_link_libraries(app PRIVATE PkgConfig::VANTRA_QRENCODE)
target_compile_definitions(app PRIVATE VANTRA_AUTHENTICATOR_STORE_URL="${VANTRA_AUTHENTICATOR_STORE_URL}"
  VANTRA_MAKER_NOTICE="${VANTRA_MAKER_NOTICE}")
