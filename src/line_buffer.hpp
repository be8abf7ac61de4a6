// The buffer that holds a line running past the end of one input chunk.
#ifndef LEAD_ECHO_LINE_BUFFER_HPP
#define LEAD_ECHO_LINE_BUFFER_HPP

#include <cstddef>

namespace lead_echo {

// A growable byte string kept in one block from std::realloc(). Large blocks
// are grown by remapping their pages rather than by copying them into a new
// block, so a line of any length needs about its own size in memory, not
// twice it, and its bytes are not copied again as it grows.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

  [[nodiscard]] const char* data() const { return bytes_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // Keeps the block for the next line.
  void clear() { size_ = 0; }

  // Adds `count` bytes at the end. Returns false, and holds what it held
  // before, when the buffer cannot grow that far.
  [[nodiscard]] bool append(const char* bytes, std::size_t count);

 private:
  bool grow_to_hold(std::size_t needed);
  bool reallocate(std::size_t capacity);

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace lead_echo

#endif  // LEAD_ECHO_LINE_BUFFER_HPP
