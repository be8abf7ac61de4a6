// lead-echo: reads the number that starts "102.txt", echoes the rest of that
// file line by line, and records the number in "1021.txt".

#include "pass.hpp"
#include "system_io.hpp"

namespace {

constexpr char kInputPath[] = "102.txt";
constexpr char kRecordPath[] = "1021.txt";

// The one buffer of the run. Static, so no allocation can fail once the
// program runs: the kernel maps it with the program, and only the pages the
// input reaches are ever touched.
char buffer[lead_echo::kProgramBufferSize];

}  // namespace

int main() {
  lead_echo::ignore_write_signals();
  // Before the files are opened: either may take the number of a standard
  // descriptor that the parent left closed.
  const int echo = lead_echo::standard_output_if_open();
  const int input = lead_echo::open_for_reading(kInputPath);
  // Even when the input is missing; with room for the record, which an echo
  // that fills the file system then leaves.
  const int record = lead_echo::create_or_truncate(kRecordPath, lead_echo::kLongestRecord);

  if (input != lead_echo::kNoDescriptor) {
    lead_echo::run_pass(input, echo, record, buffer, sizeof buffer);
  }

  lead_echo::close_descriptor(record);
  lead_echo::close_descriptor(input);
  return 0;
}
