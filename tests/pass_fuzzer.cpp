// A libFuzzer target: runs the pass over an input file read through a
// buffer whose size the fuzzer chooses, and checks its echo and record,
// byte for byte, against the C++ library's formatted read and std::getline.
// Refills then fall anywhere: inside the number, between a CR and its LF,
// inside a line longer than the buffer.
//
// The fuzzer's bytes: a first byte n that gives a buffer of n + 1 bytes
// (255 gives the program's own size), then the input itself.
#include "lead_echo.hpp"
#include "scratch_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
Output reference_pass(const std::string& text) {
  std::istringstream input(text);
  Output out;
  std::int32_t number = 0;
  const std::int32_t leading_number = (input >> number) ? number : lead_echo::kNoLeadingNumber;
  for (std::string line; std::getline(input, line);) out.echoed += line + '\n';
  out.record = std::to_string(leading_number) + ' ';
  return out;
}

// The files are made once and emptied for each run: making three files a
// run would take most of the fuzzer's time.
Output pass_under_test(const std::string& text, std::size_t buffer_size) {
  static const ScratchFile input;
  static const ScratchFile echo;
  static const ScratchFile record;
  input.hold(text);
  echo.hold({});
  record.hold({});
  std::vector<char> buffer(buffer_size);
  lead_echo::run_pass(input.fd(), echo.fd(), record.fd(), buffer.data(), buffer.size());
  return {echo.content(), record.content()};
}

void report_difference(const char* what, const std::string& text, std::size_t buffer_size,
                       const std::string& expected, const std::string& actual) {
  std::fprintf(stderr, "%s differs on an input of %zu bytes, with a buffer of %zu:\n", what,
               text.size(), buffer_size);
  for (const char c : text) std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\nexpected %zu bytes, got %zu\n", expected.size(), actual.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t buffer_size =
      data[0] == 0xff ? lead_echo::kProgramBufferSize : std::size_t{data[0]} + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Output expected = reference_pass(text);
  const Output actual = pass_under_test(text, buffer_size);
  if (actual.echoed != expected.echoed) {
    report_difference("the echo", text, buffer_size, expected.echoed, actual.echoed);
  }
  if (actual.record != expected.record) {
    report_difference("the record", text, buffer_size, expected.record, actual.record);
  }
  return 0;
}
