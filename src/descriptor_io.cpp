/*
 * Loops over the single system calls: a read is repeated only after EINTR, while a write carries
 * on through partial counts until its bytes are gone or the descriptor is given up.
 */
#include "descriptor_io.hpp"

#include <algorithm>
#include <cerrno>

namespace lead_echo {

std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size) {
  std::ptrdiff_t got = 0;
  while ((got = read_once(fd, bytes, size)) == -1 && errno == EINTR) {
  }
  return got;
}

std::ptrdiff_t read_below(int fd, char* bytes, std::size_t size, std::uint64_t bytes_read,
                          std::uint64_t end) {
  if (end == kNoEnd) return read_some(fd, bytes, size);
  const std::int64_t position = file_position(fd, bytes_read);
  if (position < 0) return read_some(fd, bytes, size);
  const auto at = static_cast<std::uint64_t>(position);
  // Must precede the subtraction below, which is unsigned and would wrap past the end.
  if (at >= end) return 0;
  // With end 100, position 90 and size 64, this asks for 10 bytes, even if the file has grown
  // since.
  return read_some(fd, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at)));
}

void OutputStream::write(const char* bytes, std::size_t size) {
  while (size > 0 && !failed()) {
    const std::ptrdiff_t written = write_once(fd_, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written == 0 || !wait_to_retry_write(fd_, errno)) {
      fd_ = kNoDescriptor;  // refused for good, or taking nothing without end
    }
  }
}

}  // namespace lead_echo
