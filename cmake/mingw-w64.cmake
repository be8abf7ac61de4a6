# Cross-compiles lead-echo for Windows on a processor of cmake/windows.tsv
# with Debian's MinGW-w64, whose triplet its row gives:
#   cmake -S . -B build-windows-x86_64 --toolchain cmake/mingw-w64.cmake -DLEAD_ECHO_TARGET=x86_64
# The programs are linked statically, so they run without MinGW's DLLs,
# and CTest runs the tests under Wine (the emulator, which
# `cmake -DLEAD_ECHO_TARGET=x86_64 -P cmake/mingw-w64.cmake` prints). The
# linker leaves its time stamp out of the program's header, so that the
# same sources give the same bytes.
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
# Wine without address randomization: Debian's Wine 8.0 has no preloader
# to reserve Windows' fixed addresses first, and about one start in 2,500
# the heap of wine64, placed at random in the GiB above it, covers the
# shared user data at 0x7ffe0000, and Wine stops before the program runs
# ("failed to map the shared user data").
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
