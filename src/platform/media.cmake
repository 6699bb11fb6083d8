# Media seams: the audio player (GStreamer behind it) and the audio session.
tamsel_library(tamsel_platform_media
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/event_stream.h
    ${CMAKE_CURRENT_LIST_DIR}/completion.h
    ${CMAKE_CURRENT_LIST_DIR}/audio_player.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_player.h
    ${CMAKE_CURRENT_LIST_DIR}/gst_runtime.cpp ${CMAKE_CURRENT_LIST_DIR}/gst_runtime.h
    ${CMAKE_CURRENT_LIST_DIR}/gst_audio_player.cpp ${CMAKE_CURRENT_LIST_DIR}/gst_audio_player.h
    ${CMAKE_CURRENT_LIST_DIR}/audio_session.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_session.h
  DEPENDS tamsel_platform Qt6::Core QCoro6::Core
  PRIVATE_DEPENDS PkgConfig::GSTREAMER)
