#include "descriptor_io.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
// Without it, <windows.h> defines min and max as macros (MinGW's C++
// library defines it already).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#endif

namespace lead_echo {
namespace {

#ifdef _WIN32
// The C runtime's text mode turns CR LF into a line feed and ends the input
// at a Ctrl-Z on reading, and writes a line feed as CR LF. Its counts are
// unsigned ints, so at most 1 GiB goes in one call and the callers' loops
// do the rest.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

int open_file(const char* path, int flags) {
  return _open(path, flags | _O_TEXT, _S_IREAD | _S_IWRITE);
}
std::ptrdiff_t read_once(int fd, char* bytes, std::size_t size) {
  return _read(fd, bytes, static_cast<unsigned>(std::min(size, kLargestPiece)));
}
std::ptrdiff_t write_once(int fd, const char* bytes, std::size_t size) {
  return _write(fd, bytes, static_cast<unsigned>(std::min(size, kLargestPiece)));
}
void close_file(int fd) { _close(fd); }

HANDLE handle_of(int fd) {
  // The C runtime gives a descriptor's handle as an integer.
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

// Asked of the handle, not with _telli64(): any seek of the descriptor
// clears the end of file that the C runtime keeps from a Ctrl-Z, and the
// next read would go on past it.
std::int64_t position_of(int fd) {
  LARGE_INTEGER position = {};
  if (SetFilePointerEx(handle_of(fd), LARGE_INTEGER{}, &position, FILE_CURRENT) == 0) return -1;
  return position.QuadPart;
}

// _read() and _write() fail with neither EINTR nor EAGAIN: every error is
// final.
bool may_retry_write(int /*fd*/, int /*error*/) { return false; }
#else
// A terminal that becomes the controlling terminal of a session leader
// would end the run with SIGHUP when it hangs up.
int open_file(const char* path, int flags) {
  return open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
}
std::ptrdiff_t read_once(int fd, char* bytes, std::size_t size) { return read(fd, bytes, size); }
std::ptrdiff_t write_once(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}
void close_file(int fd) { close(fd); }
std::int64_t position_of(int fd) { return lseek(fd, 0, SEEK_CUR); }

bool on_overlay([[maybe_unused]] int fd) {
#ifdef __linux__
  constexpr unsigned long kOverlayMagic = 0x794c7630;  // OVERLAYFS_SUPER_MAGIC
  struct statfs fs = {};
  return fstatfs(fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) == kOverlayMagic;
#else
  return false;
#endif
}

// A non-blocking descriptor refuses a write with EAGAIN while it is full,
// though its reader is still there: the write is due again once poll() says
// there is room. A signal's interruption is not an error either.
bool may_retry_write(int fd, int error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd room = {fd, POLLOUT, 0};
  int ready = 0;
  while ((ready = poll(&room, 1, -1)) == -1 && errno == EINTR) {
  }
  return ready == 1;  // a reader gone shows as POLLERR, and the next write fails
}
#endif

}  // namespace

void ignore_write_signals() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Windows has neither signal: such writes fail there by themselves.
}

int standard_output_if_open() {
#ifdef _WIN32
  // The C runtime keeps descriptors 0 to 2 for the standard handles, even
  // when one is missing, so no file can take this number.
  return kStandardOutput;
#else
  return fcntl(kStandardOutput, F_GETFD) == -1 ? kNoDescriptor : kStandardOutput;
#endif
}

int open_for_reading(const char* path) { return open_file(path, O_RDONLY); }

int create_or_truncate(const char* path) { return open_file(path, O_WRONLY | O_CREAT | O_TRUNC); }

std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size) {
  std::ptrdiff_t got = 0;
  while ((got = read_once(fd, bytes, size)) == -1 && errno == EINTR) {
  }
  return got;
}

std::ptrdiff_t read_some_before(int fd, char* bytes, std::size_t size, std::uint64_t end) {
  const std::int64_t position = position_of(fd);
  if (position < 0) return -1;
  const auto at = static_cast<std::uint64_t>(position);
  if (at >= end) return 0;
  return read_some(fd, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at)));
}

void write_all_or_drop(int fd, const char* bytes, std::size_t size) {
  if (fd == kNoDescriptor) return;
  while (size > 0) {
    const std::ptrdiff_t written = write_once(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written == 0 || !may_retry_write(fd, errno)) {
      return;  // the rest is dropped; a write that takes nothing would never end
    }
  }
}

std::optional<std::uint64_t> input_size_unless_echo_elsewhere(int input_fd, int echo_fd) {
  if (echo_fd == kNoDescriptor) return std::nullopt;
#ifdef _WIN32
  auto* const echo = handle_of(echo_fd);
  // A pipe, a console or a device is never the input file.
  if (echo == INVALID_HANDLE_VALUE || GetFileType(echo) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION input = {};
  if (GetFileInformationByHandle(handle_of(input_fd), &input) == 0) return 0;
  const std::uint64_t input_size = (std::uint64_t{input.nFileSizeHigh} << 32) | input.nFileSizeLow;
  // Some handles to a disk file cannot be described, such as the one Wine
  // makes of a Unix shell's redirection: those may be the input.
  BY_HANDLE_FILE_INFORMATION other = {};
  if (GetFileInformationByHandle(echo, &other) == 0) return input_size;
  if (other.dwVolumeSerialNumber == input.dwVolumeSerialNumber &&
      other.nFileIndexHigh == input.nFileIndexHigh && other.nFileIndexLow == input.nFileIndexLow) {
    return input_size;
  }
  return std::nullopt;
#else
  // `echo_fd` first: when it is no regular file, as standard output most
  // often is not, one call settles it.
  struct stat echo = {};
  const bool echo_described = fstat(echo_fd, &echo) == 0;
  if (echo_described && !S_ISREG(echo.st_mode)) return std::nullopt;
  struct stat input = {};
  if (fstat(input_fd, &input) != 0) return 0;
  if (!S_ISREG(input.st_mode)) return std::nullopt;
  const auto input_size = static_cast<std::uint64_t>(input.st_size);
  if (!echo_described) return input_size;
  if (echo.st_dev == input.st_dev) {
    if (echo.st_ino == input.st_ino) return input_size;
    return std::nullopt;  // another file of the same file system
  }
  // A file seen through an overlay has another device than the same file
  // seen in the layer under it: there the numbers prove nothing.
  if (on_overlay(input_fd) || on_overlay(echo_fd)) return input_size;
  return std::nullopt;
#endif
}

void close_descriptor(int fd) {
  if (fd != kNoDescriptor) close_file(fd);
}

}  // namespace lead_echo
