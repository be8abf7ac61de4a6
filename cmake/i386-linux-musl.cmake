# Builds lead-echo for Linux on 32-bit x86 (i386) as a static PIE on
# Debian's musl-dev:i386:
#   cmake -S . -B build-musl-i386 --toolchain cmake/i386-linux-musl.cmake
set(LEAD_ECHO_MUSL i386-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
