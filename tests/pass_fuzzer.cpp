// A libFuzzer target: runs the pass over input handed out in pieces that the
// fuzzer chooses, and checks its echo and record, byte for byte, against a
// plain reference. Refills then fall anywhere: inside the number, between a
// CR and its LF, inside a line longer than any piece.
//
// The fuzzer's bytes: a first byte whose low three bits give the number of
// piece sizes (1 to 8) and whose high bit makes the input end in a read
// error; then one byte per piece size (n gives n + 1 bytes, 255 gives all
// that is left); then the input itself.
#include "lead_echo.hpp"
#include "piece_buf.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Output {
  std::string echoed;
  std::string record;
};

// The plain way: a formatted read into a temporary, kept only when it
// succeeds, then std::getline until it fails.
Output reference_pass(std::istream& input) {
  Output out;
  std::int32_t number = 0;
  const std::int32_t leading_number = (input >> number) ? number : lead_echo::kNoLeadingNumber;
  for (std::string line; std::getline(input, line);) out.echoed += line + '\n';
  out.record = std::to_string(leading_number) + ' ';
  return out;
}

Output pass_under_test(std::istream& input) {
  std::ostringstream echo;
  std::ostringstream record;
  lead_echo::run_pass(input, echo, record);
  return {echo.str(), record.str()};
}

void report_difference(const char* what, const std::string& text, const std::string& expected,
                       const std::string& actual) {
  std::fprintf(stderr, "%s differs on an input of %zu bytes:\n", what, text.size());
  for (const char c : text) std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\nexpected %zu bytes, got %zu\n", expected.size(), actual.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool fail_at_end = (data[0] & 0x80) != 0;
  const std::size_t wanted_pieces = (data[0] & 0x07) + 1;
  std::size_t next = 1;
  std::vector<std::size_t> piece_sizes;
  for (; piece_sizes.size() < wanted_pieces && next < size; ++next) {
    piece_sizes.push_back(data[next] == 0xff ? std::numeric_limits<std::size_t>::max()
                                             : std::size_t{data[next]} + 1);
  }
  if (piece_sizes.empty()) piece_sizes.push_back(1);
  const std::string text(reinterpret_cast<const char*>(data) + next, size - next);

  PieceBuf whole(text, {std::numeric_limits<std::size_t>::max()}, fail_at_end);
  std::istream reference_input(&whole);
  const Output expected = reference_pass(reference_input);

  PieceBuf in_pieces(text, piece_sizes, fail_at_end);
  std::istream input(&in_pieces);
  const Output actual = pass_under_test(input);

  if (actual.echoed != expected.echoed) {
    report_difference("the echo", text, expected.echoed, actual.echoed);
  }
  if (actual.record != expected.record) {
    report_difference("the record", text, expected.record, actual.record);
  }
  return 0;
}
