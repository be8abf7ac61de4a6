/*
 * Turns the input's file status into the bound for its echo: a size, kNoEnd or nothing.
 */
#include "echo_end.hpp"

#include "descriptor_io.hpp"

namespace lead_echo {

std::optional<std::uint64_t> echo_end(int input_fd) {
  const std::optional<FileStatus> input = file_status(input_fd);
  if (!input) return std::nullopt;
  if (!input->regular_file || input->size == 0) return kNoEnd;
  return input->size;
}

}  // namespace lead_echo
