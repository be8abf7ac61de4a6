# Builds lead-echo as a static PIE on Debian's musl (musl-dev:<arch>) for a
# Linux architecture of cmake/architectures.tsv whose row names musl's
# triplet (its musl column):
#   cmake -S . -B build-musl-amd64 --toolchain cmake/linux-musl.cmake -DLEAD_ECHO_TARGET=amd64
# The compiler is the row's: g++ for the build machine's own architecture,
# g++-<triplet> for the others.
#
# Debian's g++ has no musl target of its own. It compiles against musl's C
# headers in place of glibc's, with its own C++ headers, and links musl's
# start files and libc.a alone. That is sound for this program:
# - It takes from the C++ headers only what they define themselves
#   (<optional>, <charconv>, <algorithm>, <limits>, <cstdint> and the like:
#   templates, inline functions and constants), with exceptions off, and
#   links no C++ library: a call into libstdc++, or into glibc, would be an
#   undefined symbol at the link, not a silent mix.
# - -nostdinc, then libstdc++'s folders, musl's and the compiler's own, in
#   that order: no header of glibc's (/usr/include, /usr/include/<triplet>)
#   is searched.
# - libstdc++'s headers were configured for glibc: bits/os_defines.h tests
#   __GLIBC_PREREQ, which musl lacks, in #if. It is defined as 0, no glibc
#   of any version; what those tests choose is of <cstdio>, <cmath> and
#   threads, none of which the program includes.
# The link: musl's rcrt1.o, which relocates the program itself, so that it
# is a static PIE with no interpreter (-static, then the linker asked for a
# PIE, as the compiler driver's -static-pie names glibc's loader on arm);
# libc.a; and libgcc, for what the compiler's own code may call.
set(CMAKE_SYSTEM_NAME Linux)
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)
lead_echo_target()
lead_echo_target_column(architecture_column musl LEAD_ECHO_MUSL)
lead_echo_target_column(architecture_column triplet LEAD_ECHO_TRIPLET)
lead_echo_target_column(architecture_column build row_build)
if(LEAD_ECHO_MUSL STREQUAL "-")
  message(FATAL_ERROR "cmake/architectures.tsv names no musl for ${LEAD_ECHO_TARGET}")
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${LEAD_ECHO_TRIPLET})

set(CMAKE_CXX_COMPILER ${LEAD_ECHO_TRIPLET}-g++)
if(row_build STREQUAL "native")
  set(CMAKE_CXX_COMPILER g++)
endif()

# The compiler's C++ folders, in its own order, and its own headers.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v - INPUT_FILE /dev/null
                ERROR_VARIABLE search OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n [^\n]*/c\\+\\+/[^\n]*" cxx_folders "${search}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE compiler_headers OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(headers -nostdinc)
foreach(folder IN LISTS cxx_folders)
  string(STRIP "${folder}" folder)
  list(APPEND headers -isystem ${folder})
endforeach()
list(APPEND headers -isystem /usr/include/${LEAD_ECHO_MUSL} -isystem ${compiler_headers})
list(JOIN headers " " headers)

foreach(file IN ITEMS crtbeginS.o crtendS.o libgcc.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                  OUTPUT_VARIABLE ${file} OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(musl_lib /usr/lib/${LEAD_ECHO_MUSL})

# In the rules themselves, not in flags that a build may set
# (-DCMAKE_CXX_FLAGS=..., as the release does), which would replace them.
set(CMAKE_CXX_COMPILE_OBJECT
    "<CMAKE_CXX_COMPILER> ${headers} '-D__GLIBC_PREREQ(major,minor)=0' <DEFINES> <INCLUDES> <FLAGS> \
-o <OBJECT> -c <SOURCE>")
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -nostdlib -static \
-Wl,-pie,--no-dynamic-linker,-z,text,-z,noexecstack ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbeginS.o} \
<OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,--start-group ${musl_lib}/libc.a ${libgcc.a} -Wl,--end-group \
${crtendS.o} ${musl_lib}/crtn.o")
