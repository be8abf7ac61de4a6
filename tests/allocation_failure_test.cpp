// The pass when the line buffer cannot grow: this test program replaces the
// global operator new so that any allocation above a chosen size fails with
// std::bad_alloc, which lets the failure fall on each place the line buffer
// grows. (The end-to-end tests show the same with a real memory limit, but
// cannot choose where it falls.)
#include "lead_echo.hpp"
#include "piece_buf.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::size_t largest_allocation = std::numeric_limits<std::size_t>::max();

}  // namespace

void* operator new(std::size_t size) {
  if (size <= largest_allocation) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

namespace {

// Output into storage taken before the limit is set, so that only the line
// buffer can meet it.
class ReservedBuf : public std::streambuf {
 public:
  explicit ReservedBuf(std::size_t capacity) : storage_(capacity, '\0') {
    setp(storage_.data(), storage_.data() + storage_.size());
  }
  [[nodiscard]] std::string written() const { return {pbase(), pptr()}; }

 private:
  std::string storage_;
};

struct Outcome {
  std::string echoed;
  std::string record;
  bool input_bad = false;
};

// Runs the pass over `text`, handed out in `pieces`, while no allocation may
// be larger than `limit` bytes.
Outcome run_pass_with_limit(const std::string& text, const std::vector<std::size_t>& pieces,
                            std::size_t limit) {
  // The number's reading and writing set up their locale caches on first use.
  std::istringstream warm_up("1");
  int number = 0;
  warm_up >> number;
  std::ostringstream() << number;

  PieceBuf buf(text, pieces);
  std::istream input(&buf);
  ReservedBuf echo_buf(4096);
  std::ostream echo(&echo_buf);
  ReservedBuf record_buf(64);
  std::ostream record(&record_buf);
  largest_allocation = limit;
  lead_echo::run_pass(input, echo, record);
  largest_allocation = std::numeric_limits<std::size_t>::max();
  return {echo_buf.written(), record_buf.written(), input.bad()};
}

// A line of 150 bytes comes in pieces of 100 and 51 after the number's line:
// the first piece fills the line buffer to 100 bytes, and taking in the
// second needs a larger one, which the limit refuses. The line is dropped,
// the echo ends, and the record is still written.
TEST(AllocationFailure, WhenLineEndsInLaterPiece) {
  const std::string text = "5\n" + std::string(100, 'a') + std::string(50, 'b') + "\n" + "next\n";
  const Outcome outcome = run_pass_with_limit(text, {2, 100, 51, 5}, 150);
  EXPECT_EQ(outcome.echoed, "\n");
  EXPECT_EQ(outcome.record, "5 ");
  EXPECT_TRUE(outcome.input_bad);
}

// The input ends inside a line that exactly fills the line buffer: adding
// its line feed needs a larger one.
TEST(AllocationFailure, WhenLastLineHasNoFeed) {
  const std::string text = "5\n" + std::string(100, 'a');
  const Outcome outcome = run_pass_with_limit(text, {2, 100}, 150);
  EXPECT_EQ(outcome.echoed, "\n");
  EXPECT_EQ(outcome.record, "5 ");
  EXPECT_TRUE(outcome.input_bad);
}

}  // namespace
