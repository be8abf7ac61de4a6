// Reads and writes on descriptors as the pass needs them, in loops over the
// system's single calls (system_io.hpp).
#ifndef LEAD_ECHO_DESCRIPTOR_IO_HPP
#define LEAD_ECHO_DESCRIPTOR_IO_HPP

#include <cstddef>
#include <cstdint>
#include <limits>

#include "system_io.hpp"

namespace lead_echo {

// An offset that no read reaches: the input ends where its descriptor says.
inline constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// One read of up to `size` bytes, made again when a signal interrupts it.
// Returns how many bytes it read, 0 at the end of the input, or -1 when the
// read fails.
std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size);

// Like read_some(), but reads nothing at or past the offset `end` in the
// file, which it treats as the end of the input; `bytes_read`, what the
// earlier reads of `fd` returned, is passed on to file_position(). Where
// the position cannot be known, the file is read to its end.
std::ptrdiff_t read_below(int fd, char* bytes, std::size_t size, std::uint64_t bytes_read,
                          std::uint64_t end);

// A descriptor written as the C++ library writes a stream: each write goes
// out whole, and once the descriptor refuses one for good, that write's rest
// and every later write are dropped without a call.
class OutputStream {
 public:
  explicit OutputStream(int fd) : fd_(fd) {}

  void write(const char* bytes, std::size_t size);
  [[nodiscard]] bool failed() const { return fd_ == kNoDescriptor; }

 private:
  int fd_;  // kNoDescriptor once failed, or from the start
};

}  // namespace lead_echo

#endif  // LEAD_ECHO_DESCRIPTOR_IO_HPP
