# Briefing: the selected area's situation as a PDF (status, trend, map excerpt, factors, signals).
target_sources(app PRIVATE
  src/briefing/briefing.h src/briefing/briefing.cpp
  pages/situation/briefing_controller.h pages/situation/briefing_controller.cpp
)
