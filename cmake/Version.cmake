# The release's version, written once in project() at the top of the build: the module's
# banner, zelhost's --version, the Windows version resources and the release archive's name
# all take it from here.
set(ZELMPI_VERSION ${PROJECT_VERSION})
# The banner's form: 8.0.0 is "8.00".
set(ZELMPI_BANNER_VERSION
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelmpi_version.h.in
  ${PROJECT_BINARY_DIR}/generated/zelmpi_version.h @ONLY)
add_library(zelmpi_version INTERFACE)
target_include_directories(zelmpi_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
