# Fails unless MODULE's dynamic symbol table defines ZelMain and nothing else, leaves the
# platform calls named in IMPORTS undefined, and defines none of those in NEVER_DEFINED.
include(${CMAKE_CURRENT_LIST_DIR}/defined_dynamic_symbols.cmake)
zelmpi_defined_dynamic_symbols(${MODULE} exports)
if(NOT exports STREQUAL "ZelMain")
  message(FATAL_ERROR "The module must export ZelMain alone; it exports: ${exports}")
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE} OUTPUT_VARIABLE undefined)
foreach(call IN LISTS IMPORTS)
  if(NOT undefined MATCHES "U ${call}(@|\n)")
    message(FATAL_ERROR "The module does not import ${call}:\n${undefined}")
  endif()
endforeach()
# Calls the module may leave out, but never carry a definition of (its whole symbol table,
# hidden symbols included).
execute_process(COMMAND ${NM} --defined-only ${MODULE} OUTPUT_VARIABLE all_defined)
foreach(call IN LISTS IMPORTS NEVER_DEFINED)
  if(all_defined MATCHES " [A-Za-z] ${call}\n")
    message(FATAL_ERROR "The module defines the platform call ${call} itself")
  endif()
endforeach()
message(STATUS "exports: ${exports}")
