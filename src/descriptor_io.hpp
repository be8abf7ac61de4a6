// The program's files and standard output as plain descriptors: opened,
// read, written and closed with the C library's calls, the few lines that
// differ between POSIX and Windows kept here.
#ifndef LEAD_ECHO_DESCRIPTOR_IO_HPP
#define LEAD_ECHO_DESCRIPTOR_IO_HPP

#include <cstddef>

namespace lead_echo {

inline constexpr int kNoDescriptor = -1;
inline constexpr int kStandardOutput = 1;

// Makes the run safe whatever state the parent left the process in: each
// standard descriptor that is closed is held on the null device, so that the
// files opened next get descriptors of their own, and on POSIX a reader of
// standard output that goes away makes a write fail instead of killing the
// process.
void prepare_standard_descriptors();

// Opens `path` for reading, in the platform's text mode. Returns
// kNoDescriptor when it cannot be opened.
int open_for_reading(const char* path);

// Opens `path` for writing, creating it or emptying it, in the platform's
// text mode. Returns kNoDescriptor when it cannot be opened.
int create_or_truncate(const char* path);

// One read of up to `size` bytes, made again when a signal interrupts it.
// Returns how many bytes it read, 0 at the end of the input, or -1 when the
// read fails.
std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size);

// Writes all `size` bytes before it returns, going on after partial writes
// and signals, and on a non-blocking descriptor that is full, waiting until
// it has room. What the descriptor refuses with an error (its reader gone, a
// full device) is dropped: the program goes on without it. Writes nothing to
// kNoDescriptor.
void write_all(int fd, const char* bytes, std::size_t size);

// Closes `fd`, unless it is kNoDescriptor.
void close_descriptor(int fd);

}  // namespace lead_echo

#endif  // LEAD_ECHO_DESCRIPTOR_IO_HPP
