# Builds lead-echo for Linux on 32-bit ARM with software floating point
# (armel) as a static PIE on Debian's musl-dev:armel:
#   cmake -S . -B build-musl-armel --toolchain cmake/arm-linux-musleabi.cmake
set(LEAD_ECHO_MUSL arm-linux-musleabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
