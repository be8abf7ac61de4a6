# Cross-compiles lead-echo for Linux on IBM Z (s390x, 64-bit and big-endian)
# with Debian's g++-s390x-linux-gnu; CTest runs the tests under qemu-s390x
# (package qemu-user):
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LEAD_ECHO_TRIPLET s390x-linux-gnu)
set(LEAD_ECHO_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
