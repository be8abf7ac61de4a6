// In-process tests of the pass over real descriptors: the input in a file,
// read through buffers small enough that refills fall everywhere in it.
#include "pass.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"
#ifdef _WIN32
#include "descriptor_io.hpp"
#endif

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <tuple>
#include <vector>
#ifdef _WIN32
#include <filesystem>
#include <fstream>
#endif

namespace {

using namespace std::string_literals;

PassOutput pass_over(int input_fd, std::size_t buffer_size) {
  const ScratchFile echo;
  const ScratchFile record;
  std::vector<char> buffer(buffer_size);
  lead_echo::run_pass(input_fd, echo.fd(), record.fd(), buffer.data(), buffer.size());
  return {echo.content(), record.content()};
}

PassOutput run_pass_on(const std::string& text, std::size_t buffer_size) {
  const ScratchFile input(text);
  return pass_over(input.fd(), buffer_size);
}

struct PassCase {
  const char* name;
  std::string input;
  std::string echoed;
  std::string record;
};

std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

// What the pass does with the number's read, with buffers of 1 to 5 bytes,
// of 16, and of the program's size. How the number itself is read is
// leading_number_test's.
class PassTable : public ::testing::TestWithParam<std::tuple<PassCase, std::size_t>> {};

TEST_P(PassTable, EchoesRestAndRecordsNumber) {
  const auto& [c, buffer_size] = GetParam();
  const PassOutput output = run_pass_on(c.input, buffer_size);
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
            PassCase{"NegativeAndNoFinalFeed", "-12 apples\npears", " apples\npears\n", "-12 "},
            // The record's longest texts.
            PassCase{"Maximum", "2147483647\n", "\n", "2147483647 "},
            PassCase{"Minimum", "-2147483648\n", "\n", "-2147483648 "},
            PassCase{"EmptyLinesKept", "5\n\nmiddle\n\n", "\n\nmiddle\n\n", "5 "},
            PassCase{"SpacingKept", "1\n\t two  spaces \t\n", "\n\t two  spaces \t\n", "1 "},
            PassCase{"CarriageReturnsKept", "1\r\nx\r\n", "\r\nx\r\n", "1 "},
            PassCase{"NulAndNonUtf8Kept", "1\na\0b\xff\xfe\n"s, "\na\0b\xff\xfe\n"s, "1 "},
            // No number (leading_number_test has every way there is none):
            // nothing is echoed, though lines follow, and the record holds 0.
            PassCase{"TextFirst", "abc\n1\n", "", "0 "}),
        ::testing::Values(1, 2, 3, 4, 5, 16, lead_echo::kProgramBufferSize)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "Buffer" +
             std::to_string(std::get<1>(info.param));
    });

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

TEST(RunPass, AgreesWithLibraryOnGeneratedInputs) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_input(rng);
    const std::size_t buffer_size = 1 + rng() % (rng() % 2 == 0 ? 64 : 300'000);
    SCOPED_TRACE("round " + std::to_string(round) + ", buffer " + std::to_string(buffer_size));
    const PassOutput actual = run_pass_on(text, buffer_size);
    const PassOutput expected = reference_pass(text);
    EXPECT_TRUE(SameBytes(actual.echoed, expected.echoed));
    EXPECT_EQ(actual.record, expected.record);
  }
}

#ifdef _WIN32
// The input opened as the program opens it, in the C runtime's text mode,
// which reads CR LF as a line feed. With buffers this small, reads end
// between a CR and its LF all through the input, and after a lone CR: each
// pair is still one line feed, and a lone CR stays, the file's last byte
// included.
class TextModeInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TextModeInput, PairsSplitByRefillsAreLineFeeds) {
  std::string text = "-8\r\n";
  for (std::size_t length = 0; length < 40; ++length) text += std::string(length, 'x') + "\r\n";
  text += "lone\rcarriage\rreturns\r\r\n\r\nlast\r";
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("lead-echo-text-mode-" + std::to_string(GetParam()) + ".txt");
  std::ofstream(path, std::ios::binary) << text;
  const int input = lead_echo::open_for_reading(path.string().c_str());
  ASSERT_NE(input, lead_echo::kNoDescriptor);
  const PassOutput output = pass_over(input, GetParam());
  lead_echo::close_descriptor(input);
  std::filesystem::remove(path);

  std::string as_read;  // the text as text mode gives it
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") != 0) as_read += text[at];
  }
  const PassOutput expected = reference_pass(as_read);
  EXPECT_TRUE(SameBytes(output.echoed, expected.echoed));
  EXPECT_EQ(output.record, "-8 ");
}

INSTANTIATE_TEST_SUITE_P(Buffers, TextModeInput, ::testing::Values(1, 2, 3, 4, 5, 16),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });
#endif

}  // namespace
