#include "system_io.hpp"

#include <algorithm>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
// Without it, <windows.h> defines min and max as macros (MinGW's C++
// library defines it already).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace lead_echo {
namespace {

// The C runtime's text mode turns CR LF into a line feed and ends the input
// at a Ctrl-Z on reading, and writes a line feed as CR LF.
int open_file(const char* path, int flags) {
  return _open(path, flags | _O_TEXT, _S_IREAD | _S_IWRITE);
}

// The C runtime's counts are unsigned ints, so at most 1 GiB goes in one
// call, and the callers' loops do the rest.
unsigned piece_of(std::size_t size) {
  return static_cast<unsigned>(std::min(size, std::size_t{1} << 30));
}

HANDLE handle_of(int fd) {
  // The C runtime gives a descriptor's handle as an integer.
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

// Windows has neither SIGPIPE nor SIGXFSZ: such writes fail by themselves.
void ignore_write_signals() {}

// The C runtime keeps descriptors 0 to 2 for the standard handles, even
// when one is missing, so no file can take this number.
int standard_output_if_open() { return kStandardOutput; }

int open_for_reading(const char* path) { return open_file(path, O_RDONLY); }

// Wine does not implement FileAllocationInfo, so no reservation could be
// tested: none is made.
int create_or_truncate(const char* path, std::size_t /*reserved*/) {
  return open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
}

std::ptrdiff_t read_once(int fd, char* bytes, std::size_t size) {
  return _read(fd, bytes, piece_of(size));
}

std::ptrdiff_t write_once(int fd, const char* bytes, std::size_t size) {
  return _write(fd, bytes, piece_of(size));
}

// _write() fails with neither EINTR nor EAGAIN: every error is final.
bool wait_to_retry_write(int /*fd*/, int /*error*/) { return false; }

// Asked, since text mode returns fewer bytes than it takes from the file;
// and of the handle, not with _telli64(): any seek of the descriptor clears
// the end of file that the C runtime keeps from a Ctrl-Z, and the next read
// would go on past it.
std::int64_t file_position(int fd, std::uint64_t /*bytes_read*/) {
  LARGE_INTEGER position = {};
  if (SetFilePointerEx(handle_of(fd), LARGE_INTEGER{}, &position, FILE_CURRENT) == 0) return -1;
  return position.QuadPart;
}

// The handle's type first: a pipe, a console or a device has no size to ask.
std::optional<FileStatus> file_status(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  SetLastError(NO_ERROR);  // FILE_TYPE_UNKNOWN is a failure only with an error
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return std::nullopt;
  if (type != FILE_TYPE_DISK) return FileStatus{false, 0};
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(handle, &size) == 0) return std::nullopt;
  return FileStatus{true, static_cast<std::uint64_t>(size.QuadPart)};
}

void close_descriptor(int fd) {
  if (fd != kNoDescriptor) _close(fd);
}

}  // namespace lead_echo
