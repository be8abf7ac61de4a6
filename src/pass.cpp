#include "pass.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "descriptor_io.hpp"
#include "leading_number.hpp"

namespace lead_echo {

void echo_lines(InputBuffer& input, int echo_fd) {
  // The bytes at the front of what is held that are known to hold no line
  // feed: after a refill only the new bytes are searched.
  std::size_t searched = 0;
  bool line_partly_written = false;
  do {
    const char* line = input.begin();
    while (const auto* feed = static_cast<const char*>(
               std::memchr(line + searched, '\n', input.end() - line - searched))) {
      const auto line_size = static_cast<std::size_t>(feed + 1 - line);
      write_all_or_drop(echo_fd, line, line_size);
      input.take(line_size);
      line = input.begin();
      searched = 0;
      line_partly_written = false;
    }
    searched = input.size();
    // A line longer than the buffer cannot be held to its end: what is held
    // goes out now, and the buffer takes the next part. Once such a line is
    // going out, each read of it goes on at once, so that a slow source's
    // bytes flow as they arrive.
    if (input.full() || line_partly_written) {
      write_all_or_drop(echo_fd, input.begin(), input.size());
      input.take(input.size());
      searched = 0;
      line_partly_written = true;
    }
  } while (input.refill());

  // The input ended inside a line: that line counts, unless a read error cut
  // it short. Its line feed goes out in the same write as the line, behind
  // it in the buffer, which a full buffer written out above leaves room for.
  if (input.at_end_of_file() && (input.size() > 0 || line_partly_written)) {
    const bool feed_held = input.append('\n');
    write_all_or_drop(echo_fd, input.begin(), input.size());
    if (!feed_held) write_all_or_drop(echo_fd, "\n", 1);
  }
}

void write_record(int record_fd, std::int32_t number) {
  char text[std::numeric_limits<std::int32_t>::digits10 + 3];  // sign, digits, space
  char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  *end = ' ';
  write_all_or_drop(record_fd, text, static_cast<std::size_t>(end + 1 - text));
}

void run_pass(int input_fd, int echo_fd, int record_fd, char* buffer, std::size_t buffer_size) {
  // Standard output appended to the input file itself would have the pass
  // read its own echo back without end: it reads only what the file holds
  // as it begins.
  const std::optional<std::uint64_t> end = input_size_unless_echo_elsewhere(input_fd, echo_fd);
  InputBuffer input(input_fd, buffer, buffer_size, end ? *end : kWholeInput);
  const std::optional<std::int32_t> leading_number = read_leading_number(input);
  // A failed read of the number fails the first line's read too: nothing
  // is echoed.
  if (leading_number) echo_lines(input, echo_fd);
  write_record(record_fd, leading_number ? *leading_number : kNoLeadingNumber);
}

}  // namespace lead_echo
