// lead-echo: reads the number that starts "102.txt", echoes the rest of that
// file line by line, and records the number in "1021.txt".
#include <csignal>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <vector>

#include "lead_echo.hpp"

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr char kInputPath[] = "102.txt";
constexpr char kRecordPath[] = "1021.txt";

// Makes the run safe whatever state the parent left the process in.
void prepare_process() {
#if __has_include(<unistd.h>)
  // A standard descriptor left closed would be handed to the first file
  // opened, and echoed lines could then land in the record. /dev/null holds
  // each closed one so the files get descriptors of their own; open() takes
  // the lowest free descriptor, which is `fd` as the lower ones are open.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
#endif
#ifdef SIGPIPE
  // When the reader of standard output goes away, a write must fail and be
  // dropped, not kill the process before the record is written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace

int main() {
  prepare_process();
  // std::cout then writes through its own buffer rather than through stdio,
  // which costs less per line; each flush is still a single write.
  std::ios_base::sync_with_stdio(false);

  std::vector<char> input_buffer(lead_echo::kInputBufferSize);
  std::ifstream input;
  input.rdbuf()->pubsetbuf(input_buffer.data(), static_cast<std::streamsize>(input_buffer.size()));
  input.open(kInputPath);
  std::ofstream record(kRecordPath);  // created or emptied even when the input is missing

  if (input) lead_echo::run_pass(input, std::cout, record);

  record.close();
  input.close();
  return 0;
}
