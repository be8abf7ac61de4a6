// End-to-end tests of the Windows build: lead-echo.exe runs as a child
// process in a scratch folder, with standard output to a file or a pipe, so
// that the C runtime's text mode applies to its files and its output as it
// does for any user.
#include "pass.hpp"
#include "program_harness.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

class TextModeTest : public ProgramTest {
 protected:
  // What the record holds, or nullopt when it is a directory.
  [[nodiscard]] std::optional<std::string> recorded() const {
    if (fs::is_directory(record())) return std::nullopt;
    return read_file(record());
  }
};

// `lead-echo >>102.txt`: the echo stops where the input ended as the pass
// began. Text mode reads fewer bytes than the file holds, one for each CR
// LF pair, so that end is the file's offset, not a count of what was read.
TEST_F(TextModeTest, OutputAppendedToInputEndsWithOneCopy) {
  write_file(input(), "42\r\nalpha\r\nbeta\r\n");
  const Result result = run_in(dir_, Sink::kAppendToInput);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(input()), "42\r\nalpha\r\nbeta\r\n\r\nalpha\r\nbeta\r\n");
  EXPECT_EQ(read_file(record()), "42 ");
}

// A Ctrl-Z ends the input there too, as it does for any other output, though
// the input goes on past the pass's first read.
TEST_F(TextModeTest, OutputAppendedToInputEndsAtCtrlZ) {
  const std::string text =
      "1\r\na\r\n\x1a" + std::string(lead_echo::kProgramBufferSize, 'b') + "\r\n";
  write_file(input(), text);
  const Result result = run_in(dir_, Sink::kAppendToInput);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(read_file(input()), text + "\r\na\r\n"));
  EXPECT_EQ(read_file(record()), "1 ");
}

struct TextCase {
  const char* name;
  std::optional<std::string> input;         // nullopt: no "102.txt"
  std::optional<std::string> stale_record;  // what "1021.txt" holds before the run
  std::string echoed;                       // as the bytes reach the file or pipe
  std::optional<std::string> recorded;      // nullopt: "1021.txt" is a directory
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

// Lines ended by CR LF over three of the program's buffers, of every
// length from 0 to 99 over and over, so that later refills fall at every
// offset of a line; the line that ends the first buffer is as long as it
// takes for its CR to be the last byte of the program's first read.
std::string crlf_lines_across_refills() {
  constexpr std::size_t kBuffer = lead_echo::kProgramBufferSize;
  std::string text = "8\r\n";
  int lines = 0;
  const auto add_line = [&](std::size_t length) {
    text += std::string(length, static_cast<char>('a' + lines++ % 26)) + "\r\n";
  };
  while (text.size() + 100 + 2 < kBuffer) add_line(lines % 100);
  add_line(kBuffer - 1 - text.size());
  while (text.size() < 3 * kBuffer) add_line(lines % 100);
  return text;
}

// The program's first read takes a whole buffer of the file: a CR that ends
// it has its LF in the next read.
TEST(CrLfLinesAcrossRefills, SplitAPairAtTheFirstRefill) {
  const std::string text = crlf_lines_across_refills();
  ASSERT_GT(text.size(), 2 * lead_echo::kProgramBufferSize);
  EXPECT_EQ(text.substr(lead_echo::kProgramBufferSize - 1, 2), "\r\n");
}

class TextCases : public TextModeTest,
                  public ::testing::WithParamInterface<std::tuple<TextCase, Sink>> {};

TEST_P(TextCases, EchoAndRecord) {
  const auto& [c, sink] = GetParam();
  if (c.input) write_file(input(), *c.input);
  if (c.stale_record) write_file(record(), *c.stale_record);
  if (!c.recorded) fs::create_directory(record());
  const Result result = run_in(dir_, sink);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(result.out, c.echoed));
  EXPECT_EQ(recorded(), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextCases,
    ::testing::Combine(
        ::testing::Values(
            // A CR LF pair is read as a line feed, and a line feed is written
            // as CR LF; the record, with no line end, is as on any platform.
            TextCase{"CrLfLines", "42\r\nalpha\r\nbeta\r\n", {}, "\r\nalpha\r\nbeta\r\n", "42 "},
            TextCase{"LfLines", "42\nalpha\nbeta\n", {}, "\r\nalpha\r\nbeta\r\n", "42 "},
            TextCase{"LastLineWithoutEnd", "-3\r\nlast", {}, "\r\nlast\r\n", "-3 "},
            TextCase{"LoneCarriageReturnKept", "1\r\na\rb\r\n", {}, "\r\na\rb\r\n", "1 "},
            // Ctrl-Z ends a text-mode file.
            TextCase{"CtrlZEndsInput",
                     "1\r\nbefore\r\n\x1a"
                     "after\r\n",
                     {},
                     "\r\nbefore\r\n",
                     "1 "},
            TextCase{"PairsAcrossRefills",
                     crlf_lines_across_refills(),
                     {},
                     crlf_lines_across_refills().substr(1),
                     "8 "},
            TextCase{"MissingInputEmptiesStaleRecord", std::nullopt, "stale", "", ""},
            TextCase{
                "RecordThatIsDirectoryStillEchoes", "5\r\nx\r\n", {}, "\r\nx\r\n", std::nullopt}),
        ::testing::Values(Sink::kFile, Sink::kPipe)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Sink::kFile ? "ToFile" : "ToPipe");
    });

// Like `lead-echo | head -n 1`: the reader leaves after one read, with far
// more than a pipe holds still to come. The writes that fail are dropped and
// the record is written.
TEST_F(TextModeTest, ReaderLeavingEarlyEndsInSuccess) {
  std::string text = "42\r\n";
  for (int i = 0; i < 20'000; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(input(), text);
  const Result result = run_in(dir_, Sink::kPipeLeftEarly);
  expect_quiet_success(result);
  EXPECT_EQ(result.out.substr(0, 2), "\r\n");  // the start of the echo, in one read
  EXPECT_EQ(read_file(record()), "42 ");
}

// Started with no standard output handle at all, the program must still
// keep the echo out of the record.
TEST_F(TextModeTest, NoStandardOutputHandleKeepsRecordClean) {
  write_file(input(), "42\r\nalpha\r\n");
  const Result result = run_in(dir_, Sink::kNone);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
}

}  // namespace
