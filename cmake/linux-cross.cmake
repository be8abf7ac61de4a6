# Shared by the toolchain files of the Linux cross builds, which set
# LEAD_ECHO_TRIPLET (the GNU triplet of the target) before including it; the
# qemu-user program that runs the target's programs comes from the
# triplet's row of cmake/architectures.tsv, and the processor is what the
# triplet starts with, up to its first hyphen.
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
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${LEAD_ECHO_TRIPLET})

# A function, so that the variables it reads the table into stay out of the
# project's scope.
function(lead_echo_table_qemu triplet result)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures.tsv rows REGEX "^[^#]")
  list(POP_FRONT rows heading)
  string(REGEX REPLACE "[ \t]+" ";" heading "${heading}")
  list(FIND heading triplet triplet_column)
  list(FIND heading qemu qemu_column)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(GET row ${triplet_column} row_triplet)
    if(row_triplet STREQUAL triplet)
      list(GET row ${qemu_column} qemu)
      set(${result} ${qemu} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "cmake/architectures.tsv has no row of ${triplet}")
endfunction()
lead_echo_table_qemu(${LEAD_ECHO_TRIPLET} LEAD_ECHO_QEMU)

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
