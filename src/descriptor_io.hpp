// The program's files and standard output as plain descriptors: opened,
// read, written and closed with the C library's calls, the few lines that
// differ between POSIX and Windows kept here.
#ifndef LEAD_ECHO_DESCRIPTOR_IO_HPP
#define LEAD_ECHO_DESCRIPTOR_IO_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lead_echo {

inline constexpr int kNoDescriptor = -1;
inline constexpr int kStandardOutput = 1;

// Makes a write that fails only a failed write, which the caller drops, and
// not the end of the process: on POSIX a reader of standard output that goes
// away (SIGPIPE) or a file size limit that a write reaches (SIGXFSZ) would
// otherwise kill it before the record is written.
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
int create_or_truncate(const char* path);

// One read of up to `size` bytes, made again when a signal interrupts it.
// Returns how many bytes it read, 0 at the end of the input, or -1 when the
// read fails.
std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size);

// Like read_some(), but reads nothing at or past the offset `end` in the
// file, which it treats as the end of the input. Each call asks the file for
// its position: in text mode, a read returns fewer bytes than it takes from
// the file, so the position cannot be counted from what is returned.
std::ptrdiff_t read_some_before(int fd, char* bytes, std::size_t size, std::uint64_t end);

// Writes all `size` bytes before it returns, going on after partial writes
// and signals, and on a non-blocking descriptor that is full, waiting until
// it has room. What the descriptor refuses with an error (its reader gone, a
// full device) is dropped: the program goes on without it. Writes nothing to
// kNoDescriptor.
void write_all_or_drop(int fd, const char* bytes, std::size_t size);

// Where the pass must stop reading `input_fd` so as not to read back its
// own echo: the input's size when `echo_fd` is, or may be, the same file
// (it cannot be described, or one of the two is seen through an overlay);
// 0 when it may be and the input's size cannot be learnt. nullopt when the
// echo is known to go elsewhere (another file, a pipe, terminal or device,
// or kNoDescriptor), or on POSIX when the input is no regular file.
std::optional<std::uint64_t> input_size_unless_echo_elsewhere(int input_fd, int echo_fd);

// Closes `fd`, unless it is kNoDescriptor.
void close_descriptor(int fd);

}  // namespace lead_echo

#endif  // LEAD_ECHO_DESCRIPTOR_IO_HPP
