// The built program under a limit on its address space (ulimit -v). Built
// on its own and labelled address-space-limit: the builds where the limit
// cannot work leave it out (tests/CMakeLists.txt).
#include "program_harness.hpp"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's SIGSEGV
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Runs the program in `dir` with its address space limited to
// `address_space`, and counts its standard output into `echoed` as it
// arrives.
Result run_tallied(const fs::path& dir, rlim_t address_space, Tally& echoed) {
  DescriptorPair pipe = DescriptorPair::pipe();
  Launch launch;
  launch.stdout_fd = pipe.write_end();
  launch.address_space = address_space;
  Child child = spawn(dir, launch);
  pipe.close_write_end();
  echoed = tally(pipe.read_end(), 16);
  return finish(child);
}

// Writes "9", the line "short", a line of `long_line` NUL bytes (a hole,
// which costs no disk space) and the line "after".
bool write_long_line_between(const fs::path& path, off_t long_line) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = file != -1 && pwrite(file, "9\nshort\n", 8, 0) == 8 &&
                       pwrite(file, "\nafter\n", 7, 8 + long_line) == 7;
  if (file != -1) close(file);
  return written;
}

// A run that never reached the program: nothing echoed, no record.
void expect_nothing_done(const Tally& echoed, const fs::path& record) {
  EXPECT_EQ(echoed.bytes, 0U);
  EXPECT_FALSE(fs::exists(record));
}

// A run over write_long_line_between()'s input that went to its end: all
// of it echoed, ending in the line "after", and the number recorded.
void expect_long_line_run_complete(const Result& result, const Tally& echoed,
                                   std::uint64_t echo_size, const fs::path& record) {
  expect_quiet_success(result);
  EXPECT_EQ(echoed.bytes, echo_size);
  EXPECT_EQ(echoed.tail, std::string(9, '\0') + "\nafter\n");
  EXPECT_EQ(read_file(record), "9 ");
}

// Memory does not grow with a line: one far longer than the address space
// the process may have is echoed whole, and so is the line after it.
TEST_F(ProgramTest, LineLongerThanAddressSpaceIsEchoedWhole) {
  constexpr off_t kLongLine = off_t{300} << 20;
  ASSERT_TRUE(write_long_line_between(input(), kLongLine));
  Tally echoed;
  const Result result = run_tallied(dir_, rlim_t{64} << 20, echoed);
  expect_long_line_run_complete(result, echoed, std::uint64_t{1 + 6} + kLongLine + 1 + 6, record());
}

// How a process ends that never reached the program's code under a limit
// on its address space: exec refuses it, the kernel stops it as it maps it,
// the dynamic loader cannot map a library, or the start-up of a static C
// library cannot allocate its thread-local storage; the last two say so. A
// message of the C++ runtime is none of these.
bool never_reached_main(const Result& result) {
  if (result.err.find(": error while loading shared libraries: ") != std::string::npos ||
      result.err.rfind("Fatal glibc error: ", 0) == 0) {
    return true;
  }
  const bool stopped =
      result.exit_status == kExecFailed || result.signal == SIGSEGV || result.signal == SIGKILL;
  return stopped && result.err.empty();
}

// Under any limit on its address space, the process either never reaches
// the program's code, or runs to the end, silently, with everything echoed
// and recorded: once the program runs, it needs no memory that it does not
// already have. The limits go from nothing up to where every run starts.
TEST_F(ProgramTest, EveryAddressSpaceLimitEndsCompleteOrNeverStarts) {
  constexpr off_t kLongLine = off_t{8} << 20;
  ASSERT_TRUE(write_long_line_between(input(), kLongLine));
  const std::uint64_t echo_size = std::uint64_t{1 + 6} + kLongLine + 1 + 6;
  int runs_never_started = 0;
  int complete_runs = 0;
  for (rlim_t limit = 0; limit <= rlim_t{8} << 20; limit += rlim_t{64} << 10) {
    SCOPED_TRACE("address space limited to " + std::to_string(limit >> 10) + " KiB");
    std::error_code ignored;
    fs::remove(record(), ignored);
    Tally echoed;
    const Result result = run_tallied(dir_, limit, echoed);
    if (complete_runs == 0 && never_reached_main(result)) {
      ++runs_never_started;
      expect_nothing_done(echoed, record());
    } else {
      ++complete_runs;
      expect_long_line_run_complete(result, echoed, echo_size, record());
    }
  }
  // Both ends of the range: a limit that bites, and one the program runs under.
  EXPECT_GT(runs_never_started, 0);
  EXPECT_GT(complete_runs, 0);
}

}  // namespace
