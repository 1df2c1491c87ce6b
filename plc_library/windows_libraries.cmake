# The PLC libraries as Windows DLLs: the vendor's calls by ordinal only (the platform's module
# definitions), then each w95_s7's own calls for host programs by name; everything linked in
# statically. Included by plc_library/CMakeLists.txt for WIN32, which calls it beside each target.

# zelmpi_windows_plc_library(TARGET VENDOR_DEF [OWN_DEF]): the DLL's exports, the vendor's list
# with the library's own calls added.
function(zelmpi_windows_plc_library target vendor_def)
  set(def ${vendor_def})
  if(ARGC GREATER 2)
    set(own_def ${ARGV2})
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    file(READ ${vendor_def} vendor_calls)
    file(STRINGS ${own_def} own_calls REGEX "^[ \t]+[A-Za-z_]")
    list(JOIN own_calls "\n" own_calls)
    file(CONFIGURE OUTPUT ${def} CONTENT "@vendor_calls@@own_calls@\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vendor_def} ${own_def})
  endif()
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
