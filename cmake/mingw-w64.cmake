# Shared by the toolchain files of the Windows builds, which set
# CMAKE_SYSTEM_PROCESSOR before including it; the triplet of Debian's
# MinGW-w64 compiler for that processor comes from its row of
# cmake/windows.tsv. The programs are linked statically, so they run
# without MinGW's DLLs, and CTest runs the tests under Wine. The linker
# leaves its time stamp out of the program's header, so that the same
# sources give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)

include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
lead_echo_table_lookup(windows.tsv processor ${CMAKE_SYSTEM_PROCESSOR} triplet LEAD_ECHO_MINGW_TRIPLET)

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
