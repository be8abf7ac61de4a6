# Cross-compiles lead-echo for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64-posix); CTest runs the tests under 64-bit
# Wine:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
