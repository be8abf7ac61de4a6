// Writes a benchmark input to standard output: the number 42 on the first
// line, then `lines` lines of 0 to `max_length` random lowercase letters,
// then, when `huge_line_bytes` is given, one line of that many bytes. The same
// arguments always give the same bytes.
//
// usage: generate_input LINES MAX_LENGTH [HUGE_LINE_BYTES]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// xorshift64: fixed and fast, so inputs are identical on every machine.
std::uint64_t next_random(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: generate_input LINES MAX_LENGTH [HUGE_LINE_BYTES]\n", stderr);
    return 2;
  }
  const std::uint64_t lines = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t max_length = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t huge_line_bytes = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;

  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::string text = "42\n";
  for (std::uint64_t i = 0; i < lines; ++i) {
    const std::uint64_t length = next_random(state) % (max_length + 1);
    for (std::uint64_t j = 0; j < length; ++j)
      text += static_cast<char>('a' + next_random(state) % 26);
    text += '\n';
    if (text.size() >= (1u << 20)) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), stdout);

  if (huge_line_bytes > 0) {
    const std::vector<char> block(1u << 20, 'x');
    for (std::uint64_t left = huge_line_bytes; left > 0;) {
      const std::size_t size = left < block.size() ? left : block.size();
      std::fwrite(block.data(), 1, size, stdout);
      left -= size;
    }
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
