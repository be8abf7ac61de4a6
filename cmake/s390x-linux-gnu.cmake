# Cross-compiles lead-echo for Linux on IBM Z (s390x, 64-bit and big-endian)
# with Debian's g++-s390x-linux-gnu; CTest runs the tests under qemu-user:
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(LEAD_ECHO_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
