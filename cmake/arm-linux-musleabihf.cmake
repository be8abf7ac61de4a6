# Builds lead-echo for Linux on 32-bit ARM with hardware floating point
# (armhf) as a static PIE on Debian's musl-dev:armhf:
#   cmake -S . -B build-musl-armhf --toolchain cmake/arm-linux-musleabihf.cmake
set(LEAD_ECHO_MUSL arm-linux-musleabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
