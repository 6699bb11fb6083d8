# The program's version as everything shown to people carries it, from the project's version
# (project(VERSION) in the root CMakeLists.txt) and TAMSEL_BUILD_NUMBER:
#   TAMSEL_DISPLAY_VERSION  MAJOR.MINOR.PATCH+BUILD (--version, the package, the metainfo, the
#                           Windows resource's texts)
#   TAMSEL_RC_VERSION       MAJOR,MINOR,PATCH,BUILD (the Windows resource's numbers)
# and the header tamsel_version.h in TAMSEL_GENERATED_DIR. The Windows host's own project includes
# this file as well, with the version handed over by the main build.
if(NOT DEFINED PROJECT_VERSION_PATCH OR PROJECT_VERSION_PATCH STREQUAL "" OR NOT DEFINED TAMSEL_BUILD_NUMBER)
  message(FATAL_ERROR "cmake/version.cmake needs project(VERSION MAJOR.MINOR.PATCH) and TAMSEL_BUILD_NUMBER")
endif()
if(NOT TAMSEL_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "TAMSEL_BUILD_NUMBER must be a whole number, not '${TAMSEL_BUILD_NUMBER}'")
endif()
set(TAMSEL_DISPLAY_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}+${TAMSEL_BUILD_NUMBER}")
set(TAMSEL_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${TAMSEL_BUILD_NUMBER}")
set(TAMSEL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tamsel_version.h.in ${TAMSEL_GENERATED_DIR}/tamsel_version.h @ONLY)
