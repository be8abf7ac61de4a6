// Where the echo stops reading its input.
//
// A regular file is echoed as it stands when its echo begins: up to the
// size it has then, and no further, so that an echo that lands in the file
// itself, by whatever path (`lead-echo >>102.txt`, a pipe into `tee -a`,
// another mount of the same file), ends after one copy. Standard output is
// never looked at. A size of 0 is no end: a file that is truly empty ends at
// its first read anyway, and files such as those of /proc say 0 and still
// hold text. Any other input, a named pipe or a device, is read to its own
// end. When the system cannot say what the input is, nothing is echoed.
#ifndef LEAD_ECHO_ECHO_END_HPP
#define LEAD_ECHO_ECHO_END_HPP

#include <cstdint>
#include <optional>

namespace lead_echo {

// The offset in `input_fd` where its echo ends, kNoEnd where only the
// input's own end ends it, or nullopt where nothing may be echoed.
std::optional<std::uint64_t> echo_end(int input_fd);

}  // namespace lead_echo

#endif  // LEAD_ECHO_ECHO_END_HPP
