// End-to-end tests of the Windows build: lead-echo.exe runs as a child
// process in a scratch folder, with standard output to a file or a pipe, so
// that the C runtime's text mode applies to its files and its output as it
// does for any user.
#include <windows.h>

#include "pass.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Where the program's standard output goes: a file, a pipe read to its end,
// a pipe whose reader leaves after one read, no handle at all, or the end
// of the program's own input file (`lead-echo >>102.txt`).
enum class Sink { kFile, kPipe, kPipeLeftEarly, kNone, kAppendToInput };

std::ostream& operator<<(std::ostream& os, Sink sink) {
  switch (sink) {
    case Sink::kFile:
      return os << "file";
    case Sink::kPipe:
      return os << "pipe";
    case Sink::kPipeLeftEarly:
      return os << "pipe left early";
    case Sink::kAppendToInput:
      return os << "input appended to";
    case Sink::kNone:
      break;
  }
  return os << "none";
}

struct Result {
  DWORD exit_code = 1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// lead-echo.exe is built beside this test.
fs::path program() {
  wchar_t self[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, size)).parent_path() / "lead-echo.exe";
}

HANDLE create_inheritable_file(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads `pipe` to its end, or only once.
std::string read_pipe(HANDLE pipe, bool to_end) {
  std::string seen;
  char buf[65536];
  DWORD got = 0;
  do {
    if (ReadFile(pipe, buf, sizeof buf, &got, nullptr) == 0 || got == 0) break;
    seen.append(buf, got);
  } while (to_end);
  return seen;
}

// Runs the program in `dir` with standard input on NUL, standard output to
// `sink` and standard error to a file, and waits for it to end.
Result run_in(const fs::path& dir, Sink sink) {
  const fs::path out_file = dir.string() + ".out";
  const fs::path err_file = dir.string() + ".err";
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  if (sink == Sink::kPipe || sink == Sink::kPipeLeftEarly) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    EXPECT_NE(CreatePipe(&out_read, &out_write, &inherit, 0), 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  } else if (sink == Sink::kFile) {
    out_write = create_inheritable_file(out_file, GENERIC_WRITE, CREATE_ALWAYS);
  } else if (sink == Sink::kAppendToInput) {
    out_write = create_inheritable_file(dir / "102.txt", FILE_APPEND_DATA, OPEN_EXISTING);
  }
  HANDLE in = create_inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE err = create_inheritable_file(err_file, GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_write;
  startup.hStdError = err;
  std::wstring command_line = L"\"" + program().wstring() + L"\"";
  PROCESS_INFORMATION child = {};
  Result result;
  const bool started = CreateProcessW(program().c_str(), command_line.data(), nullptr, nullptr,
                                      TRUE, 0, nullptr, dir.c_str(), &startup, &child) != 0;
  EXPECT_TRUE(started) << "cannot start " << program() << ": error " << GetLastError();
  if (out_write != nullptr) CloseHandle(out_write);
  CloseHandle(in);
  CloseHandle(err);
  if (started) {
    if (out_read != nullptr) {
      result.out = read_pipe(out_read, sink == Sink::kPipe);
      CloseHandle(out_read);
      out_read = nullptr;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &result.exit_code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  }
  if (out_read != nullptr) CloseHandle(out_read);
  if (sink == Sink::kFile) result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

class TextModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() /
           ("lead-echo-test-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove(dir_.string() + ".out");
    fs::remove(dir_.string() + ".err");
  }

  [[nodiscard]] fs::path input() const { return dir_ / "102.txt"; }
  [[nodiscard]] fs::path record() const { return dir_ / "1021.txt"; }

  // Status 0 and nothing on standard error, on every path.
  static void expect_quiet_success(const Result& result) {
    EXPECT_EQ(result.exit_code, 0U);
    EXPECT_EQ(result.err, "");
  }

  // What the record holds, or nullopt when it is a directory.
  [[nodiscard]] std::optional<std::string> recorded() const {
    if (fs::is_directory(record())) return std::nullopt;
    return read_file(record());
  }

  fs::path dir_;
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
