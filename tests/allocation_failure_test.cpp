// The pass when the line buffer cannot grow: this test program puts its own
// realloc() in front of the C library's, so that any block above a chosen
// size is refused, which lets the failure fall on each place the line buffer
// grows. (The end-to-end tests show the same with a real memory limit, but
// cannot choose where it falls.)
#include <dlfcn.h>

#include "lead_echo.hpp"
#include "piece_buf.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::size_t largest_allocation = std::numeric_limits<std::size_t>::max();

}  // namespace

// The executable's definition comes before the C library's for every caller
// in the process; blocks that are allowed go on to the library's own. (The
// library's header names the parameters with reserved identifiers.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* realloc(void* block, std::size_t size) noexcept {
  using Realloc = void* (*)(void*, std::size_t);
  static const auto library_realloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
  return size <= largest_allocation ? library_realloc(block, size) : nullptr;
}

namespace {

struct Outcome {
  std::string echoed;
  std::string record;
  bool input_bad = false;
};

// Runs the pass over `text`, handed out in `pieces`, while realloc() may
// give no block larger than `limit` bytes. The output streams grow with
// operator new, which the limit leaves alone.
Outcome run_pass_with_limit(const std::string& text, const std::vector<std::size_t>& pieces,
                            std::size_t limit) {
  PieceBuf buf(text, pieces);
  std::istream input(&buf);
  std::ostringstream echo;
  std::ostringstream record;
  largest_allocation = limit;
  lead_echo::run_pass(input, echo, record);
  largest_allocation = std::numeric_limits<std::size_t>::max();
  return {echo.str(), record.str(), input.bad()};
}

// A line of 150 bytes comes in pieces of 100 and 51 after the number's line:
// the first piece fills the line buffer to 100 bytes, and taking in the
// second needs a larger one, which the limit refuses. The line is dropped,
// the echo ends, and the record is still written.
TEST(AllocationFailure, WhenLineEndsInLaterPiece) {
  const std::string text = "5\n" + std::string(100, 'a') + std::string(50, 'b') + "\n" + "next\n";
  const Outcome outcome = run_pass_with_limit(text, {2, 100, 51, 5}, 100);
  EXPECT_EQ(outcome.echoed, "\n");
  EXPECT_EQ(outcome.record, "5 ");
  EXPECT_TRUE(outcome.input_bad);
}

// The input ends inside a line that exactly fills the line buffer: adding
// its line feed needs a larger one.
TEST(AllocationFailure, WhenLastLineHasNoFeed) {
  const std::string text = "5\n" + std::string(100, 'a');
  const Outcome outcome = run_pass_with_limit(text, {2, 100}, 100);
  EXPECT_EQ(outcome.echoed, "\n");
  EXPECT_EQ(outcome.record, "5 ");
  EXPECT_TRUE(outcome.input_bad);
}

// Doubling the 100 bytes the buffer holds is refused, but the 121 that the
// line needs fit: the line is echoed, and so is the one after it.
TEST(AllocationFailure, LineThatFitsIsEchoedWhenDoublingIsRefused) {
  const std::string line = std::string(100, 'a') + std::string(20, 'b') + "\n";
  const Outcome outcome = run_pass_with_limit("5\n" + line + "next\n", {2, 100, 26}, 150);
  EXPECT_EQ(outcome.echoed, "\n" + line + "next\n");
  EXPECT_EQ(outcome.record, "5 ");
  EXPECT_FALSE(outcome.input_bad);
}

}  // namespace
