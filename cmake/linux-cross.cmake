# Shared by the toolchain files of the Linux cross builds, which set
# CMAKE_SYSTEM_PROCESSOR, LEAD_ECHO_TRIPLET (Debian's name of the target) and
# LEAD_ECHO_QEMU (the qemu-user program that runs it) before including it.
# The compilers are Debian's g++-<triplet> packages; the target's C library
# lies under /usr/<triplet>, where qemu-user finds it with -L. The loader
# from there is told to take the libraries from there too: it would
# otherwise take them from /lib/<triplet> where Debian's multiarch packages
# of the target (libc6:arm64 and the like) are installed, and a loader and
# C library from two different builds do not work together (the tests
# hang).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${LEAD_ECHO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LEAD_ECHO_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LEAD_ECHO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${LEAD_ECHO_QEMU} -L /usr/${LEAD_ECHO_TRIPLET}
                                  -E LD_LIBRARY_PATH=/usr/${LEAD_ECHO_TRIPLET}/lib)
