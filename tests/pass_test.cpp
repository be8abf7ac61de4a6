// In-process tests of the pass over real descriptors: the input in a file,
// read through buffers small enough that refills fall everywhere in it.
#include "descriptor_io.hpp"
#include "lead_echo.hpp"
#include "scratch_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;

struct Output {
  std::string echoed;
  std::string record;
};

Output run_pass_on(const std::string& text, std::size_t buffer_size) {
  const ScratchFile input(text);
  const ScratchFile echo;
  const ScratchFile record;
  std::vector<char> buffer(buffer_size);
  lead_echo::run_pass(input.fd(), echo.fd(), record.fd(), buffer.data(), buffer.size());
  return {echo.content(), record.content()};
}

struct PassCase {
  const char* name;
  std::string input;
  std::string echoed;
  std::string record;
};

std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

// Each case with buffers of 1 to 5 bytes, of 16, and of the program's size.
class PassTable : public ::testing::TestWithParam<std::tuple<PassCase, std::size_t>> {};

TEST_P(PassTable, EchoesRestAndRecordsNumber) {
  const auto& [c, buffer_size] = GetParam();
  const Output output = run_pass_on(c.input, buffer_size);
  EXPECT_EQ(output.echoed, c.echoed);
  EXPECT_EQ(output.record, c.record);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PassTable,
    ::testing::Combine(
        ::testing::Values(
            PassCase{"Typical", "42\nalpha\nbeta\n", "\nalpha\nbeta\n", "42 "},
            PassCase{"NumberEndsFile", "42", "", "42 "},
            PassCase{"NumberEndsOnlyLine", "42\n", "\n", "42 "},
            PassCase{"SpaceAfterNumber", "42 ", " \n", "42 "},
            PassCase{"BlankLinesBeforeNumber", "\n\n  3\nx\n", "\nx\n", "3 "},
            PassCase{"AllWhitespaceKindsSkipped", " \t\n\v\f\r-8\n", "\n", "-8 "},
            PassCase{"NegativeAndNoFinalFeed", "-12 apples\npears", " apples\npears\n", "-12 "},
            PassCase{"PlusSign", "+5\n", "\n", "5 "}, PassCase{"LeadingZeros", "007\n", "\n", "7 "},
            PassCase{"TextAfterDigits", "12abc\n", "abc\n", "12 "},
            PassCase{"NoHexPrefix", "0x1A\n", "x1A\n", "0 "},
            PassCase{"NoGrouping", "1,000\n", ",000\n", "1 "},
            PassCase{"Maximum", "2147483647\n", "\n", "2147483647 "},
            PassCase{"Minimum", "-2147483648\n", "\n", "-2147483648 "},
            PassCase{"EmptyLinesKept", "5\n\nmiddle\n\n", "\n\nmiddle\n\n", "5 "},
            PassCase{"SpacingKept", "1\n\t two  spaces \t\n", "\n\t two  spaces \t\n", "1 "},
            PassCase{"CarriageReturnsKept", "1\r\nx\r\n", "\r\nx\r\n", "1 "},
            PassCase{"NulAndNonUtf8Kept", "1\na\0b\xff\xfe\n"s, "\na\0b\xff\xfe\n"s, "1 "},
            // No number that fits in 32 bits: nothing is echoed, and the
            // record holds 0, never the limit the library's read stores on
            // overflow.
            PassCase{"AboveMaximum", "2147483648\nx\n", "", "0 "},
            PassCase{"BelowMinimum", "-2147483649\nx\n", "", "0 "},
            PassCase{"TextFirst", "abc\n1\n", "", "0 "}, PassCase{"Empty", "", "", "0 "},
            PassCase{"WhitespaceOnly", " \n\t\n", "", "0 "},
            PassCase{"SignWithoutDigits", "-\n5\n", "", "0 "},
            PassCase{"SpaceAfterSign", "+ 5\n", "", "0 "}, PassCase{"TwoSigns", "+-5\n", "", "0 "}),
        ::testing::Values(1, 2, 3, 4, 5, 16, lead_echo::kProgramBufferSize)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "Buffer" +
             std::to_string(std::get<1>(info.param));
    });

