// An output stream buffer that hands every write to a file descriptor at
// once, so that a line written in one piece costs one system call and a
// flush costs nothing.
#ifndef LEAD_ECHO_WRITE_THROUGH_STREAMBUF_HPP
#define LEAD_ECHO_WRITE_THROUGH_STREAMBUF_HPP

#include <ios>
#include <streambuf>

namespace lead_echo {

// Keeps no bytes back: sputn() writes everything it is given before it
// returns, going on after partial writes and, on a non-blocking descriptor
// that is full, waiting until it can take more. Bytes the descriptor refuses
// with an error (its reader gone, a full device) are dropped, and sputn()
// returns how many were written. As nothing is held, sync() has nothing to do
// and std::streambuf's own, which succeeds, is kept.
class WriteThroughStreambuf final : public std::streambuf {
 public:
  explicit WriteThroughStreambuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type c) override;

 private:
  int fd_;
};

}  // namespace lead_echo

#endif  // LEAD_ECHO_WRITE_THROUGH_STREAMBUF_HPP
