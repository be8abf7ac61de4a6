# Cross-compiles lead-echo for a Linux architecture of
# cmake/architectures.tsv, named as Debian names it; CTest runs the tests
# under the row's qemu-user where it names one:
#   cmake -S . -B build-arm64 --toolchain cmake/linux-cross.cmake -DLEAD_ECHO_TARGET=arm64
# The row gives the GNU triplet of the compiler and the qemu-user program;
# the processor is what the triplet starts with, up to its first hyphen.
# The compilers are Debian's g++-<triplet> packages; the target's C library
# lies under /usr/<triplet>, where qemu-user finds it with -L. The loader
# from there is told to take the libraries from there too: it would
# otherwise take them from /lib/<triplet> where Debian's multiarch packages
# of the target (libc6:arm64 and the like) are installed, and a loader and
# C library from two different builds do not work together (the tests
# hang).
# Where the row names no qemu-user program, the build machine's kernel runs
# the target's programs itself (i386 on x86-64), as the system runs them:
# with the loader and C library of Debian's multiarch package of the target
# (libc6:i386). The tests link the C++ runtime in (tests/CMakeLists.txt),
# which only the cross compiler has.
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
lead_echo_target()
lead_echo_target_column(architecture_column triplet LEAD_ECHO_TRIPLET)
lead_echo_target_column(architecture_column qemu LEAD_ECHO_QEMU)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${LEAD_ECHO_TRIPLET})

set(CMAKE_C_COMPILER ${LEAD_ECHO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LEAD_ECHO_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LEAD_ECHO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT LEAD_ECHO_QEMU STREQUAL "-")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LEAD_ECHO_QEMU} -L /usr/${LEAD_ECHO_TRIPLET}
                                    -E LD_LIBRARY_PATH=/usr/${LEAD_ECHO_TRIPLET}/lib)
endif()

# Run as a script, `cmake -DLEAD_ECHO_TARGET=<arch> -P cmake/linux-cross.cmake`
# prints that command line, or nothing where there is none: packaging/check.sh
# runs the release's programs with it where the row's c_library is the
# toolchain's.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
