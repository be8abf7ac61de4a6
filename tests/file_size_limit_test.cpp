// The built program under a limit on the size of its files (ulimit -f).
// Built on its own and labelled file-size-limit: the coverage build leaves
// it out (tests/CMakeLists.txt).
#include "program_harness.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct FileSizeLimitCase {
  const char* name;
  rlim_t limit;           // bytes
  std::size_t echo_kept;  // how much of the echo fits under it
  std::string recorded;
};

std::ostream& operator<<(std::ostream& os, const FileSizeLimitCase& c) { return os << c.name; }

// A limit on the size of the files the process writes (ulimit -f), with
// standard output a file: the write that meets it stops there, and each
// later one fails. Failed writes are dropped as any others: the program
// goes on to write the record, which fits or not, and ends with status 0.
class FileSizeLimit : public ProgramTest,
                      public ::testing::WithParamInterface<FileSizeLimitCase> {};

TEST_P(FileSizeLimit, WritesPastItAreDropped) {
  const FileSizeLimitCase& c = GetParam();
  const std::string text = numbered_lines(1000);
  write_file(input(), text);
  const fs::path echo_file = dir_ / "echo";
  write_file(echo_file, "");
  Launch launch;
  launch.stdout_fd = open_or_die(echo_file.c_str(), O_WRONLY);
  launch.file_size = c.limit;
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  const std::string echo = text.substr(text.find('\n'));
  ASSERT_GT(echo.size(), c.echo_kept);  // the echo does reach the limit
  EXPECT_EQ(read_file(echo_file), echo.substr(0, c.echo_kept));
  EXPECT_EQ(read_file(record()), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(FileSizeLimitCase{"EchoCutRecordWritten", 1024, 1024,
                                                             "42 "},
                                           FileSizeLimitCase{"NothingFits", 0, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
