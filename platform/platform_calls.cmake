# The platform calls the module imports, as the build and its checks need them. The libraries'
# calls come from their Windows module definition files beside this one (the one list of their
# names and ordinals); the kernel's calls are listed here.
#   include(platform/platform_calls.cmake)   also from cmake -P scripts

set(ZELMPI_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR})

# kernel32 and the C runtime on Windows, the POSIX stand-in elsewhere.
set(ZELMPI_KERNEL_CALLS Sleep GetTickCount _beginthread _endthread CreateFileA CloseHandle
    GetCommState SetCommState GetCommTimeouts SetCommTimeouts SetupComm ClearCommError ReadFile
    WriteFile SetCommBreak ClearCommBreak)

# The libraries whose import definitions sit in windows/<library>.def.
set(ZELMPI_PLATFORM_LIBRARIES huxpro w95_s7 komfort)

# The calls of a module definition file: their plain C names into names_var, and the ordinals
# of those exported by ordinal into ordinals_var (in the file's order).
function(zelmpi_def_calls def names_var ordinals_var)
  file(STRINGS ${def} lines REGEX "^[ \t]+[A-Za-z_]")
  set(names "")
  set(ordinals "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?([ \t]+@([0-9]+))?")
      list(APPEND names ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_4)
        list(APPEND ordinals ${CMAKE_MATCH_4})
      endif()
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ordinals_var} ${ordinals} PARENT_SCOPE)
endfunction()
