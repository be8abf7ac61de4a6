/*
 * Bytes are added only at end_, and sliding the held ones to the front of the storage is what
 * turns the space freed by take() into room there.
 */
#include "input_buffer.hpp"

#include <cstring>

namespace lead_echo {

void InputBuffer::move_held_to_front() {
  const std::size_t held = size();
  // The two ranges can overlap, which memcpy() does not allow.
  if (held > 0 && begin_ != storage_) std::memmove(storage_, begin_, held);
  begin_ = storage_;
  end_ = storage_ + held;
}

bool InputBuffer::add_line_feed() {
  if (full()) return false;
  if (end_ == storage_ + capacity_) move_held_to_front();
  *end_++ = '\n';
  return true;
}

bool InputBuffer::refill() {
  if (at_end_of_file_ || read_failed_ || full()) return false;
  move_held_to_front();
  const std::ptrdiff_t got = read_below(fd_, end_, capacity_ - size(), bytes_read_, end_offset_);
  if (got > 0) {
    end_ += got;
    bytes_read_ += static_cast<std::uint64_t>(got);
    return true;
  }
  (got == 0 ? at_end_of_file_ : read_failed_) = true;
  return false;
}

}  // namespace lead_echo
