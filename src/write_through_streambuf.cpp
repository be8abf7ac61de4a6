#include "write_through_streambuf.hpp"

#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#include <io.h>

#include <algorithm>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace lead_echo {
namespace {

#ifdef _WIN32
// The C runtime's _write() applies the descriptor's text mode (a line feed
// becomes CR LF). Its count is an unsigned int, so at most 1 GiB is written
// at a time and the loop in xsputn() writes the rest.
std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t size) {
  constexpr std::size_t kLargestPiece = std::size_t{1} << 30;
  return _write(fd, bytes, static_cast<unsigned>(std::min(size, kLargestPiece)));
}

// _write() does not fail with EINTR or EAGAIN: every error is final.
bool may_retry(int /*fd*/, int /*error*/) { return false; }
#else
std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}

// A non-blocking descriptor refuses a write with EAGAIN while it is full,
// though its reader is still there: the write is due again once poll() says
// there is room. A signal's interruption is not an error either.
bool may_retry(int fd, int error) {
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

std::streamsize WriteThroughStreambuf::xsputn(const char* bytes, std::streamsize count) {
  auto left = static_cast<std::size_t>(count);
  while (left > 0) {
    const std::ptrdiff_t written = write_some(fd_, bytes, left);
    if (written > 0) {
      bytes += written;
      left -= static_cast<std::size_t>(written);
    } else if (written == 0 || !may_retry(fd_, errno)) {
      break;  // the rest is dropped; a write that takes nothing would never end
    }
  }
  return count - static_cast<std::streamsize>(left);
}

std::streambuf::int_type WriteThroughStreambuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

}  // namespace lead_echo
