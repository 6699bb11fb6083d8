# The test-support library, linked only into tests and into benchmarks that drive the logic in
# virtual time, never into the program: the test doubles of the seams (HTTP client, audio player,
# audio session), VirtualTime, the helpers for waiting on coroutines and serving HTTP on 127.0.0.1,
# and the GoogleTest printers. Headers keep their paths: "platform/virtual_time.h", "async_wait.h".
# Included from tests/support and from benchmarks that need it; defined once.
include_guard(GLOBAL)

add_library(tamsel_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/platform/virtual_time.cpp ${CMAKE_CURRENT_LIST_DIR}/platform/virtual_time.h
  ${CMAKE_CURRENT_LIST_DIR}/platform/fake_http_client.h
  ${CMAKE_CURRENT_LIST_DIR}/platform/fake_audio_player.h
  ${CMAKE_CURRENT_LIST_DIR}/platform/fake_audio_session.h
  ${CMAKE_CURRENT_LIST_DIR}/async_wait.h ${CMAKE_CURRENT_LIST_DIR}/fake_playback.h
  ${CMAKE_CURRENT_LIST_DIR}/await_task.h
  ${CMAKE_CURRENT_LIST_DIR}/local_http_server.h
  ${CMAKE_CURRENT_LIST_DIR}/test_printers.h)
target_include_directories(tamsel_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tamsel_test_support PUBLIC tamsel_platform tamsel_platform_media Qt6::Core QCoro6::Core)
