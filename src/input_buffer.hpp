// The input file as the pass reads it: one descriptor, read through one
// buffer of fixed size that the caller provides.
#ifndef LEAD_ECHO_INPUT_BUFFER_HPP
#define LEAD_ECHO_INPUT_BUFFER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "descriptor_io.hpp"

namespace lead_echo {

// Holds the bytes read and not yet taken, always from the front of what is
// left of the storage. A refill moves them to the start of the storage and
// reads after them, so that what is held, a line begun in an earlier read
// included, lies in one piece. Nothing is allocated: memory does not grow
// with the input.
//
// Its end of file and its read error are the two ways an input stream stops
// being good: once either is met, refill() reads no more. The end of file
// comes where the descriptor's input ends, or at the offset that
// end_reads_at() sets, whichever is first.
class InputBuffer {
 public:
  // `fd` as it was opened: at its start, and read by nothing else.
  InputBuffer(int fd, char* storage, std::size_t capacity)
      : fd_(fd), storage_(storage), capacity_(capacity), begin_(storage), end_(storage) {}

  [[nodiscard]] const char* begin() const { return begin_; }
  [[nodiscard]] const char* end() const { return end_; }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  [[nodiscard]] bool full() const { return size() == capacity_; }
  [[nodiscard]] bool at_end_of_file() const { return at_end_of_file_; }
  [[nodiscard]] bool read_failed() const { return read_failed_; }

  // Takes `count` bytes from the front of what is held, or all of it when
  // it holds fewer.
  void take(std::size_t count) { begin_ += std::min(count, size()); }

  // Adds a line feed after what is held, moving that to the front first when
  // the storage's end has been reached. Returns false, adding nothing, when
  // the buffer is full.
  [[nodiscard]] bool add_line_feed();

  // Reads nothing at or past `offset` in the file from now on; kNoEnd lifts
  // the bound. What is held already stays.
  void end_reads_at(std::uint64_t offset) { end_offset_ = offset; }

  // Reads what the descriptor has, up to the room left once what is held is
  // at the front. Returns false, having read nothing, at the end of the file,
  // when the read fails, or when the buffer is full: a full buffer has no
  // room to read into, which says nothing of the input, so it records
  // neither.
  bool refill();

 private:
  void move_held_to_front();

  int fd_;
  char* storage_;
  std::size_t capacity_;
  char* begin_;
  char* end_;
  std::uint64_t bytes_read_ = 0;  // by every refill since the descriptor was opened
  std::uint64_t end_offset_ = kNoEnd;
  bool at_end_of_file_ = false;
  bool read_failed_ = false;
};

}  // namespace lead_echo

#endif  // LEAD_ECHO_INPUT_BUFFER_HPP
