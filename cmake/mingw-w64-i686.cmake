# Cross-compiles lead-echo for 32-bit Windows on x86 with Debian's
# MinGW-w64 (package g++-mingw-w64-i686-posix); CTest runs the tests under
# 32-bit Wine, in a prefix made with WINEARCH=win32:
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
