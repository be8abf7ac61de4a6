# Cross-compiles lead-echo for Linux on 32-bit ARM with hardware floating
# point (armhf) with Debian's g++-arm-linux-gnueabihf; CTest runs the tests
# under qemu-user:
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(LEAD_ECHO_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
