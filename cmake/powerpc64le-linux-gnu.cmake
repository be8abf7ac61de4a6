# Cross-compiles lead-echo for Linux on 64-bit little-endian POWER (ppc64el)
# with Debian's g++-powerpc64le-linux-gnu; CTest runs the tests under
# qemu-user:
#   cmake -S . -B build-ppc64el --toolchain cmake/powerpc64le-linux-gnu.cmake
set(LEAD_ECHO_TRIPLET powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
