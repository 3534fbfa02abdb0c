# Keyboard operation: Enter and the context-menu key on the focused item, the focus indicator,
# the shortcuts overview.
target_sources(app PRIVATE
  common/keyboard/keyboard_navigation.h common/keyboard/keyboard_navigation.cpp
)
qt_target_qml_sources(app
  QML_FILES
    common/keyboard/FocusIndicator.qml
    common/keyboard/ShortcutsDialog.qml
    common/keyboard/FocusKeeper.qml
)
