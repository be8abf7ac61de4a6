#include "input_buffer.hpp"

#include <cstring>

#include "descriptor_io.hpp"

namespace lead_echo {

void InputBuffer::move_held_to_front() {
  const std::size_t held = size();
  if (held > 0 && begin_ != storage_) std::memmove(storage_, begin_, held);
  begin_ = storage_;
  end_ = storage_ + held;
}

bool InputBuffer::append(char byte) {
  if (full()) return false;
  if (end_ == storage_ + capacity_) move_held_to_front();
  *end_++ = byte;
  return true;
}

bool InputBuffer::refill() {
  if (at_end_of_file_ || read_failed_ || full()) return false;
  move_held_to_front();
  const std::size_t room = capacity_ - size();
  const std::ptrdiff_t got = end_offset_ == kWholeInput
                                 ? read_some(fd_, end_, room)
                                 : read_some_before(fd_, end_, room, end_offset_);
  if (got > 0) {
    end_ += got;
    return true;
  }
  (got == 0 ? at_end_of_file_ : read_failed_) = true;
  return false;
}

}  // namespace lead_echo
