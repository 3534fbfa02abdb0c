# Debian package of the program: host, app library, secure-store plug-in, desktop entry,
# icon and licences. Everything lives below /usr/lib/vantra so the host finds the library
# next to itself (bin/../lib) exactly as in the build tree; /usr/bin/vantra points at it.
include(GNUInstallDirs)

set(_vantra_root "lib/vantra")
install(TARGETS Vantra RUNTIME DESTINATION "${_vantra_root}/bin" COMPONENT vantra)
install(TARGETS app LIBRARY DESTINATION "${_vantra_root}/lib" COMPONENT vantra)
if(TARGET vantra_secure_storage)
  install(TARGETS vantra_secure_storage LIBRARY DESTINATION "${_vantra_root}/lib" NAMELINK_SKIP COMPONENT vantra)
endif()

# The host resolves its own path through the link, so the library is found next to the real
# file. Relative, so the unpacked tree works wherever it lies.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
file(CREATE_LINK "../${_vantra_root}/bin/Vantra" "${CMAKE_BINARY_DIR}/packaging/vantra" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/packaging/vantra" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT vantra)

install(FILES "${CMAKE_SOURCE_DIR}/packaging/vantra.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT vantra)
install(FILES "${CMAKE_SOURCE_DIR}/assets/Vantra_250e_32bit.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/pixmaps" RENAME vantra.png COMPONENT vantra)

set(_vantra_doc "${CMAKE_INSTALL_DATADIR}/doc/vantra")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION "${_vantra_doc}" COMPONENT vantra)
install(FILES
    "${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE.Roboto.txt"
    "${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE.MaterialIcons.txt"
    "${CMAKE_SOURCE_DIR}/assets/geojson/LICENSE.world-atlas.txt"
    "${CMAKE_SOURCE_DIR}/assets/geojson/SOURCE.txt"
    "${CMAKE_SOURCE_DIR}/assets/geojson/quellenvermerk_datenlizenz_deutschland.txt"
    "${CMAKE_SOURCE_DIR}/assets/geojson/datenlizenz_deutschland_v2_0.pdf"
    "${CMAKE_SOURCE_DIR}/assets/geojson/datenlizenz_deutschland_v2_0_eng.pdf"
  DESTINATION "${_vantra_doc}/licenses" COMPONENT vantra)

set(CPACK_GENERATOR "DEB")
# Only the program: the dev stack's own install rules stay out of the package.
set(CPACK_COMPONENTS_ALL vantra)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME "vantra")
set(CPACK_PACKAGE_VENDOR "Vantra")
set(CPACK_PACKAGE_CONTACT "Vantra <support@vantra.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Vantra situation board")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${VANTRA_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
# Loaded at run time, so the library scan cannot see them: the QML modules the pages
# import, the image-format plug-in for SVG and the platform plug-ins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtqml, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop client of the Vantra situation board\n Follows, area by area, a situation index classified green, yellow or red,\n explained by a tree of factors and signals, with a map, alerts and group management.")
include(CPack)
