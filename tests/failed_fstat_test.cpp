// The built program where the system fails to describe a descriptor: a
// seccomp filter has fstat() and its kin fail with EIO on it. Built on its
// own and labelled system-call-filter: the filter holds the build's own
// system call numbers, which a build run under an emulator leaves out
// (tests/CMakeLists.txt).
#include "program_harness.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr char kInput[] = "42\nalpha\nbeta\n";

struct FailedFstatCase {
  const char* name;
  int descriptor;  // of the program: 1 its standard output, 3 its input
  std::string input_after;
  std::string recorded;
};

std::ostream& operator<<(std::ostream& os, const FailedFstatCase& c) { return os << c.name; }

// `lead-echo >>102.txt`. Where the output cannot be described, it may be
// the input: one copy is appended. Where the input cannot be described,
// neither its identity nor its size is known, and none of it is read.
class FailedFstat : public ProgramTest, public ::testing::WithParamInterface<FailedFstatCase> {};

TEST_P(FailedFstat, OutputAppendedToInputNeverGrowsIt) {
  const FailedFstatCase& c = GetParam();
  write_file(input(), kInput);
  Launch launch;
  launch.stdout_fd = open_or_die(input().c_str(), O_WRONLY | O_APPEND);
  launch.failing_fstat_fd = c.descriptor;
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(input()), c.input_after);
  EXPECT_EQ(read_file(record()), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FailedFstat,
                         ::testing::Values(FailedFstatCase{"OfOutput", 1,
                                                           std::string(kInput) + "\nalpha\nbeta\n",
                                                           "42 "},
                                           FailedFstatCase{"OfInput", 3, kInput, "0 "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
