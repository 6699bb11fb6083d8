# Tests of tamsel-network (network/api): its logic in-process, and its HTTP contract by starting
# the program on free loopback ports with a fake stream server made in the test.
tamsel_test(api_logic_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_logic_test.cpp DEPENDS tamsel_network_core)
target_compile_definitions(api_logic_test PRIVATE
  TAMSEL_CATALOGUE_FILE="${PROJECT_SOURCE_DIR}/network/content/catalogue.json")
tamsel_test(api_server_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_server_test.cpp DEPENDS tamsel_network_core)
target_compile_definitions(api_server_test PRIVATE
  TAMSEL_NETWORK_PROGRAM="$<TARGET_FILE:tamsel-network>")
add_dependencies(api_server_test tamsel-network)
