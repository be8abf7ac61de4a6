#include "line_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace lead_echo {

LineBuffer::~LineBuffer() { std::free(bytes_); }

bool LineBuffer::append(const char* bytes, std::size_t count) {
  if (count == 0) return true;
  if (count > std::numeric_limits<std::size_t>::max() - size_) return false;
  if (size_ + count > capacity_ && !grow_to_hold(size_ + count)) return false;
  std::memcpy(bytes_ + size_, bytes, count);
  size_ += count;
  return true;
}

// Doubles the capacity, so that a long line is grown a logarithmic number of
// times; when memory is too short for that, grows to exactly what is needed,
// so that the longest line that fits in memory still does.
bool LineBuffer::grow_to_hold(std::size_t needed) {
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
  const std::size_t doubled = capacity_ > kLargest / 2 ? kLargest : capacity_ * 2;
  return (doubled > needed && reallocate(doubled)) || reallocate(needed);
}

bool LineBuffer::reallocate(std::size_t capacity) {
  void* const grown = std::realloc(bytes_, capacity);
  if (grown == nullptr) return false;  // the old block is still there, unchanged
  bytes_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

}  // namespace lead_echo
