# The release for integrators (cpack -G ZIP in the build folder), once every shipped target
# exists: zelmpi-<version>-win32.zip with stripped binaries, and
# zelmpi-<version>-win32-symbols.zip with their debug information in the same layout
# (<binary>.debug, found through each binary's .gnu_debuglink when unpacked beside it). Each
# shipped binary carries a version resource. Included by the top-level CMakeLists.txt for WIN32.
#
#   zelmpi.dll, README.md, CHANGES.md   the module and what to read
#   simulator/                          stand-ins, zelhost.exe and the examples: for trying the
#                                       module only, never for a real plant
#   ethernet/                           the Ethernet PLC library, its note, an example station
#                                       map
# Every shipped binary is our own code: no licence of others ships with them.

find_program(ZELMPI_OBJCOPY NAMES ${CMAKE_OBJCOPY} i686-w64-mingw32-objcopy REQUIRED)
set(ZELMPI_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
set(ZELMPI_RELEASE_OUTPUTS "")
set(ZELMPI_COPYRIGHT "(c) zelmpi developers")

# zelmpi_ship(TARGET FILE_NAME DESTINATION DESCRIPTION COPYRIGHT): the target's version
# resource, and its stripped copy and symbols for the archives.
function(zelmpi_ship target file_name destination description copyright)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZELMPI_RC_FILE_TYPE 1)
  else()
    set(ZELMPI_RC_FILE_TYPE 2)
  endif()
  set(ZELMPI_RC_FILE_NAME ${file_name})
  set(ZELMPI_RC_DESCRIPTION ${description})
  set(ZELMPI_RC_COPYRIGHT ${copyright})
  set(rc ${PROJECT_BINARY_DIR}/version_resources/${target}.rc)
  set(resource ${PROJECT_BINARY_DIR}/version_resources/${target}.res.o)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  # windres's default preprocessor is the win32-thread gcc; the build's own compiler does.
  add_custom_command(OUTPUT ${resource}
    COMMAND ${CMAKE_RC_COMPILER} --preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E
            --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            --input-format=rc --output-format=coff -i ${rc} -o ${resource}
    DEPENDS ${rc} VERBATIM
    COMMENT "Version resource of ${file_name}")
  add_custom_target(${target}_version_resource DEPENDS ${resource})
  add_dependencies(${target} ${target}_version_resource)
  target_link_libraries(${target} PRIVATE ${resource})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${resource})

  set(dir ${ZELMPI_RELEASE_DIR}/${destination})
  set(shipped ${dir}/${file_name})
  add_custom_command(OUTPUT ${shipped} ${shipped}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${ZELMPI_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${shipped}.debug
    COMMAND ${ZELMPI_OBJCOPY} --strip-all --add-gnu-debuglink=${shipped}.debug
            $<TARGET_FILE:${target}> ${shipped}
    DEPENDS ${target} VERBATIM
    COMMENT "Stripped ${destination}/${file_name} and its symbols")
  set(ZELMPI_RELEASE_OUTPUTS ${ZELMPI_RELEASE_OUTPUTS} ${shipped} ${shipped}.debug PARENT_SCOPE)
  if(type STREQUAL "EXECUTABLE")
    install(PROGRAMS ${shipped} DESTINATION ${destination} COMPONENT module)
  else()
    install(FILES ${shipped} DESTINATION ${destination} COMPONENT module)
  endif()
  install(FILES ${shipped}.debug DESTINATION ${destination} COMPONENT symbols)
endfunction()

zelmpi_ship(zelmpi zelmpi.dll . "zelmpi: Siemens S7 MPI communication driver module"
  "${ZELMPI_COPYRIGHT}")
zelmpi_ship(huxpro HUXPRO.dll simulator
  "zelmpi simulator: stand-in of the host runtime, never for a plant" "${ZELMPI_COPYRIGHT}")
zelmpi_ship(w95_s7 w95_s7.dll simulator
  "zelmpi simulator: simulated S7 PLCs, never for a plant" "${ZELMPI_COPYRIGHT}")
zelmpi_ship(komfort komfort.dll simulator
  "zelmpi simulator: PLC real conversions" "${ZELMPI_COPYRIGHT}")
zelmpi_ship(zelhost zelhost.exe simulator "zelhost: host simulator for the zelmpi module"
  "${ZELMPI_COPYRIGHT}")
zelmpi_ship(w95_s7_ethernet w95_s7.dll ethernet
  "zelmpi Ethernet PLC library: S7 PLCs over ISO-on-TCP" "${ZELMPI_COPYRIGHT}")
zelmpi_ship(komfort_ethernet komfort.dll ethernet
  "zelmpi Ethernet PLC library: PLC real conversions" "${ZELMPI_COPYRIGHT}")
add_custom_target(zelmpi_release_binaries ALL DEPENDS ${ZELMPI_RELEASE_OUTPUTS})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGES.md DESTINATION .
  COMPONENT module)
file(GLOB ZELMPI_EXAMPLE_TAGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.tags)
install(FILES ${PROJECT_SOURCE_DIR}/examples/ravUDE01.int ${PROJECT_SOURCE_DIR}/examples/demo_plant.sim
  ${ZELMPI_EXAMPLE_TAGS} DESTINATION simulator COMPONENT module)
install(FILES ${PROJECT_SOURCE_DIR}/ethernet/package/README.txt
  ${PROJECT_SOURCE_DIR}/ethernet/package/w95_s7_stations.example.txt
  DESTINATION ethernet COMPONENT module)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zelmpi)
set(CPACK_PACKAGE_VENDOR "zelmpi developers")
set(CPACK_PACKAGE_FILE_NAME zelmpi-${ZELMPI_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# One archive per component, only these two (not the project's other install rules).
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL module symbols)
set(CPACK_ARCHIVE_MODULE_FILE_NAME zelmpi-${ZELMPI_VERSION}-win32)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME zelmpi-${ZELMPI_VERSION}-win32-symbols)
include(CPack)
