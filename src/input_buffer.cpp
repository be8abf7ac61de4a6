#include "input_buffer.hpp"

#include <algorithm>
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
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, unread_));
  const std::ptrdiff_t got = wanted == 0 ? 0 : read_some(fd_, end_, wanted);
  if (got > 0) {
    end_ += got;
    unread_ -= static_cast<std::uint64_t>(got);
    return true;
  }
  (got == 0 ? at_end_of_file_ : read_failed_) = true;
  return false;
}

}  // namespace lead_echo
