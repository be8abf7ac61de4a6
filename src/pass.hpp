// The pass of lead-echo: read the leading number, echo the remaining lines,
// record the number.
#ifndef LEAD_ECHO_PASS_HPP
#define LEAD_ECHO_PASS_HPP

#include <cstddef>
#include <cstdint>
#include <limits>

#include "descriptor_io.hpp"
#include "input_buffer.hpp"

namespace lead_echo {

// The size of the program's one buffer. Each read of the input takes up to
// this much, and a line up to this size, its line feed included, reaches
// standard output in one write.
inline constexpr std::size_t kProgramBufferSize = std::size_t{1} << 20;

// What the record holds when the input does not begin with a number that
// fits in 32 bits.
inline constexpr std::int32_t kRecordedWithoutNumber = 0;

// Writes every line left in `input` to `echo`, each followed by a line
// feed, until the input ends or a read fails. Each line reaches the
// descriptor before the next is read: a line that fits in the buffer, its
// line feed included, in one write; a longer one in pieces as it is read,
// a full buffer first, then each later read of it. A last line without a
// line feed is echoed with one; a line that a read error cuts short gets
// none, and what of it was not yet written is dropped.
void echo_lines(InputBuffer& input, OutputStream& echo);

// The size of the longest record, "-2147483648 ".
inline constexpr std::size_t kLongestRecord = std::numeric_limits<std::int32_t>::digits10 + 3;

// Writes `number` in decimal and one space, with no line end.
void write_record(OutputStream& record, std::int32_t number);

// The whole pass over `input_fd`, read through `buffer`: read the leading
// number, echo the rest of the input to `echo_fd` as far as echo_end()
// allows, then write the number to `record_fd`. Either descriptor may be
// kNoDescriptor, which takes nothing.
void run_pass(int input_fd, int echo_fd, int record_fd, char* buffer, std::size_t buffer_size);

}  // namespace lead_echo

#endif  // LEAD_ECHO_PASS_HPP
