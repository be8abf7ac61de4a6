# Cross-compiles lead-echo for Linux on 32-bit ARM with software floating
# point (armel, ARMv5) with Debian's g++-arm-linux-gnueabi; CTest runs the
# tests under qemu-user:
#   cmake -S . -B build-armel --toolchain cmake/arm-linux-gnueabi.cmake
set(LEAD_ECHO_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
