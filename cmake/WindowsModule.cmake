# The module as the host loads it on 32-bit Windows, and the stand-ins as Windows DLLs with the
# vendor's names, ordinals and calling conventions. Included by src/CMakeLists.txt for WIN32.

# Import libraries of the DLLs the module uses, from the platform's module definition files: the
# host runtime by name (cdecl), the PLC library by ordinal only (stdcall, NONAME).
set(ZELMPI_IMPORT_DIR ${CMAKE_BINARY_DIR}/imports)
set(ZELMPI_IMPORT_LIBRARIES "")
foreach(library IN LISTS ZELMPI_PLATFORM_LIBRARIES)
  set(def ${ZELMPI_PLATFORM_DIR}/windows/${library}.def)
  set(archive ${ZELMPI_IMPORT_DIR}/lib${library}_imports.a)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELMPI_IMPORT_DIR}
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${archive}
    DEPENDS ${def} VERBATIM
    COMMENT "Import library of ${library} from ${library}.def")
  list(APPEND ZELMPI_IMPORT_LIBRARIES ${archive})
endforeach()
add_custom_target(zelmpi_import_libraries DEPENDS ${ZELMPI_IMPORT_LIBRARIES})

# zelmpi.dll exports exactly "ZelMain" (the .def maps it to the stdcall ZelMain@4); the C and
# C++ runtimes of the compiler are linked in, so only Windows system DLLs remain to be found.
target_sources(zelmpi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/entry/zelmpi.def)
add_dependencies(zelmpi zelmpi_import_libraries)
target_link_libraries(zelmpi PRIVATE ${ZELMPI_IMPORT_LIBRARIES})
target_link_options(zelmpi PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(zelmpi PROPERTIES PREFIX "" OUTPUT_NAME zelmpi
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/entry/zelmpi.def)
# The linker's import library would offer the undecorated ZelMain, which a stdcall caller
# (ZelMain@4) does not find: our programs that link the module get this one instead.
add_custom_command(TARGET zelmpi POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} -k -d ${PROJECT_SOURCE_DIR}/cmake/windows/zelmpi_callers.def
          -l $<TARGET_LINKER_FILE:zelmpi>
  VERBATIM)

# The host runtime's stand-in under its vendor's file name (the PLC library's DLLs: plc_library/).
set_target_properties(huxpro PROPERTIES PREFIX "" OUTPUT_NAME HUXPRO)
target_link_options(huxpro PRIVATE -static -static-libgcc -static-libstdc++)

# The driver code for the unit tests, compiled once more: windows.h declares the kernel calls as
# dllimport, so a test program cannot define them itself. Here they are renamed ZelFake<call>;
# the fake kernel (tests/fakes/fake_kernel.cpp) defines them and their import slots, while
# GoogleTest and the C++ runtime in the same program keep the real kernel32.
set_property(TARGET zelmpi_core PROPERTY SOURCES ${ZELMPI_SOURCES})
foreach(call IN LISTS ZELMPI_KERNEL_CALLS)
  target_compile_definitions(zelmpi_core PRIVATE ${call}=ZelFake${call})
endforeach()
target_link_libraries(zelmpi_core PRIVATE zelmpi_warnings zelmpi_version)
