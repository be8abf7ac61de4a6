// lead-echo: reads the number that starts "102.txt", echoes the rest of that
// file line by line, and records the number in "1021.txt".
#include <csignal>
#include <cstddef>
#include <fstream>
#include <istream>
#include <ostream>

#include "input_file_streambuf.hpp"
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
// Each refill of the input reads this much at once, and the echo takes the
// lines of a refill where they lie in the buffer. Whole pages: a long line is
// copied out of the buffer faster than from an odd offset.
constexpr std::size_t kInputBufferSize = std::size_t{1} << 20;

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

  lead_echo::InputFileStreambuf input_buffer(kInputBufferSize);
  std::istream input(&input_buffer);
  const bool input_opened = input_buffer.open(kInputPath);
  std::ofstream record(kRecordPath);  // created or emptied even when the input is missing

  if (input_opened) lead_echo::run_pass(input, standard_output, record);

  record.close();
  input_buffer.close();
  return 0;
}
