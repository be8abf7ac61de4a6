#include "lead_echo.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "line_buffer.hpp"

namespace lead_echo {
namespace {

// std::streambuf keeps its get area protected. A class derived from it may
// name those members, and hands them to the pass, which reads lines where the
// stream's buffer holds them instead of copying them out first.
class GetArea : public std::streambuf {
 public:
  // Takes every byte the buffer holds, all at once. The bytes stay where they
  // are until the buffer is next refilled.
  static std::string_view take_all(std::streambuf& buffer) {
    const char* const next = (buffer.*&GetArea::gptr)();
    const auto held = std::min<std::ptrdiff_t>((buffer.*&GetArea::egptr)() - next, INT_MAX);
    (buffer.*&GetArea::gbump)(static_cast<int>(held));
    return {next, static_cast<std::size_t>(held)};
  }
};

// Takes what `input` has buffered, refilling its buffer first when it is
// empty. Waiting for one refill rather than for a full chunk lets lines from
// a slow pipe be echoed as they arrive. The chunk is valid until the next
// read from `input`, and empty at the end of the input or once a read fails.
std::string_view take_chunk(std::istream& input, char& unbuffered_byte) {
  if (input.peek() == std::istream::traits_type::eof()) return {};
  std::streambuf& buffer = *input.rdbuf();
  const std::string_view chunk = GetArea::take_all(buffer);
  if (!chunk.empty()) return chunk;
  // A stream buffer without a get area hands out one byte at a time.
  unbuffered_byte = std::istream::traits_type::to_char_type(buffer.sbumpc());
  return {&unbuffered_byte, 1};
}

// Writes the line and its line feed in one piece, then flushes it, so that a
// reader sees each line as soon as it is complete. The stream's state is
// never consulted, so this goes to its buffer directly: the sentries of
// write() and flush() would double the cost of a short line.
void echo_line(std::streambuf& echo_buffer, const char* line_and_feed, std::size_t size) {
  echo_buffer.sputn(line_and_feed, static_cast<std::streamsize>(size));
  echo_buffer.pubsync();
}

// Grows the line buffer. A line too long for memory fails the read as any
// other read error does, and ends the echo.
bool append(LineBuffer& line, const char* bytes, std::size_t size, std::istream& input) {
  if (line.append(bytes, size)) return true;
  input.setstate(std::ios_base::badbit);
  return false;
}

}  // namespace

std::int32_t read_leading_number(std::istream& input) {
  // A value out of range also fails the read, though the extraction stores
  // the nearest limit; only a clean read gives the number.
  std::int32_t number = 0;
  try {
    if (input >> number) return number;
  } catch (const std::ios_base::failure&) {
    // libc++ lets a read error escape while it skips the whitespace before
    // the number; libstdc++ turns it into badbit, as any read does.
    input.setstate(std::ios_base::badbit);
  }
  return kNoLeadingNumber;
}

void echo_lines(std::istream& input, std::ostream& echo) {
  std::streambuf& echo_buffer = *echo.rdbuf();
  LineBuffer line;  // the start of a line that runs past the end of a chunk
  char unbuffered_byte = 0;
  for (std::string_view chunk; !(chunk = take_chunk(input, unbuffered_byte)).empty();) {
    const char* begin = chunk.data();
    const char* const end = begin + chunk.size();
    while (const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end - begin))) {
      const auto line_size = static_cast<std::size_t>(feed + 1 - begin);
      if (line.empty()) {
        echo_line(echo_buffer, begin, line_size);  // the whole line lies in this chunk: no copy
      } else {
        if (!append(line, begin, line_size, input)) return;
        echo_line(echo_buffer, line.data(), line.size());
        line.clear();
      }
      begin += line_size;
    }
    if (!append(line, begin, static_cast<std::size_t>(end - begin), input)) return;
  }
  // The input ended inside a line: that line counts, unless a read error cut
  // it short.
  if (!line.empty() && !input.bad() && append(line, "\n", 1, input)) {
    echo_line(echo_buffer, line.data(), line.size());
  }
}

void write_record(std::ostream& record, std::int32_t number) { record << number << ' '; }

void run_pass(std::istream& input, std::ostream& echo, std::ostream& record) {
  const std::int32_t leading_number = read_leading_number(input);
  echo_lines(input, echo);  // echoes nothing when the number could not be read
  write_record(record, leading_number);
}

}  // namespace lead_echo
