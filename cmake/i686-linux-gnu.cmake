# Cross-compiles lead-echo for Linux on 32-bit x86 (i386) with Debian's
# g++-i686-linux-gnu; an x86-64 kernel runs the programs itself, so CTest
# runs the tests natively, on Debian's C library of i386 (libc6:i386):
#   cmake -S . -B build-i386 --toolchain cmake/i686-linux-gnu.cmake
set(LEAD_ECHO_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
