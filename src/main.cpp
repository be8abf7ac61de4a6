// lead-echo: reads the number that starts "102.txt", echoes the rest of that
// file line by line, and records the number in "1021.txt".
#include <csignal>
#include <cstddef>
#include <fstream>
#include <memory>
#include <ostream>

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
// The input stream's buffer. Each refill reads 1 MiB at once, and the echo
// takes the lines of a refill where they lie in the buffer. libstdc++ keeps
// one byte of the buffer back from each read: the byte over 1 MiB keeps the
// reads whole pages, which a long line copies faster.
constexpr std::size_t kInputBufferSize = (std::size_t{1} << 20) + 1;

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
  // The stream is the program's own rather than std::cout, whose buffer
  // would go unused: <iostream> would set up eight standard streams at every
  // start, which costs more than the pass over a small file.
  lead_echo::WriteThroughStreambuf standard_output_buffer(kStandardOutputFd);
  std::ostream standard_output(&standard_output_buffer);

  // Left uninitialised: the stream fills it before reading from it.
  const std::unique_ptr<char[]> input_buffer(new char[kInputBufferSize]);
  std::ifstream input;
  input.rdbuf()->pubsetbuf(input_buffer.get(), static_cast<std::streamsize>(kInputBufferSize));
  input.open(kInputPath);
  std::ofstream record(kRecordPath);  // created or emptied even when the input is missing

  if (input) lead_echo::run_pass(input, standard_output, record);

  record.close();
  input.close();
  return 0;
}
