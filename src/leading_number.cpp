#include "leading_number.hpp"

namespace lead_echo {
namespace {

constexpr int kNoByte = -1;

// The next byte of the input, not taken; kNoByte at the end of the input or
// once a read has failed.
int peek(InputBuffer& input) {
  if (input.size() == 0 && !input.refill()) return kNoByte;
  return static_cast<unsigned char>(*input.begin());
}

// The classic locale's whitespace: ' ' and '\t' '\n' '\v' '\f' '\r'.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int32_t> read_leading_number(InputBuffer& input) {
  int c = peek(input);
  for (; is_space(c); c = peek(input)) input.take(1);

  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    input.take(1);
    c = peek(input);
  }

  // As the library does, every digit is taken, also once the value is too
  // large: then the read fails.
  const std::uint32_t largest = negative ? std::uint32_t{1} << 31 : (std::uint32_t{1} << 31) - 1;
  std::uint32_t magnitude = 0;
  bool any_digit = false;
  bool too_large = false;
  for (; is_digit(c); c = peek(input)) {
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (magnitude > (largest - digit) / 10) {
      too_large = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
    any_digit = true;
    input.take(1);
  }

  if (!any_digit || too_large || input.read_failed()) return std::nullopt;
  const std::int64_t value = negative ? -std::int64_t{magnitude} : std::int64_t{magnitude};
  return static_cast<std::int32_t>(value);
}

}  // namespace lead_echo
