// The program run in an overlay's merged folder, as in most containers, in
// a mount namespace of the test's own.
#include "program_harness.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A 102.txt of /proc, which says its size is 0, with standard output
// appended to a file of the overlay: the number and the rest of its line
// are read in full, whatever standard output is.
TEST_F(ProgramTest, ProcInputWithOutputOnOverlayIsReadWhole) {
  const std::string pid_max = read_file("/proc/sys/kernel/pid_max");
  if (pid_max.empty()) GTEST_SKIP() << "no /proc/sys/kernel/pid_max here";
  for (const char* layer : {"lower", "upper", "work", "merged"}) fs::create_directory(dir_ / layer);
  fs::create_symlink("/proc/sys/kernel/pid_max", dir_ / "upper" / "102.txt");
  write_file(dir_ / "upper" / "out", "");
  Launch launch;
  launch.overlay = dir_;
  launch.stdout_path = "out";
  const Result result = run(dir_ / "merged", launch);
  if (result.exit_status == kCannotMountOverlay) GTEST_SKIP() << "no overlay can be mounted here";
  expect_quiet_success(result);
  EXPECT_EQ(read_file(dir_ / "upper" / "out"), "\n");
  EXPECT_EQ(read_file(dir_ / "upper" / "1021.txt"), pid_max.substr(0, pid_max.find('\n')) + " ");
}

}  // namespace
