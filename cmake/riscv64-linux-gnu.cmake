# Cross-compiles lead-echo for Linux on 64-bit RISC-V (riscv64) with
# Debian's g++-riscv64-linux-gnu; CTest runs the tests under qemu-user:
#   cmake -S . -B build-riscv64 --toolchain cmake/riscv64-linux-gnu.cmake
set(LEAD_ECHO_TRIPLET riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
