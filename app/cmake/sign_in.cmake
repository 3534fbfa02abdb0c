# Sign-in: the login page, the login-in-progress page with its challenge dialogs, the password
# reset dialogs and the identity confirmation used before sensitive account actions.
target_sources(app PRIVATE
  common/confirm_identity/sign_in_services.h common/confirm_identity/sign_in_services.cpp
  common/mfa_check.h common/mfa_check.cpp
  pages/login/login_page.h pages/login/login_page.cpp
  pages/login_in_progress/login_in_progress_page.h pages/login_in_progress/login_in_progress_page.cpp
  pages/password_reset/password_reset_dialogs.h pages/password_reset/password_reset_dialogs.cpp
)
qt_target_qml_sources(app
  QML_FILES
    pages/login/DecoratedTextField.qml
    pages/login/OutlinedButton.qml
    pages/login/SignInDialogFrame.qml
    pages/login_in_progress/LoginInProgressPage.qml
    pages/password_reset/StartResetPasswordDialog.qml
    pages/password_reset/FinishResetPasswordDialog.qml
    common/confirm_identity/ConfirmIdentifyDialog.qml
    common/confirm_identity/ConfirmMfaCodeDialog.qml
)
