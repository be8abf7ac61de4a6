# Builds lead-echo for Linux on 64-bit ARM (arm64) as a static PIE on
# Debian's musl-dev:arm64:
#   cmake -S . -B build-musl-arm64 --toolchain cmake/aarch64-linux-musl.cmake
set(LEAD_ECHO_MUSL aarch64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
