# Cross-compiles lead-echo for Linux on 32-bit ARM with hardware floating
# point (armhf) with Debian's g++-arm-linux-gnueabihf; CTest runs the tests
# under qemu-arm (package qemu-user):
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LEAD_ECHO_TRIPLET arm-linux-gnueabihf)
set(LEAD_ECHO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
