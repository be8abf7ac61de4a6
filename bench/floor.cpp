// The floor: the least work any program with this output can do. It reads
// "102.txt" in large blocks with read(), skips the leading number without
// converting it, and writes each remaining line with a single write(), the
// fewest system calls a flush after every line allows. Only the echo is
// modelled: it writes no record and handles no failure.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

void write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// A line that runs across blocks, grown with realloc().
struct Carry {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void append(const char* from, std::size_t count) {
    if (size + count > capacity) {
      capacity = (size + count) * 2;
      bytes = static_cast<char*>(std::realloc(bytes, capacity));
      if (bytes == nullptr) std::abort();
    }
    std::memcpy(bytes + size, from, count);
    size += count;
  }
};

}  // namespace

int main() {
  const int input = open("102.txt", O_RDONLY);
  if (input == -1) return 0;
  char* const block = static_cast<char*>(std::malloc(kBlockSize));
  Carry carry;
  enum { kSpace, kDigits, kLines } phase = kSpace;
  for (ssize_t got; (got = read(input, block, kBlockSize)) > 0;) {
    const char* p = block;
    const char* const end = block + got;
    for (; phase != kLines && p < end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (phase == kSpace) {
        if (std::isspace(c)) continue;
        phase = kDigits;
        if (c == '+' || c == '-') continue;
      }
      if (!std::isdigit(c)) phase = kLines;  // the echo starts here
      if (phase == kLines) break;
    }
    for (const char* feed; (feed = static_cast<const char*>(std::memchr(p, '\n', end - p)));
         p = feed + 1) {
      const auto size = static_cast<std::size_t>(feed + 1 - p);
      if (carry.size == 0) {
        write_all(p, size);
      } else {
        carry.append(p, size);
        write_all(carry.bytes, carry.size);
        carry.size = 0;
      }
    }
    carry.append(p, static_cast<std::size_t>(end - p));
  }
  if (carry.size > 0) {
    carry.append("\n", 1);
    write_all(carry.bytes, carry.size);
  }
  return 0;
}
