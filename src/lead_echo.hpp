// The pass of lead-echo over standard streams: read the leading number, echo
// the remaining lines, record the number.
#ifndef LEAD_ECHO_LEAD_ECHO_HPP
#define LEAD_ECHO_LEAD_ECHO_HPP

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace lead_echo {

// What the record holds when the input does not begin with a number that
// fits in 32 bits.
inline constexpr std::int32_t kNoLeadingNumber = 0;

// Reads a signed decimal number from the start of `input` with the usual
// formatted read (leading whitespace skipped, one optional sign, decimal
// digits only). Returns kNoLeadingNumber and leaves `input` failed when no
// number that fits in 32 bits is there.
std::int32_t read_leading_number(std::istream& input);

// Copies every line left in `input` to `echo`, each followed by a line feed
// and flushed on its own, until a read fails. A last line without a line feed
// is echoed too; a line whose read fails part-way is not. Writes go to the
// stream buffer of `echo`, which must have one.
void echo_lines(std::istream& input, std::ostream& echo);

// Writes `number` in decimal and one space, with no line end.
void write_record(std::ostream& record, std::int32_t number);

// The whole pass: read the leading number from `input`, echo the rest of
// `input` to `echo`, then write the number to `record`. The states of `echo`
// and `record` are never consulted: output that cannot be written is dropped.
void run_pass(std::istream& input, std::ostream& echo, std::ostream& record);

}  // namespace lead_echo

#endif  // LEAD_ECHO_LEAD_ECHO_HPP
