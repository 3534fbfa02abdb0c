# Situation display and dashboard: situation cards, status indicators, the situation view with its
# signal cards and tables, the dashboard page and the area choice page.
target_sources(app PRIVATE
  common/widgets/status_indicators.h common/widgets/status_indicators.cpp
  common/widgets/situation_card.h common/widgets/situation_card.cpp
  common/widgets/trend_chart.h common/widgets/trend_chart.cpp
  pages/situation/signal_presentation.h pages/situation/signal_presentation.cpp
  pages/situation/situation_view_controller.h pages/situation/situation_view_controller.cpp
  pages/all_areas/all_areas_page.h pages/all_areas/all_areas_page.cpp
  pages/dashboard/dashboard_controller.h pages/dashboard/dashboard_controller.cpp
)
qt_target_qml_sources(app
  QML_FILES
    common/widgets/SituationCard.qml
    common/widgets/StatusCircle.qml
    common/widgets/PulseEffect.qml
    common/widgets/FactorStatusInfoIconWithTooltip.qml
    common/widgets/SessionTrend.qml
    pages/situation/SituationView.qml
    pages/situation/SignalCard.qml
    pages/situation/SignalTable.qml
    pages/all_areas/AllAreasPage.qml
    pages/all_areas/AreaListItem.qml
)
