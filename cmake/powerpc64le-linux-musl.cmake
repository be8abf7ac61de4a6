# Builds lead-echo for Linux on 64-bit little-endian POWER (ppc64el) as a
# static PIE on Debian's musl-dev:ppc64el:
#   cmake -S . -B build-musl-ppc64el --toolchain cmake/powerpc64le-linux-musl.cmake
set(LEAD_ECHO_MUSL powerpc64le-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
