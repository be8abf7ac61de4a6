// The number that starts the input.
#ifndef LEAD_ECHO_LEADING_NUMBER_HPP
#define LEAD_ECHO_LEADING_NUMBER_HPP

#include <cstdint>
#include <optional>

#include "input_buffer.hpp"

namespace lead_echo {

// Reads a signed decimal number from the front of `input` as the C++
// library's formatted read of a std::int32_t does in the classic locale:
// whitespace skipped (space, tab, line feed, vertical tab, form feed,
// carriage return), one optional '+' or '-', then decimal digits up to the
// first byte that is not one, which stays in `input`. Returns nullopt when
// no digit follows, when the value does not fit in 32 bits, or when a read
// fails on the way.
std::optional<std::int32_t> read_leading_number(InputBuffer& input);

}  // namespace lead_echo

#endif  // LEAD_ECHO_LEADING_NUMBER_HPP
