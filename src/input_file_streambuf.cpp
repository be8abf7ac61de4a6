/*
 * Feeds an input stream from a descriptor: open() first closes a file still held, underflow()
 * refills the one buffer once the get area is used up, and close() drops both the descriptor and
 * the get area.
 */
#include "input_file_streambuf.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <ios>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace lead_echo {
namespace {

#ifdef _WIN32
// The C runtime's text mode turns CR LF into a line feed and ends the input
// at a Ctrl-Z. _read() takes an unsigned int count.
int open_for_reading(const char* path) { return _open(path, _O_RDONLY | _O_TEXT); }
std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size) {
  // _read() reports its count as an int, so a larger request is cut to INT_MAX.
  return _read(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}
void close_file(int fd) { _close(fd); }
#else
int open_for_reading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
std::ptrdiff_t read_some(int fd, char* bytes, std::size_t size) { return read(fd, bytes, size); }
void close_file(int fd) { ::close(fd); }
#endif

}  // namespace

InputFileStreambuf::InputFileStreambuf(std::size_t buffer_size)
    : buffer_(new char[buffer_size]), buffer_size_(buffer_size) {}

InputFileStreambuf::~InputFileStreambuf() { close(); }

bool InputFileStreambuf::open(const char* path) {
  close();
  fd_ = open_for_reading(path);
  return fd_ != -1;
}

void InputFileStreambuf::close() {
  if (fd_ != -1) close_file(fd_);
  fd_ = -1;
  // With the get area emptied, the next read goes to underflow(), which finds no descriptor and
  // reports the end, instead of serving bytes left from the closed file.
  setg(nullptr, nullptr, nullptr);
}

std::streambuf::int_type InputFileStreambuf::underflow() {
  if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ == -1) return traits_type::eof();
  std::ptrdiff_t got = 0;
  while ((got = read_some(fd_, buffer_.get(), buffer_size_)) == -1 && errno == EINTR) {
  }
  if (got == -1) throw std::ios_base::failure("cannot read the input");
  if (got == 0) return traits_type::eof();
  // The get area covers only what was read: after a read of 10 bytes, the eleventh character calls
  // underflow() again.
  setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace lead_echo
