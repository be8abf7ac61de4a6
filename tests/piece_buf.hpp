// A test stream buffer that hands out its input in pieces.
#ifndef LEAD_ECHO_TESTS_PIECE_BUF_HPP
#define LEAD_ECHO_TESTS_PIECE_BUF_HPP

#include <algorithm>
#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// Hands out `text` in pieces of the given sizes, cycling through them, the
// way a pipe delivers what its writer has written so far. With `fail_at_end`
// the last refill throws as a file buffer does when read() fails.
class PieceBuf : public std::streambuf {
 public:
  PieceBuf(std::string text, std::vector<std::size_t> piece_sizes, bool fail_at_end = false)
      : text_(std::move(text)), piece_sizes_(std::move(piece_sizes)), fail_at_end_(fail_at_end) {}

 protected:
  int_type underflow() override {
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == text_.size()) {
      if (fail_at_end_) throw std::ios_base::failure("read error");
      return traits_type::eof();
    }
    const std::size_t size =
        std::min(piece_sizes_[piece_++ % piece_sizes_.size()], text_.size() - next_);
    char* begin = text_.data() + next_;
    setg(begin, begin, begin + size);
    next_ += size;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string text_;
  std::vector<std::size_t> piece_sizes_;
  bool fail_at_end_;
  std::size_t next_ = 0;
  std::size_t piece_ = 0;
};

#endif  // LEAD_ECHO_TESTS_PIECE_BUF_HPP
