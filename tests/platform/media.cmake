# Media seams: event streams, and the GStreamer player against a local live stream.
add_library(tamsel_test_stream_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/test_stream_server.cpp ${CMAKE_CURRENT_LIST_DIR}/test_stream_server.h)
target_include_directories(tamsel_test_stream_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tamsel_test_stream_server PUBLIC Qt6::Core Qt6::Network QCoro6::Core tamsel_platform_media)

tamsel_test(media_platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_test.cpp
  DEPENDS tamsel_platform_media tamsel_test_stream_server PkgConfig::GSTREAMER Qt6::Network
  TIMEOUT 180)
