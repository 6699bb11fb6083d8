# tamsel_library(NAME SOURCES... DEPENDS targets... [PRIVATE_DEPENDS targets...])
# One static library per subsystem folder; headers are included as "folder/file.h" from src/.
# DEPENDS are what the library's headers expose to its users; PRIVATE_DEPENDS are used by its
# sources only and stay invisible to the libraries above it, so the build keeps the layering.
function(tamsel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# tamsel_test(NAME SOURCES... DEPENDS targets... [GUI] [LABELS labels...])
# A GoogleTest executable whose main runs inside a Qt event loop (QApplication on the offscreen
# platform with GUI, QCoreApplication otherwise). Every test case becomes its own CTest entry.
function(tamsel_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE tamsel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE tamsel_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The environment (offscreen platform, source and build folders) is set by the shared test main:
  # a list-valued ENVIRONMENT does not survive gtest_discover_tests.
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
