# Map: geographic information of areas (outline documents, geocoding), the map component and the map view.
set(VANTRA_GEOCODER_URL "https://nominatim.openstreetmap.org" CACHE STRING
    "Geocoding search service for areas without a shipped outline")
target_sources(app PRIVATE
  src/situation/open_street_map_parser.h src/situation/open_street_map_parser.cpp
  src/situation/geo_requests.h src/situation/geo_requests.cpp
  src/situation/outline_document.h src/situation/outline_document.cpp
  src/situation/map_info_provider.h src/situation/map_info_provider.cpp
  common/widgets/map/map_geometry.h common/widgets/map/map_geometry.cpp
  common/widgets/map/map_item.h common/widgets/map/map_item.cpp
  common/widgets/map/map_nodes.h common/widgets/map/map_nodes.cpp
  common/widgets/map/map_labels.h common/widgets/map/map_labels.cpp
  pages/map/map_view.h pages/map/map_view.cpp
)
qt_target_qml_sources(app
  QML_FILES
    common/widgets/map/MapAttribution.qml
    pages/map/MapView.qml
)
target_compile_definitions(app PRIVATE VANTRA_GEOCODER_URL="${VANTRA_GEOCODER_URL}")
# The outline documents (about 7 MB of JSON): linked in as an object file, not
# compiled as a C++ array, and compressed.
file(GLOB _vantra_outline_documents CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/geojson/*.json")
qt_add_resources(app "vantra_outlines"
  PREFIX "/"
  BASE "${CMAKE_SOURCE_DIR}"
  BIG_RESOURCES
  FILES ${_vantra_outline_documents})
