# Fails unless each of LIBRARIES ('|'-separated) exports exactly the calls of the matching
# entry of EXPECTED ('|'-separated lists of ','-separated names) in its dynamic symbol table.
include(${CMAKE_CURRENT_LIST_DIR}/../../defined_dynamic_symbols.cmake)
string(REPLACE "|" ";" libraries "${LIBRARIES}")
string(REPLACE "|" ";" expected_sets "${EXPECTED}")
foreach(library expected IN ZIP_LISTS libraries expected_sets)
  zelmpi_defined_dynamic_symbols(${library} exports)
  string(REPLACE "," ";" expected "${expected}")
  list(SORT expected)
  if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "${library} must export exactly ${expected}; it exports ${exports}")
  endif()
  message(STATUS "${library}: ${exports}")
endforeach()
