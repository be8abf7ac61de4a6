# Cross-compiles lead-echo for Linux on 64-bit ARM (arm64) with Debian's
# g++-aarch64-linux-gnu; CTest runs the tests under qemu-user:
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(LEAD_ECHO_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
