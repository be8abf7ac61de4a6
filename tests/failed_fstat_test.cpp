// The pass where the system fails to describe its input: a seccomp filter
// has fstat() and its kin fail with EIO on it. Run in-process, in a child
// of the test: in the program, a shared build's dynamic loader would
// describe the same descriptor number first, as it loads the C library, and
// fail there. Labelled system-call-filter: the filter holds the build's own
// system call numbers, which a build run under an emulator leaves out
// (tests/CMakeLists.txt).
#include "pass.hpp"
#include "program_harness.hpp"
#include "scratch_file.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Neither the input's type nor its size is known, so nothing may be
// echoed; the number, read before, is still recorded.
TEST(PassWithInputThatCannotBeDescribed, EchoesNothingAndRecordsTheNumber) {
  const ScratchFile input(kTypicalInput);
  const ScratchFile record;
  DescriptorPair echo = DescriptorPair::pipe();
  std::vector<char> buffer(lead_echo::kProgramBufferSize);
  const std::vector<sock_filter> filter = program_harness::failing_fstat_filter(input.fd());
  const int status = exit_status_in_child([&] {
    if (!program_harness::install_filter(filter)) _exit(kSetupFailed);
    lead_echo::run_pass(input.fd(), echo.write_end(), record.fd(), buffer.data(), buffer.size());
    _exit(0);
  });
  echo.close_write_end();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_to_end(echo.read_end()), "");
  EXPECT_EQ(record.content(), "42 ");
}

}  // namespace
