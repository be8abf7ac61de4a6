// How the pass's echo reaches its descriptor, write by write, in-process:
// a sequenced-packet socket keeps each write a message of its own.
#include "pass.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 16;

struct PassWrites {
  std::vector<std::string> writes;  // one string per write, in order
  std::string record;
};

PassWrites writes_of_pass(const std::string& text) {
  DescriptorPair sockets = DescriptorPair::packet_sockets();
  const ScratchFile input(text);
  const ScratchFile record;
  char buffer[kBufferSize];
  lead_echo::run_pass(input.fd(), sockets.write_end(), record.fd(), buffer, sizeof buffer);
  sockets.close_write_end();
  PassWrites seen;
  // A message longer than the buffer would show as one byte more.
  read_while(sockets.read_end(), kBufferSize + 1, [&](const char* bytes, std::size_t size) {
    seen.writes.emplace_back(bytes, size);
    return true;
  });
  seen.record = record.content();
  return seen;
}

struct WritesCase {
  const char* name;
  std::string input;
  std::vector<std::size_t> write_sizes;
};

std::ostream& operator<<(std::ostream& os, const WritesCase& c) { return os << c.name; }

// With a buffer of 16 bytes: a line of up to 16 bytes, its line feed
// included, is one write, wherever it falls against the refills; a longer
// line goes in pieces of 16 as it is read, then the rest with its line
// feed. The bytes and the record are the same as ever.
class EchoWrites : public ::testing::TestWithParam<WritesCase> {};

TEST_P(EchoWrites, OneWritePerLineThatFits) {
  const WritesCase& c = GetParam();
  const PassWrites seen = writes_of_pass(c.input);
  std::vector<std::size_t> sizes;
  std::string echoed;
  for (const std::string& write : seen.writes) {
    sizes.push_back(write.size());
    echoed += write;
  }
  EXPECT_EQ(sizes, c.write_sizes);
  const PassOutput expected = reference_pass(c.input);
  EXPECT_EQ(echoed, expected.echoed);
  EXPECT_EQ(seen.record, expected.record);
}

// With its line feed, a line that fills the buffer.
const std::string k15 = std::string(kBufferSize - 1, 'f');
// The sign and the first digit end the first read; the other digits, and
// what ends them, come with the refill.
const std::string kNumberAcrossRefill = std::string(kBufferSize - 2, ' ') + "-42000\nx\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, EchoWrites,
    ::testing::Values(
        WritesCase{"ShortLinesAcrossRefills",
                   "1\nabcdefgh\nabcdefgh\nabcdefgh\nabcdefgh\n",
                   {1, 9, 9, 9, 9}},
        WritesCase{"LineFillingBuffer", "1\n" + k15 + "\n", {1, 16}},
        WritesCase{"LineFillingBufferAfterRefill", "1\nab\n" + k15 + "\n", {1, 3, 16}},
        WritesCase{"LineOneByteOver", "1\n" + k15 + "p\n", {1, 16, 1}},
        WritesCase{"LineTwiceBufferAndTwo", "1\n" + k15 + "p" + k15 + "pq\n", {1, 16, 16, 2}},
        WritesCase{"LastLineFitsWithItsFeed", "1\n" + k15, {1, 16}},
        WritesCase{"LastLineFillsBuffer", "1\n" + k15 + "p", {1, 16, 1}},
        WritesCase{"NumberAcrossRefill", kNumberAcrossRefill, {1, 2}},
        WritesCase{"RestOfNumberLineLong", "7" + k15 + "p\nx\n", {16, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
