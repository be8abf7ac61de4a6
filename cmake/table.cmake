# Shared by the toolchain files, cmake/linux-cross.cmake, linux-musl.cmake
# and mingw-w64.cmake, which look up their target's row in
# cmake/architectures.tsv or cmake/windows.tsv through the tables' one
# reader, cmake/architectures.sh.

# The target that a toolchain file builds for, LEAD_ECHO_TARGET: the first
# column of its row (Debian's name of a Linux architecture, or a Windows
# processor), given with -D or, as CMake takes CMAKE_TOOLCHAIN_FILE, in the
# environment. try_compile's projects are given it too.
macro(lead_echo_target)
  set(LEAD_ECHO_TARGET "$ENV{LEAD_ECHO_TARGET}" CACHE STRING "The row of the target's table to build for")
  if(NOT LEAD_ECHO_TARGET)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} builds for the row that -DLEAD_ECHO_TARGET names")
  endif()
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LEAD_ECHO_TARGET)
endmacro()

# Sets result to a column of the target's row: reader is architecture_column
# (cmake/architectures.tsv) or windows_column (cmake/windows.tsv). A row or
# column that the table lacks is a fatal error.
function(lead_echo_target_column reader column result)
  execute_process(
    COMMAND bash -c "source '${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures.sh' && \"$@\"" -
            ${reader} ${column} ${LEAD_ECHO_TARGET}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${result} ${value} PARENT_SCOPE)
endfunction()
