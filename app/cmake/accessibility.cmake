# Screen readers: the announcement of a status change that a refresh brings to the selected area.
target_sources(app PRIVATE
  src/accessibility/status_announcer.h src/accessibility/status_announcer.cpp
)
