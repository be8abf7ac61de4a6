# Builds lead-echo for Linux on x86-64 (amd64) as a static PIE on Debian's
# musl-dev:amd64:
#   cmake -S . -B build-musl-amd64 --toolchain cmake/x86_64-linux-musl.cmake
set(LEAD_ECHO_MUSL x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
