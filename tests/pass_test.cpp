// In-process tests of the pass, driven through string streams and stream
// buffers that hand their input out in pieces.
#include "lead_echo.hpp"
#include "piece_buf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ios>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

struct PassCase {
  const char* name;
  std::string input;
  std::string echoed;
  std::string record;
};

std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

class PassTable : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassTable, EchoesRestAndRecordsNumber) {
  const PassCase& c = GetParam();
  std::istringstream input(c.input);
  std::ostringstream echo;
  std::ostringstream record;
  lead_echo::run_pass(input, echo, record);
  EXPECT_EQ(echo.str(), c.echoed);
  EXPECT_EQ(record.str(), c.record);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PassTable,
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
        // No number that fits in 32 bits: nothing is echoed, and the record
        // holds 0, never the limit the extraction stores on overflow.
        PassCase{"AboveMaximum", "2147483648\nx\n", "", "0 "},
        PassCase{"BelowMinimum", "-2147483649\nx\n", "", "0 "},
        PassCase{"TextFirst", "abc\n1\n", "", "0 "}, PassCase{"Empty", "", "", "0 "},
        PassCase{"WhitespaceOnly", " \n\t\n", "", "0 "},
        PassCase{"SignWithoutDigits", "-\n5\n", "", "0 "},
        PassCase{"SpaceAfterSign", "+ 5\n", "", "0 "}, PassCase{"TwoSigns", "+-5\n", "", "0 "}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// A stream buffer with no get area: every character goes through uflow().
class UnbufferedBuf : public std::streambuf {
 public:
  explicit UnbufferedBuf(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    return next_ == text_.size() ? traits_type::eof() : traits_type::to_int_type(text_[next_]);
  }
  int_type uflow() override {
    const int_type c = underflow();
    if (c != traits_type::eof()) ++next_;
    return c;
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

// The echo the pass must produce, written the plain way: the formatted read,
// then std::getline until it fails.
std::string getline_echo(const std::string& text) {
  std::istringstream input(text);
  int number = 0;
  input >> number;
  std::string echoed;
  for (std::string line; std::getline(input, line);) echoed += line + '\n';
  return echoed;
}

std::string echo_of(std::streambuf& buf) {
  std::istream input(&buf);
  std::ostringstream echo;
  lead_echo::read_leading_number(input);
  lead_echo::echo_lines(input, echo);
  return echo.str();
}

// Random lines, mostly short, some far longer than a chunk of the pass, some
// empty; sometimes without a final line feed, sometimes with the number
// alone.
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

TEST(EchoLines, MatchesGetlineOnGeneratedInputs) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_input(rng);
    const std::string expected = getline_echo(text);
    SCOPED_TRACE("round " + std::to_string(round));

    std::stringbuf whole(text);
    EXPECT_EQ(echo_of(whole), expected);

    std::vector<std::size_t> pieces(7);
    for (auto& piece : pieces) piece = 1 + rng() % (rng() % 2 == 0 ? 16 : 100'000);
    PieceBuf in_pieces(text, pieces);
    EXPECT_EQ(echo_of(in_pieces), expected);
  }
}

TEST(EchoLines, ReadsStreamsWithoutBuffer) {
  UnbufferedBuf buf("3 one\ntwo\n\nthree");
  EXPECT_EQ(echo_of(buf), " one\ntwo\n\nthree\n");
}

// A read error ends the echo: the line it cuts short is dropped, the lines
// before it stay echoed, and the record is still written. An error while
// the whitespace before the number is skipped leaves no number, with either
// C++ library.
struct ReadErrorCase {
  const char* name;
  std::string input;  // handed out in pieces of `piece` bytes, then the error
  std::size_t piece;
  std::string echoed;
  std::string record;
};

std::ostream& operator<<(std::ostream& os, const ReadErrorCase& c) { return os << c.name; }

class ReadError : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadError, EndsEchoAndKeepsRecord) {
  const ReadErrorCase& c = GetParam();
  PieceBuf buf(c.input, {c.piece}, /*fail_at_end=*/true);
  std::istream input(&buf);
  std::ostringstream echo;
  std::ostringstream record;
  lead_echo::run_pass(input, echo, record);
  EXPECT_EQ(echo.str(), c.echoed);
  EXPECT_EQ(record.str(), c.record);
  EXPECT_TRUE(input.bad());
}

INSTANTIATE_TEST_SUITE_P(RunPass, ReadError,
                         ::testing::Values(ReadErrorCase{"PartWayDropsLineCutShort",
                                                         "5\nfirst\npart", 4, "\nfirst\n", "5 "},
                                           ReadErrorCase{"BeforeNumberRecordsZero", " \n ", 3, "",
                                                         "0 "}),
                         [](const ::testing::TestParamInfo<ReadErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// Keeps what had been written each time the stream was flushed.
class FlushLog : public std::stringbuf {
 public:
  std::vector<std::string> flushed;

 protected:
  int sync() override {
    flushed.push_back(str());
    return 0;
  }
};

TEST(EchoLines, FlushesEachLineOnceWhenComplete) {
  PieceBuf buf("5 a\nb\n\nlong line\nlast", {3});
  std::istream input(&buf);
  FlushLog log;
  std::ostream echo(&log);
  lead_echo::read_leading_number(input);
  lead_echo::echo_lines(input, echo);
  const std::vector<std::string> expected = {" a\n", " a\nb\n", " a\nb\n\n", " a\nb\n\nlong line\n",
                                             " a\nb\n\nlong line\nlast\n"};
  EXPECT_EQ(log.flushed, expected);
}

// Refuses every byte, as a full device or a closed pipe does.
class RefusingBuf : public std::streambuf {
 protected:
  int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
  int sync() override { return -1; }
};

TEST(RunPass, RecordIsWrittenWhenEchoCannotBe) {
  std::istringstream input("9\nline\n");
  RefusingBuf refusing;
  std::ostream echo(&refusing);
  std::ostringstream record;
  lead_echo::run_pass(input, echo, record);
  EXPECT_EQ(record.str(), "9 ");
}

}  // namespace