// The echo the pass must give, written the plain way: the library's
// formatted read, then std::getline until it fails.
std::string getline_echo(const std::string& text) {
  std::istringstream input(text);
  std::int32_t number = 0;
  input >> number;
  std::string echoed;
  for (std::string line; std::getline(input, line);) echoed += line + '\n';
  return echoed;
}

// Random lines, mostly short, some far longer than the buffer, some empty;
// sometimes without a final line feed, sometimes with the number alone.
std::string random_input(std::mt19937& rng) {
  std::string text = std::to_string(static_cast<int>(rng())) + (rng() % 8 == 0 ? "" : " ");
  const std::size_t lines = rng() % 4 == 0 ? 0 : rng() % 50;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t kind = rng() % 20;
    const std::size_t length = kind == 0 ? 70'000 + rng() % 150'000 : kind < 4 ? 0 : rng() % 300;
    for (std::size_t j = 0; j < length; ++j) text += static_cast<char>('a' + rng() % 26);
    if (i + 1 < lines || rng() % 2 == 0) text += '\n';
  }
  return text;
}

TEST(RunPass, EchoMatchesGetlineOnGeneratedInputs) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_input(rng);
    const std::size_t buffer_size = 1 + rng() % (rng() % 2 == 0 ? 64 : 300'000);
    SCOPED_TRACE("round " + std::to_string(round) + ", buffer " + std::to_string(buffer_size));
    EXPECT_EQ(run_pass_on(text, buffer_size).echoed, getline_echo(text));
  }
}

// What the pass writes to standard output, one string per write: a
// sequenced-packet socket keeps each write a message of its own.
std::vector<std::string> writes_of_echo(const std::string& text, std::size_t buffer_size) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) std::abort();
  const ScratchFile input(text);
  const ScratchFile record;
  std::vector<char> buffer(buffer_size);
  lead_echo::run_pass(input.fd(), sockets[0], record.fd(), buffer.data(), buffer.size());
  close(sockets[0]);
  std::vector<std::string> writes;
  std::vector<char> message(buffer_size + 1);
  for (ssize_t got; (got = recv(sockets[1], message.data(), message.size(), 0)) > 0;) {
    writes.emplace_back(message.data(), static_cast<std::size_t>(got));
  }
  close(sockets[1]);
  return writes;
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
// feed. The bytes are the same as ever.
class EchoWrites : public ::testing::TestWithParam<WritesCase> {};

TEST_P(EchoWrites, OneWritePerLineThatFits) {
  const WritesCase& c = GetParam();
  const std::vector<std::string> writes = writes_of_echo(c.input, 16);
  std::vector<std::size_t> sizes;
  std::string echoed;
  for (const std::string& write : writes) {
    sizes.push_back(write.size());
    echoed += write;
  }
  EXPECT_EQ(sizes, c.write_sizes);
  EXPECT_EQ(echoed, getline_echo(c.input));
}

const std::string k15 = "abcdefghijklmno";  // with its line feed, a line that fills the buffer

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
        WritesCase{"NumberAcrossRefill", "-000000000000042\nx\n", {1, 2}},
        WritesCase{"RestOfNumberLineLong", "7" + k15 + "p\nx\n", {16, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A standard output that refuses every byte, or none at all, does not keep
// the record from being written.
TEST(RunPass, RecordIsWrittenWhenEchoCannotBe) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(full, -1);
  for (const int echo_fd : {full, lead_echo::kNoDescriptor}) {
    const ScratchFile input("9\nline\n");
    const ScratchFile record;
    char buffer[64];
    lead_echo::run_pass(input.fd(), echo_fd, record.fd(), buffer, sizeof buffer);
    EXPECT_EQ(record.content(), "9 ");
  }
  close(full);
}

}  // namespace
