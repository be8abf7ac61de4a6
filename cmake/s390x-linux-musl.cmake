# Builds lead-echo for Linux on IBM Z (s390x) as a static PIE on Debian's
# musl-dev:s390x:
#   cmake -S . -B build-musl-s390x --toolchain cmake/s390x-linux-musl.cmake
set(LEAD_ECHO_MUSL s390x-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl.cmake)
