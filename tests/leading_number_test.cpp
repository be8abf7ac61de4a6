// The number's read against the C++ library's formatted read of a
// std::int32_t, on the inputs where the two could part, with refills
// falling inside the number.
#include "leading_number.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;

// What a read of the number gives: the value, and when there is one, what
// is left of the input and whether its end was met.
struct NumberRead {
  std::optional<std::int32_t> number;
  std::string rest;
  bool at_end_of_file = false;
};

bool operator==(const NumberRead& a, const NumberRead& b) {
  return a.number == b.number && a.rest == b.rest && a.at_end_of_file == b.at_end_of_file;
}

std::ostream& operator<<(std::ostream& os, const NumberRead& read) {
  if (!read.number) return os << "no number";
  return os << *read.number << ", then \"" << read.rest << "\""
            << (read.at_end_of_file ? " at the end" : "");
}

NumberRead library_read(const std::string& text) {
  std::istringstream input(text);
  const std::optional<std::int32_t> number = library_read_number(input);
  if (!number) return {};
  const bool at_end = input.eof();
  return {number, std::string(std::istreambuf_iterator<char>(input), {}), at_end};
}

NumberRead our_read(const std::string& text, std::size_t buffer_size) {
  const ScratchFile file(text);
  std::vector<char> storage(buffer_size);
  lead_echo::InputBuffer input(file.fd(), storage.data(), storage.size());
  const std::optional<std::int32_t> number = lead_echo::read_leading_number(input);
  if (!number) return {};
  std::string rest(input.begin(), input.size());
  const bool at_end = input.at_end_of_file();
  return {number, rest + read_to_end(file.fd()), at_end};
}

class AgreesWithLibrary : public ::testing::TestWithParam<std::tuple<std::string, std::size_t>> {};

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::string, std::size_t>>& info) {
  return "Case" + std::to_string(info.index) + "Buffer" + std::to_string(std::get<1>(info.param));
}

TEST_P(AgreesWithLibrary, OnValueRestAndEnd) {
  const auto& [text, buffer_size] = GetParam();
  EXPECT_EQ(our_read(text, buffer_size), library_read(text));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AgreesWithLibrary,
    ::testing::Combine(::testing::Values(
                           // whitespace: the classic locale's six, and bytes that are
                           // spaces elsewhere but not here (NUL, NEL, no-break space)
                           " \t\n\v\f\r42x"s, "\0"s + "42", "\x85"s + "42", "\xa0"s + "42",
                           "\xc2\xa0"s + "42", ""s, " \n\t"s,
                           // signs
                           "+7 "s, "-7 "s, "+"s, "-"s, "+-7"s, "-+7"s, "+ 7"s, "- 7"s, "--7"s,
                           "-0\n"s,
                           // range, leading zeros, and digits to the very end
                           "2147483647"s, "2147483648"s, "-2147483648"s, "-2147483649"s,
                           "4294967296"s, "99999999999999999999\n"s,
                           "000000000000000000002147483647\n"s, "-00000000000000000002147483648x"s,
                           "12"s,
                           // what ends the digits
                           "12abc\n"s, "0x1A\n"s, "1,000\n"s, "1.5\n"s, "1e5\n"s, "7\r\n"s,
                           "3\0"s + "4", "\xef\xbc\x91"s /* a fullwidth digit one */),
                       ::testing::Values(1, 2, 3, 64)),
    case_name);

// The bytes just outside each class of the rule, whitespace ('\t' to '\r',
// and ' '), the signs and the digits: before the number, after its sign,
// and after its digits. And digits that go on past the range.
std::vector<std::string> inputs_at_the_edges() {
  std::vector<std::string> inputs = {"21474836470\n"s, "-21474836480x"s};
  for (const char outside : {'\b', '\x0e', '\x1f', '!', '*', ',', '.', '/', ':'}) {
    inputs.push_back(outside + "42"s);
    inputs.push_back("-"s + outside + "42");
    inputs.push_back("42"s + outside + "5");
  }
  return inputs;
}

INSTANTIATE_TEST_SUITE_P(Edges, AgreesWithLibrary,
                         ::testing::Combine(::testing::ValuesIn(inputs_at_the_edges()),
                                            ::testing::Values(1, 64)),
                         case_name);

}  // namespace
