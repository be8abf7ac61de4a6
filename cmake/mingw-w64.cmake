# Shared by the toolchain files of the Windows builds, which set
# CMAKE_SYSTEM_PROCESSOR before including it; the triplet of Debian's
# MinGW-w64 compiler for that processor comes from its row of
# cmake/windows.tsv. The programs are linked statically, so they run
# without MinGW's DLLs, and CTest runs the tests under Wine. The linker
# leaves its time stamp out of the program's header, so that the same
# sources give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)

# A function, so that the variables it reads the table into stay out of the
# project's scope.
function(lead_echo_windows_triplet processor result)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows.tsv rows REGEX "^[^#]")
  list(POP_FRONT rows heading)
  string(REGEX REPLACE "[ \t]+" ";" heading "${heading}")
  list(FIND heading processor processor_column)
  list(FIND heading triplet triplet_column)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(GET row ${processor_column} row_processor)
    if(row_processor STREQUAL processor)
      list(GET row ${triplet_column} triplet)
      set(${result} ${triplet} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "cmake/windows.tsv has no row of ${processor}")
endfunction()
lead_echo_windows_triplet(${CMAKE_SYSTEM_PROCESSOR} LEAD_ECHO_MINGW_TRIPLET)

set(CMAKE_C_COMPILER ${LEAD_ECHO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEAD_ECHO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LEAD_ECHO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LEAD_ECHO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
