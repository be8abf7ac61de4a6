#include "pass.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include "echo_end.hpp"
#include "leading_number.hpp"

namespace lead_echo {

void echo_lines(InputBuffer& input, OutputStream& echo) {
  // The bytes at the front of what is held that are known to hold no line
  // feed: after a refill only the new bytes are searched.
  std::size_t searched = 0;
  bool line_partly_written = false;
  do {
    const char* line = input.begin();
    while (const auto* feed = static_cast<const char*>(
               std::memchr(line + searched, '\n', input.end() - line - searched))) {
      const auto line_size = static_cast<std::size_t>(feed + 1 - line);
      echo.write(line, line_size);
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
      echo.write(input.begin(), input.size());
      input.take(input.size());
      searched = 0;
      line_partly_written = true;
    }
  } while (input.refill());

  // The input ended inside a line: that line counts, unless a read error cut
  // it short. Its line feed goes out in the same write as the line, behind
  // it in the buffer, which a full buffer written out above leaves room for.
  if (input.at_end_of_file() && (input.size() > 0 || line_partly_written)) {
    const bool feed_held = input.add_line_feed();
    echo.write(input.begin(), input.size());
    if (!feed_held) echo.write("\n", 1);
  }
}

void write_record(OutputStream& record, std::int32_t number) {
  char text[kLongestRecord];
  char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  *end = ' ';
  record.write(text, static_cast<std::size_t>(end + 1 - text));
}

void run_pass(int input_fd, int echo_fd, int record_fd, char* buffer, std::size_t buffer_size) {
  InputBuffer input(input_fd, buffer, buffer_size);
  const std::optional<std::int32_t> leading_number = read_leading_number(input);
  // A failed read of the number fails the first line's read too.
  if (leading_number) {
    if (const std::optional<std::uint64_t> end = echo_end(input_fd)) {
      input.end_reads_at(*end);
      OutputStream echo(echo_fd);
      echo_lines(input, echo);
    }
  }
  OutputStream record(record_fd);
  write_record(record, leading_number.value_or(kRecordedWithoutNumber));
}

}  // namespace lead_echo
