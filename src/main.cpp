// lead-echo: reads the number that starts "102.txt", echoes the rest of that
// file line by line, and records the number in "1021.txt".
#include <csignal>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <vector>

#include "lead_echo.hpp"
#include "write_through_streambuf.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr char kInputPath[] = "102.txt";
constexpr char kRecordPath[] = "1021.txt";
constexpr int kStandardOutputFd = 1;

// Makes the run safe whatever state the parent left the process in.
void prepare_process() {
#ifndef _WIN32
  // A standard descriptor left closed would be handed to the first file
  // opened, and echoed lines could then land in the record. /dev/null holds
  // each closed one so the files get descriptors of their own; open() takes
  // the lowest free descriptor, which is `fd` as the lower ones are open.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }

  // When the reader of standard output goes away, a write must fail and be
  // dropped, not kill the process before the record is written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace

int main() {
  prepare_process();
  // Each echoed line goes to standard output in one write, with nothing held
  // back to flush, and a full non-blocking pipe is waited for, not dropped.
  lead_echo::WriteThroughStreambuf standard_output(kStandardOutputFd);
  std::streambuf* const standard_buffer = std::cout.rdbuf(&standard_output);

  std::vector<char> input_buffer(lead_echo::kInputBufferSize);
  std::ifstream input;
  input.rdbuf()->pubsetbuf(input_buffer.data(), static_cast<std::streamsize>(input_buffer.size()));
  input.open(kInputPath);
  std::ofstream record(kRecordPath);  // created or emptied even when the input is missing

  if (input) lead_echo::run_pass(input, std::cout, record);

  record.close();
  input.close();
  // std::cout is flushed once more after main returns, when standard_output
  // no longer exists.
  std::cout.rdbuf(standard_buffer);
  return 0;
}
