// The system's calls on the program's files and standard output, one each:
// the few lines that differ between POSIX (system_io_posix.cpp) and Windows
// (system_io_windows.cpp).
#ifndef LEAD_ECHO_SYSTEM_IO_HPP
#define LEAD_ECHO_SYSTEM_IO_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lead_echo {

inline constexpr int kNoDescriptor = -1;
inline constexpr int kStandardOutput = 1;

// Makes a write that fails only a failed write, and not the end of the
// process: on POSIX a reader of standard output that goes away (SIGPIPE) or
// a file size limit that a write reaches (SIGXFSZ) would otherwise kill it
// before the record is written.
void ignore_write_signals();

// kStandardOutput when the parent left standard output open, kNoDescriptor
// when it did not. Asked before any file is opened: a file opened later may
// take the number of a standard descriptor that was closed, and the echo
// must never go into it.
int standard_output_if_open();

// Opens `path` for reading, in the platform's text mode, never as the
// process's controlling terminal. Returns kNoDescriptor when it cannot be
// opened.
int open_for_reading(const char* path);

// Opens `path` for writing, creating it (mode 0666 less the umask) or
// emptying it, in the platform's text mode, never as the process's
// controlling terminal. Returns kNoDescriptor when it cannot be opened.
// On Linux, room for `reserved` bytes is then set aside in the file system
// where it can be, so that no other write takes it; the file's size stays
// 0.
int create_or_truncate(const char* path, std::size_t reserved);

// One read or write: the count of bytes moved, or -1 with errno set.
std::ptrdiff_t read_once(int fd, char* bytes, std::size_t size);
std::ptrdiff_t write_once(int fd, const char* bytes, std::size_t size);

// Whether a write that failed with `error` is due again: at once after a
// signal, and on a full non-blocking descriptor once poll() says it has room.
bool wait_to_retry_write(int fd, int error);

// The offset in the file that the next read of `fd` starts at, or -1 where
// the system cannot say; `bytes_read` is what the program's reads of `fd`
// have returned since it opened it.
std::int64_t file_position(int fd, std::uint64_t bytes_read);

struct FileStatus {
  bool regular_file;  // on Windows, a disk file
  std::uint64_t size;
};

// What fstat() says of `fd`, or on Windows its handle's type and size;
// nullopt when the system cannot say.
std::optional<FileStatus> file_status(int fd);

// Closes `fd`, unless it is kNoDescriptor.
void close_descriptor(int fd);

}  // namespace lead_echo

#endif  // LEAD_ECHO_SYSTEM_IO_HPP
