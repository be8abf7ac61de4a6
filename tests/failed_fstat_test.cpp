// The program and its descriptor I/O where the system fails to describe a
// descriptor: a seccomp filter has fstat() and its kin fail with EIO on it.
// Built on its own and labelled system-call-filter: the filter holds the
// build's own system call numbers, which a build run under an emulator
// leaves out (tests/CMakeLists.txt).
#include "descriptor_io.hpp"
#include "program_harness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `lead-echo >>102.txt` where the output cannot be described: it may be the
// input, so one copy is appended.
TEST_F(ProgramTest, OutputThatCannotBeDescribedMayBeTheInput) {
  write_file(input(), kTypicalInput);
  Launch launch;
  launch.stdout_fd = open_or_die(input().c_str(), O_WRONLY | O_APPEND);
  launch.failing_fstat_fd = 1;
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(input()), std::string(kTypicalInput) + kTypicalEcho);
  EXPECT_EQ(read_file(record()), "42 ");
}

// A named pipe is never the output's file, whether or not the output can be
// described: it is read to its end.
TEST_F(ProgramTest, NamedPipeIsReadWholeWhereOutputCannotBeDescribed) {
  ASSERT_EQ(mkfifo(input().c_str(), 0666), 0);
  Launch launch;
  launch.failing_fstat_fd = 1;
  Child child = spawn(dir_, launch);
  const int writer = open_or_die(input().c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, kTypicalInput, sizeof kTypicalInput - 1),
            static_cast<ssize_t>(sizeof kTypicalInput - 1));
  close(writer);
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, kTypicalEcho);
  EXPECT_EQ(read_file(record()), "42 ");
}

// Where the input cannot be described, neither its identity nor its size is
// known: there is nothing the pass may safely read. Asked of the function in
// a child of the test: in the program, a shared build's dynamic loader
// would describe the same descriptor number first, as it loads the C
// library, and fail there.
TEST(InputSizeUnlessEchoElsewhere, InputThatCannotBeDescribedGivesNothing) {
  const ScratchFolder folder;
  write_file(folder.path() / "102.txt", kTypicalInput);
  const int input = open_or_die((folder.path() / "102.txt").c_str(), O_RDONLY);
  const int echo = open_or_die((folder.path() / "102.txt").c_str(), O_WRONLY | O_APPEND);
  const std::vector<sock_filter> filter = program_harness::failing_fstat_filter(input);
  const int status = exit_status_in_child([&] {
    if (!program_harness::install_filter(filter)) _exit(kSetupFailed);
    _exit(lead_echo::input_size_unless_echo_elsewhere(input, echo) == 0U ? 0 : 1);
  });
  close(input);
  close(echo);
  EXPECT_EQ(status, 0);
}

}  // namespace
