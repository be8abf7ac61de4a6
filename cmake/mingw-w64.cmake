# Cross-compiles lead-echo for Windows on a processor of cmake/windows.tsv
# with Debian's MinGW-w64, whose triplet its row gives:
#   cmake -S . -B build-windows-x86_64 --toolchain cmake/mingw-w64.cmake -DLEAD_ECHO_TARGET=x86_64
# The programs are linked statically, so they run
# without MinGW's DLLs, and CTest runs the tests under Wine. The linker
# leaves its time stamp out of the program's header, so that the same
# sources give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)

include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
lead_echo_target()
set(CMAKE_SYSTEM_PROCESSOR ${LEAD_ECHO_TARGET})
lead_echo_target_column(windows_column triplet LEAD_ECHO_MINGW_TRIPLET)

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
