#include "input_buffer.hpp"

#include <cstring>

#include "descriptor_io.hpp"

namespace lead_echo {

bool InputBuffer::refill() {
  if (at_end_of_file_ || read_failed_) return false;
  const std::size_t held = size();
  if (held > 0 && begin_ != storage_) std::memmove(storage_, begin_, held);
  begin_ = storage_;
  end_ = storage_ + held;
  const std::ptrdiff_t got = read_some(fd_, end_, capacity_ - held);
  if (got > 0) {
    end_ += got;
    return true;
  }
  (got == 0 ? at_end_of_file_ : read_failed_) = true;
  return false;
}

}  // namespace lead_echo
