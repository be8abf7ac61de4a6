// An input stream buffer over a file opened by path, refilled with one read
// of the whole buffer at a time.
#ifndef LEAD_ECHO_INPUT_FILE_STREAMBUF_HPP
#define LEAD_ECHO_INPUT_FILE_STREAMBUF_HPP

#include <cstddef>
#include <memory>
#include <streambuf>

namespace lead_echo {

// Each refill is a single read() of up to the buffer's size, whatever C++
// library the program is built with: libstdc++'s file buffer keeps a byte of
// the buffer back from each read, and libc++'s reads through stdio, which
// splits a large read in two. A read that fails with an error throws
// std::ios_base::failure, which an input stream turns into badbit. The file
// is opened in the platform's text mode, as std::ifstream opens it.
class InputFileStreambuf final : public std::streambuf {
 public:
  explicit InputFileStreambuf(std::size_t buffer_size);
  InputFileStreambuf(const InputFileStreambuf&) = delete;
  InputFileStreambuf& operator=(const InputFileStreambuf&) = delete;
  ~InputFileStreambuf() override;

  // Opens `path` for reading. Returns false when it cannot be opened; the
  // buffer then reads as an empty file.
  bool open(const char* path);
  void close();

 protected:
  int_type underflow() override;

 private:
  std::unique_ptr<char[]> buffer_;  // left uninitialised: each refill fills it first
  std::size_t buffer_size_;
  int fd_ = -1;
};

}  // namespace lead_echo

#endif  // LEAD_ECHO_INPUT_FILE_STREAMBUF_HPP
