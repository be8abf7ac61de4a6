// A libFuzzer target: runs the pass over an input file read through a
// buffer whose size the fuzzer chooses, and checks its echo and record,
// byte for byte, against the C++ library's formatted read and std::getline.
// Refills then fall anywhere: inside the number, between a CR and its LF,
// inside a line longer than the buffer.
//
// The fuzzer's bytes: a first byte n that gives a buffer of n + 1 bytes
// (255 gives the program's own size), then the input itself.
#include "pass.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The files are made once and emptied for each run: making three files a
// run would take most of the fuzzer's time.
PassOutput pass_under_test(const std::string& text, std::size_t buffer_size) {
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

// Stops the run when the pass's `what` is not the reference's, with the
// input, the buffer and where the two differ.
void check_same(const char* what, const std::string& actual, const std::string& expected,
                const std::string& text, std::size_t buffer_size) {
  const ::testing::AssertionResult same = SameBytes(actual, expected);
  if (same) return;
  std::fprintf(stderr, "%s differs on an input of %zu bytes, with a buffer of %zu:\n%s\n%s\n", what,
               text.size(), buffer_size, escaped(text, 0, text.size()).c_str(), same.message());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t buffer_size =
      data[0] == 0xff ? lead_echo::kProgramBufferSize : std::size_t{data[0]} + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const PassOutput expected = reference_pass(text);
  const PassOutput actual = pass_under_test(text, buffer_size);
  check_same("the echo", actual.echoed, expected.echoed, text, buffer_size);
  check_same("the record", actual.record, expected.record, text, buffer_size);
  return 0;
}
