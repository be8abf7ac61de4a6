# Shared by the toolchain files, cmake/linux-cross.cmake, linux-musl.cmake
# and mingw-w64.cmake, which look up their target's row in
# cmake/architectures.tsv or cmake/windows.tsv: tables of columns separated
# by spaces or tabs, a heading row that names them, and comment lines that
# start with #.

# The target that a toolchain file builds for, LEAD_ECHO_TARGET: the first
# column of its row (Debian's name of a Linux architecture, or a Windows
# processor), given with -D or, as CMake takes CMAKE_TOOLCHAIN_FILE, in the
# environment. try_compile's projects are given it too.
macro(lead_echo_target)
  if(NOT LEAD_ECHO_TARGET)
    set(LEAD_ECHO_TARGET "$ENV{LEAD_ECHO_TARGET}")
  endif()
  if(NOT LEAD_ECHO_TARGET)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} builds for the row that -DLEAD_ECHO_TARGET names")
  endif()
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LEAD_ECHO_TARGET)
endmacro()

# Sets result to the value in column value_column of the row of table whose
# column key_column is key; a table without that row is a fatal error. A
# function, so that the variables it reads the table into stay out of the
# caller's scope.
function(lead_echo_table_lookup table key_column key value_column result)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${table} rows REGEX "^[^#]")
  list(POP_FRONT rows heading)
  string(REGEX REPLACE "[ \t]+" ";" heading "${heading}")
  list(FIND heading ${key_column} key_index)
  list(FIND heading ${value_column} value_index)
  if(key_index EQUAL -1 OR value_index EQUAL -1)
    message(FATAL_ERROR "cmake/${table} has no column ${key_column} or ${value_column}")
  endif()
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(GET row ${key_index} row_key)
    if(row_key STREQUAL key)
      list(GET row ${value_index} value)
      set(${result} ${value} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "cmake/${table} has no row whose ${key_column} is ${key}")
endfunction()
