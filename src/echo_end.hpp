// Where the echo stops reading its input. A regular file is echoed up to
// the size it has as its echo begins, so that an echo that lands in the
// file itself, by whatever path, ends after one copy; a size of 0 is no end,
// since files of /proc say 0 and hold text. Any other input is read to its
// own end.
#ifndef LEAD_ECHO_ECHO_END_HPP
#define LEAD_ECHO_ECHO_END_HPP

#include <cstdint>
#include <optional>

namespace lead_echo {

// The offset in `input_fd` where its echo ends, kNoEnd where only the
// input's own end ends it, or nullopt, for nothing to echo, where the
// system cannot say what the input is.
std::optional<std::uint64_t> echo_end(int input_fd);

}  // namespace lead_echo

#endif  // LEAD_ECHO_ECHO_END_HPP
