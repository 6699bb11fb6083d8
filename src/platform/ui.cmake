# Clipboard and haptics seams (the real clipboard needs QtGui).
tamsel_library(tamsel_platform_ui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp ${CMAKE_CURRENT_LIST_DIR}/clipboard.h
    ${CMAKE_CURRENT_LIST_DIR}/haptics.cpp ${CMAKE_CURRENT_LIST_DIR}/haptics.h
  DEPENDS Qt6::Gui)
