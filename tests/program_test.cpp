// End-to-end tests: the built program runs as a child process in a scratch
// directory, with real pipes, devices, permissions and descriptors.
#include "pass.hpp"
#include "program_harness.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): POSIX's newlocale()
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill()
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iomanip>
#include <iostream>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a row does to the scratch folder once its files are written.
enum class FolderSetup {
  kNothing,
  kInputUnreadable,    // "102.txt" readable by no one; the program runs as nobody
  kInputIsDirectory,   // "102.txt" a directory
  kRecordIsDirectory,  // "1021.txt" a directory
  kFolderReadOnly,     // no one may create "1021.txt"; the program runs as nobody
};

struct FileCase {
  const char* name;
  std::optional<std::string> input;   // nullopt: no "102.txt"
  std::optional<std::string> record;  // what "1021.txt" holds before the run
  std::string echoed;
  std::optional<std::string> recorded;  // nullopt: "1021.txt" stays as the setup left it
  FolderSetup setup = FolderSetup::kNothing;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class FileCases : public ProgramTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  // Does `setup` to the scratch folder, and says how the program runs in it.
  Launch prepare(FolderSetup setup) {
    switch (setup) {
      case FolderSetup::kNothing:
        break;
      case FolderSetup::kInputUnreadable:
        fs::permissions(input(), fs::perms::none);
        return unprivileged_launch();
      case FolderSetup::kInputIsDirectory:
        fs::create_directory(input());
        break;
      case FolderSetup::kRecordIsDirectory:
        fs::create_directory(record());
        break;
      case FolderSetup::kFolderReadOnly:
        fs::permissions(dir_,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        return unprivileged_launch();
    }
    return {};
  }
};

constexpr char kNoFile[] = "(no file)";
constexpr char kEmptyDirectory[] = "(an empty directory)";

// What "1021.txt" is after a run: its bytes when it is a file.
std::string record_state(const fs::path& record) {
  if (fs::is_regular_file(record)) return read_file(record);
  if (fs::is_directory(record)) return fs::is_empty(record) ? kEmptyDirectory : "(a directory)";
  return kNoFile;
}

TEST_P(FileCases, EchoAndRecord) {
  const FileCase& c = GetParam();
  if (c.input) write_file(input(), *c.input);
  if (c.record) write_file(record(), *c.record);
  const Launch launch = prepare(c.setup);
  const Result result = run(dir_, launch);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, c.echoed);
  const std::string untouched =
      c.setup == FolderSetup::kRecordIsDirectory ? kEmptyDirectory : kNoFile;
  EXPECT_EQ(record_state(record()), c.recorded.value_or(untouched));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCases,
    ::testing::Values(FileCase{"Typical", kTypicalInput, std::nullopt, kTypicalEcho, "42 "},
                      FileCase{"MissingInputEmptiesStaleRecord", std::nullopt, "stale", "", ""},
                      FileCase{"UnreadableInputLeavesEmptyRecord", kTypicalInput, std::nullopt, "",
                               "", FolderSetup::kInputUnreadable},
                      // A directory opens, but the first read of it fails: no number, no echo.
                      FileCase{"InputThatIsDirectoryEchoesNothing", std::nullopt, std::nullopt, "",
                               "0 ", FolderSetup::kInputIsDirectory},
                      FileCase{"RecordThatIsDirectoryStillEchoes", kTypicalInput, std::nullopt,
                               kTypicalEcho, std::nullopt, FolderSetup::kRecordIsDirectory},
                      FileCase{"ReadOnlyFolderStillEchoes", kTypicalInput, std::nullopt,
                               kTypicalEcho, std::nullopt, FolderSetup::kFolderReadOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// A locale that groups digits: the C++ library's formatted read, were it
// to follow the environment's locale, takes "1.234,5" for 1234.
constexpr char kGroupingLocale[] = "de_DE.UTF-8";

// Whether `name` is a locale installed on this machine.
bool locale_installed(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
  if (locale == nullptr) return false;
  freelocale(locale);
  return true;
}

TEST_F(ProgramTest, ArgumentsLocaleAndEnvironmentChangeNothing) {
  if (!locale_installed(kGroupingLocale)) {
    // Under an emulator the locale files may be the wrong way round for the
    // target: the host's C library wrote them for itself.
    if (*kEmulator != '\0') GTEST_SKIP() << kGroupingLocale << " cannot be loaded by the target";
    FAIL() << kGroupingLocale << " is not installed (Debian: locales-all)";
  }
  std::istringstream grouped("1.234,5");
  grouped.imbue(std::locale(kGroupingLocale));
  std::int32_t number = 0;
  grouped >> number;
  ASSERT_EQ(number, 1234) << kGroupingLocale << " no longer groups digits: the case is gone";

  write_file(input(), "1.234,5\n\t x \n");
  const Result plain = run(dir_);
  EXPECT_EQ(plain.out, ".234,5\n\t x \n");
  EXPECT_EQ(read_file(record()), "1 ");
  Launch launch;
  launch.args = {"--help", "-n", "5", "102.txt"};
  const std::string locale = kGroupingLocale;
  launch.env = {"LANG=" + locale, "LC_ALL=" + locale, "LC_NUMERIC=" + locale, "POSIXLY_CORRECT=1"};
  const Result localized = run(dir_, launch);
  expect_quiet_success(localized);
  EXPECT_EQ(localized.out, plain.out);
  EXPECT_EQ(read_file(record()), "1 ");
}

// Like `lead-echo | head -n 1`: the reader leaves after the first line, with
// far more than a pipe holds still to come.
TEST_F(ProgramTest, ReaderLeavingEarlyEndsInSuccess) {
  write_file(input(), numbered_lines(200'000));
  DescriptorPair pipe = DescriptorPair::pipe();
  Launch launch;
  launch.stdout_fd = pipe.write_end();
  Child child = spawn(dir_, launch);
  pipe.close_write_end();
  char first = 'x';
  EXPECT_EQ(read(pipe.read_end(), &first, 1), 1);
  EXPECT_EQ(first, '\n');
  pipe.close_read_end();
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
}

struct SlowReaderCase {
  const char* name;
  std::string input;
  int pipe_size;  // 0: the system's default
  std::size_t piece;
  std::chrono::microseconds pause;
};

std::ostream& operator<<(std::ostream& os, const SlowReaderCase& c) { return os << c.name; }

std::string long_lines(int count, std::size_t length) {
  std::string text = "7\n";
  for (int i = 0; i < count; ++i) text += std::string(length, static_cast<char>('a' + i)) + "\n";
  return text;
}

// A parent may hand the program a pipe in non-blocking mode, a flag shared by
// every process that holds the pipe. A full pipe then refuses a write with
// EAGAIN although its reader is still there: the program must wait for room,
// not drop the line.
class NonBlockingPipe : public ProgramTest, public ::testing::WithParamInterface<SlowReaderCase> {};

TEST_P(NonBlockingPipe, EveryByteArrivesInOrder) {
  const SlowReaderCase& c = GetParam();
  write_file(input(), c.input);
  DescriptorPair pipe = DescriptorPair::pipe();
  if (c.pipe_size != 0) {
    ASSERT_EQ(fcntl(pipe.write_end(), F_SETPIPE_SZ, c.pipe_size), c.pipe_size);
  }
  ASSERT_EQ(fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK), 0);
  Launch launch;
  launch.stdout_fd = pipe.write_end();
  Child child = spawn(dir_, launch);
  pipe.close_write_end();
  std::string echoed;
  read_while(pipe.read_end(), c.piece, [&](const char* bytes, std::size_t size) {
    echoed.append(bytes, size);
    std::this_thread::sleep_for(c.pause);  // a reader slower than the program
    return true;
  });
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(echoed, c.input.substr(c.input.find('\n'))));
  EXPECT_EQ(read_file(record()), c.input.substr(0, c.input.find('\n')) + " ");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, NonBlockingPipe,
    ::testing::Values(SlowReaderCase{"ShortLinesPausingReader", numbered_lines(200'000), 0, 4096,
                                     std::chrono::microseconds(1000)},
                      // Each line is far longer than the pipe holds, so its write is taken
                      // in many partial pieces.
                      SlowReaderCase{"LongLinesOnePagePipe", long_lines(8, std::size_t{1} << 20),
                                     4096, 65536, std::chrono::microseconds(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// `mode` in octal as chmod takes it.
std::string octal_text(mode_t mode) {
  std::ostringstream text;
  text << std::oct << std::setw(4) << std::setfill('0') << mode;
  return text.str();
}

// The permission bits of `path`, or "none" when it is not there.
std::string octal_mode(const fs::path& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return "none";
  return octal_text(status.st_mode & 07777);
}

struct UmaskCase {
  mode_t umask;
  const char* mode;
};

std::ostream& operator<<(std::ostream& os, const UmaskCase& c) {
  return os << "umask " << octal_text(c.umask);
}

// The record is created as a stream or a shell's `>` creates a file: read
// and write for everyone, less the umask.
class RecordMode : public ProgramTest, public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(RecordMode, IsReadAndWriteForAllLessTheUmask) {
  write_file(input(), kTypicalInput);
  Launch launch;
  launch.umask = GetParam().umask;
  const Result result = run(dir_, launch);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
  EXPECT_EQ(octal_mode(record()), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Umasks, RecordMode,
                         ::testing::Values(UmaskCase{022, "0644"}, UmaskCase{0, "0666"},
                                           UmaskCase{027, "0640"}, UmaskCase{077, "0600"}),
                         [](const auto& info) {
                           return "Umask" + octal_text(info.param.umask) + "Gives" +
                                  info.param.mode;
                         });

// Makes the send buffer of the write end of `sockets` as large as a message
// of `wanted` bytes needs, or as large as this process may make it, and
// returns the largest message, up to `wanted`, that the pair then carries.
// AF_UNIX takes a message of at most the send buffer less 32 bytes, and a
// send buffer over /proc/sys/net/core/wmem_max only with SO_SNDBUFFORCE
// (root's, or CAP_NET_ADMIN's).
std::size_t largest_message(const DescriptorPair& sockets, std::size_t wanted) {
  const int asked = static_cast<int>(wanted + 4096);  // the kernel doubles what it grants
  if (setsockopt(sockets.write_end(), SOL_SOCKET, SO_SNDBUFFORCE, &asked, sizeof asked) != 0) {
    setsockopt(sockets.write_end(), SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
  }
  int granted = 0;
  socklen_t size_of_granted = sizeof granted;
  getsockopt(sockets.write_end(), SOL_SOCKET, SO_SNDBUF, &granted, &size_of_granted);
  std::size_t size = std::min(wanted, static_cast<std::size_t>(std::max(granted - 32, 0)));
  // The kernel may still fail to find the memory for a message that large
  // at once: the size is the one a message really went through at.
  const std::string probe(size, 'p');
  std::vector<char> received(size + 1);
  while (size > 0 && send(sockets.write_end(), probe.data(), size, MSG_DONTWAIT) !=
                         static_cast<ssize_t>(size)) {
    size /= 2;
  }
  if (size > 0 &&
      recv(sockets.read_end(), received.data(), received.size(), 0) != static_cast<ssize_t>(size)) {
    size = 0;
  }
  return size;
}

// The man page's figure, typed here rather than read from the program's
// constant: a line of up to 1 MiB, its line feed included, is written in
// one piece, and a longer one in pieces of the program's 1 MiB buffer. Its
// standard output is a sequenced-packet socket, where each write is one
// message. Where the machine limits the socket below 1 MiB, the line is as
// long as a message may be: longer than a small buffer, so a program built
// with one still fails.
TEST_F(ProgramTest, LineOfOneMiBIsOneWrite) {
  constexpr std::size_t kOneMiB = 1048576;
  DescriptorPair sockets = DescriptorPair::packet_sockets();
  const std::size_t line = largest_message(sockets, kOneMiB);
  ASSERT_GT(line, 1U) << "the socket carries no message of more than a byte";
  std::string text = "5\n" + std::string(line - 1, 'a') + "\n";
  std::vector<std::size_t> expected_writes = {1, line};
  if (line == kOneMiB) {
    text += std::string(kOneMiB, 'b') + "\n";
    expected_writes.insert(expected_writes.end(), {kOneMiB, 1});
  } else {
    std::cout << "[ NOTE     ] messages are limited to " << line
              << " bytes here: the line one byte longer than 1 MiB is left out\n";
  }
  text += "end\n";
  expected_writes.push_back(4);
  write_file(input(), text);

  Launch launch;
  launch.stdout_fd = sockets.write_end();
  Child child = spawn(dir_, launch);
  sockets.close_write_end();
  std::vector<std::size_t> writes;
  std::string echoed;
  // A message longer than 1 MiB would show as one byte more.
  read_while(sockets.read_end(), kOneMiB + 1, [&](const char* bytes, std::size_t size) {
    writes.push_back(size);
    echoed.append(bytes, size);
    return true;
  });
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(writes, expected_writes);
  EXPECT_TRUE(SameBytes(echoed, text.substr(1)));
}

TEST_F(ProgramTest, StandardInputIsNeverRead) {
  write_file(input(), kTypicalInput);
  const DescriptorPair pipe = DescriptorPair::pipe();  // a writer that never writes nor closes
  Launch launch;
  launch.stdin_fd = pipe.read_end();
  const Result result = run(dir_, launch);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, kTypicalEcho);
}

// With a named pipe as input, each line must reach standard output while the
// writer is still holding the pipe open: the line is read as soon as it is
// there and flushed as soon as it is written.
TEST_F(ProgramTest, LinesFromSlowWriterAreEchoedAsTheyArrive) {
  ASSERT_EQ(mkfifo(input().c_str(), 0666), 0);
  Child child = spawn(dir_, {});
  const int writer = open_or_die(input().c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, "5\nfirst\n", 8), 8);
  EXPECT_EQ(read_until(child.out, [](const std::string& seen) { return seen == "\nfirst\n"; }),
            "\nfirst\n");
  ASSERT_EQ(write(writer, "second", 6), 6);
  close(writer);
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, "second\n");
  EXPECT_EQ(read_file(record()), "5 ");
}

// Starts the FUSE server that `argv` runs, in the foreground, and returns
// its pid once `shows` can be seen, or -1 when it cannot mount here.
// Ending it with SIGTERM unmounts it.
pid_t start_fuse_server(std::vector<std::string> argv, const fs::path& shows) {
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (std::string& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  const pid_t server = fork();
  if (server == 0) {
    execv(words[0], words.data());
    _exit(127);
  }
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(server, nullptr, WNOHANG) != 0) return -1;  // the server gave up
    std::error_code error;
    if (fs::exists(shows, error)) return server;
    usleep(10'000);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  return -1;
}

void stop_fuse_server(pid_t server) {
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

#ifdef LEAD_ECHO_FAILING_FS
struct ReadErrorCase {
  const char* name;
  std::string readable;  // what reads normally; every read past it fails with EIO
  std::string echoed;
  std::string recorded;
};

std::ostream& operator<<(std::ostream& os, const ReadErrorCase& c) { return os << c.name; }

std::string long_line_cut_short() { return "5\n" + std::string((std::size_t{5} << 20) / 2, 'x'); }

// The input fails part-way, from a file system made for it. The lines read
// before the error are echoed; of the line it cuts short, what was held is
// dropped and no line feed is added, but a line longer than the program's
// 1 MiB buffer goes out as it is read, and what went out stays. The record
// is written in every case.
class ReadError : public ProgramTest, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ReadError, EndsEchoAndKeepsRecord) {
  const ReadErrorCase& c = GetParam();
  const fs::path source = dir_ / "readable";
  write_file(source, c.readable);
  const fs::path mount = dir_ / "mnt";
  fs::create_directory(mount);
  const pid_t server = start_fuse_server(
      {LEAD_ECHO_FAILING_FS, source.string(), mount.string(), "-f", "-s"}, mount / "102.txt");
  if (server == -1) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  fs::create_symlink(mount / "102.txt", input());
  const Result result = run(dir_);
  stop_fuse_server(server);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(result.out, c.echoed));
  EXPECT_EQ(read_file(record()), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadError,
    ::testing::Values(ReadErrorCase{"PartWayDropsLineCutShort", "5\nfirst\nsecond\npart of a line",
                                    "\nfirst\nsecond\n", "5 "},
                      ReadErrorCase{"InsideNumberRecordsZero", "\n 12", "", "0 "},
                      ReadErrorCase{"InLongLineKeepsWhatWentOut", long_line_cut_short(),
                                    long_line_cut_short().substr(1), "5 "}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// Writes "5", then a line feed every `spacing` bytes up to `last_line_at`,
// with holes between them, then the line "last".
bool write_sparse_lines(const fs::path& path, off_t spacing, off_t last_line_at) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = file != -1 && pwrite(file, "5", 1, 0) == 1;
  for (off_t feed = spacing - 1; written && feed < last_line_at; feed += spacing) {
    written = pwrite(file, "\n", 1, feed) == 1;
  }
  written = written && pwrite(file, "last\n", 5, last_line_at) == 5;
  if (file != -1) close(file);
  return written;
}

// An input past 4 GiB is read to its end: on a 32-bit system that takes
// 64-bit file offsets (past 2 GiB), and no size, offset or count held in 32
// bits, which would wrap at 4 GiB. The file is sparse: a line feed every
// 256 KiB and holes of NUL bytes between them, so it costs no disk space
// and little time.
TEST_F(ProgramTest, InputPast4GiBIsReadToItsEnd) {
  constexpr off_t kLineSpacing = off_t{256} << 10;
  constexpr off_t kLastLineAt = (off_t{4} << 30) + (off_t{16} << 20);
  static_assert(sizeof(off_t) == 8, "the test needs 64-bit file offsets");
  ASSERT_TRUE(write_sparse_lines(input(), kLineSpacing, kLastLineAt));

  DescriptorPair pipe = DescriptorPair::pipe();
  fcntl(pipe.write_end(), F_SETPIPE_SZ, 1 << 20);  // fewer turns between writer and reader
  Launch launch;
  launch.stdout_fd = pipe.write_end();
  Child child = spawn(dir_, launch);
  pipe.close_write_end();
  const Tally echoed = tally(pipe.read_end(), 16);
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(echoed.bytes, static_cast<std::uint64_t>(kLastLineAt) + 5 - 1);  // all but the "5"
  EXPECT_EQ(echoed.tail, std::string(10, '\0') + "\nlast\n");
  EXPECT_EQ(read_file(record()), "5 ");
}

// A line from a named pipe reaches standard output as it arrives, a buffer
// at a time, long before its end is written.
TEST_F(ProgramTest, LongLineFromNamedPipeFlowsBeforeItsEnd) {
  constexpr std::size_t kProgramBuffer = lead_echo::kProgramBufferSize;
  const std::size_t long_line = 3 * kProgramBuffer;
  ASSERT_EQ(mkfifo(input().c_str(), 0666), 0);
  Child child = spawn(dir_, {});
  std::promise<void> line_seen;
  std::thread writer([&] {
    const int fd = open_or_die(input().c_str(), O_WRONLY);
    const std::string start = "5\n" + std::string(long_line, 'x');
    if (write(fd, start.data(), start.size()) != static_cast<ssize_t>(start.size())) std::abort();
    line_seen.get_future().wait_for(kDeadline);
    if (write(fd, "\nafter\n", 7) != 7) std::abort();
    close(fd);
  });
  // The empty rest of the number's line, and two buffers of the long line.
  const std::string seen = read_until(
      child.out, [&](const std::string& seen) { return seen.size() >= 1 + 2 * kProgramBuffer; });
  line_seen.set_value();
  const Result result = finish(child);  // reads the rest, which the writer may still be writing
  writer.join();
  expect_quiet_success(result);
  EXPECT_GE(seen.size(), 1 + 2 * kProgramBuffer);
  EXPECT_TRUE(SameBytes(seen + result.out, "\n" + std::string(long_line, 'x') + "\nafter\n"));
  EXPECT_EQ(read_file(record()), "5 ");
}

// Whatever standard descriptors the parent left closed, and whether or not
// /dev/null is there to fill their places, no echoed byte may reach the
// program's files, which take whatever descriptors are free.
class ClosedDescriptors : public ProgramTest,
                          public ::testing::WithParamInterface<std::tuple<std::vector<int>, bool>> {
};

TEST_P(ClosedDescriptors, RecordHoldsOnlyTheNumber) {
  const auto& [closed, without_dev] = GetParam();
  write_file(input(), "42 hello\nworld\n");
  Launch launch;
  launch.closed_fds = closed;
  launch.without_dev = without_dev;
  const Result result = run(dir_, launch);
  if (result.exit_status == kCannotHideDev) GTEST_SKIP() << "/dev cannot be hidden here";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(record()), "42 ");
  const bool stdout_open = std::find(closed.begin(), closed.end(), 1) == closed.end();
  EXPECT_EQ(result.out, stdout_open ? " hello\nworld\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ClosedDescriptors,
    ::testing::Combine(::testing::Values(std::vector<int>{0}, std::vector<int>{1},
                                         std::vector<int>{2}, std::vector<int>{0, 1},
                                         std::vector<int>{0, 2}, std::vector<int>{1, 2},
                                         std::vector<int>{0, 1, 2}),
                       ::testing::Bool()),
    [](const auto& info) {
      std::string name = "Closed";
      for (int fd : std::get<0>(info.param)) name += std::to_string(fd);
      return name + (std::get<1>(info.param) ? "WithoutDevNull" : "");
    });

// Standard input closed and room for only four descriptors: the two files
// get 0 and 3, and the program needs no other.
TEST_F(ProgramTest, FilesTakeTheDescriptorsThereAre) {
  write_file(input(), kTypicalInput);
  Launch launch;
  launch.closed_fds = {0};
  launch.open_files = 4;
  const Result result = run(dir_, launch);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, kTypicalEcho);
  EXPECT_EQ(read_file(record()), "42 ");
}

// A terminal as the input of a session leader with no controlling terminal:
// opening it must not make it the session's, or its hang-up would end the
// run with SIGHUP. Here it hangs up part-way, which ends the input like a
// read error: the record is written.
TEST_F(ProgramTest, TerminalAsInputHangsUpWithoutEndingRun) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_NE(terminal, -1);
  ASSERT_EQ(fcntl(terminal, F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const char* const name = ptsname(terminal);
  ASSERT_NE(name, nullptr);
  fs::create_symlink(name, input());
  Launch launch;
  launch.new_session = true;
  Child child = spawn(dir_, launch);
  EXPECT_EQ(write(terminal, "42\nfirst\n", 9), 9);
  EXPECT_EQ(read_until(child.out, [](const std::string& seen) { return seen == "\nfirst\n"; }),
            "\nfirst\n");
  close(terminal);  // hangs up
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
}

// `lead-echo >>102.txt`: each line echoed would be read again without end.
// The echo stops at the size the input had as it began, so the input ends
// up with one copy of its lines appended. The limit on file size ends a
// program that read its echo back.
TEST_F(ProgramTest, OutputAppendedToInputEndsWithOneCopy) {
  const std::string text =
      "42\nalpha\n" + std::string(3 * lead_echo::kProgramBufferSize, 'x') + "\nbeta";
  write_file(input(), text);
  Launch launch;
  launch.file_size = 4 * text.size();
  launch.stdout_fd = open_or_die(input().c_str(), O_WRONLY | O_APPEND);
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(read_file(input()), text + text.substr(2) + "\n"));
  EXPECT_EQ(read_file(record()), "42 ");
}

// `lead-echo | tee -a 102.txt`: the echo comes back into the input through
// a pipe, which tells the program nothing. It reads the input as it stood
// when its echo began, so one copy is appended. Past two copies the test
// stops appending, so that a program that reads its echo back still ends.
TEST_F(ProgramTest, EchoPipedBackIntoInputEndsWithOneCopy) {
  const std::string text = numbered_lines(200'000);
  write_file(input(), text);
  DescriptorPair pipe = DescriptorPair::pipe();
  Launch launch;
  launch.stdout_fd = pipe.write_end();
  Child child = spawn(dir_, launch);
  pipe.close_write_end();
  const int appender = open_or_die(input().c_str(), O_WRONLY | O_APPEND);
  std::size_t appended = 0;
  read_while(
      pipe.read_end(), std::size_t{1} << 16,
      [&](const char* bytes, std::size_t size) {
        if (appended < 2 * text.size()) {
          EXPECT_EQ(write(appender, bytes, size), static_cast<ssize_t>(size));
          appended += size;
        }
        return true;
      },
      deadline_in(kDeadline));
  close(appender);
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(read_file(input()), text + text.substr(2)));
  EXPECT_EQ(read_file(record()), "42 ");
}

// bindfs shows the scratch folder's a/ again at b/: one file, which each
// mount shows under a device of its own. `lead-echo >>../b/102.txt` run in
// a/, or the other way round, appends one copy. The input takes several
// reads, and the kernel keeps no size of b/'s files between them, so that a
// program that read its echo back would meet it.
struct OtherMountCase {
  const char* name;
  const char* run_in;       // the folder the program runs in
  const char* stdout_path;  // what the shell appends its output to
};

std::ostream& operator<<(std::ostream& os, const OtherMountCase& c) { return os << c.name; }

class EchoThroughOtherMount : public ProgramTest,
                              public ::testing::WithParamInterface<OtherMountCase> {};

TEST_P(EchoThroughOtherMount, EndsWithOneCopy) {
  const OtherMountCase& c = GetParam();
  constexpr char kBindfs[] = "/usr/bin/bindfs";
  if (!fs::exists(kBindfs)) GTEST_SKIP() << kBindfs << " is not installed (Debian: bindfs)";
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  std::string text = "7\n";
  for (int line = 0; line < 3000; ++line) text += std::string(999, 'x') + "\n";
  write_file(dir_ / "a" / "102.txt", text);
  const pid_t server = start_fuse_server(
      {kBindfs, "-f", "-o", "attr_timeout=0", (dir_ / "a").string(), (dir_ / "b").string()},
      dir_ / "b" / "102.txt");
  if (server == -1) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  Launch launch;
  launch.stdout_path = c.stdout_path;
  launch.file_size = 4 * text.size();  // ends a program that reads its echo back
  const Result result = run(dir_ / c.run_in, launch);
  stop_fuse_server(server);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(read_file(dir_ / "a" / "102.txt"), text + text.substr(1)));
  EXPECT_EQ(read_file(dir_ / "a" / "1021.txt"), "7 ");
}

INSTANTIATE_TEST_SUITE_P(
    Bindfs, EchoThroughOtherMount,
    ::testing::Values(OtherMountCase{"OutputThroughOtherMount", "a", "../b/102.txt"},
                      OtherMountCase{"InputThroughOtherMount", "b", "../a/102.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write to standard output that fails once, as on a full disk that is
// then freed: strace fails the program's second write. The stream is failed
// from there on and no later line is tried, so what reached the output is a
// prefix of the echo.
TEST_F(ProgramTest, FailedWriteEndsTheEcho) {
  constexpr char kStrace[] = "/usr/bin/strace";
  if (!fs::exists(kStrace)) GTEST_SKIP() << kStrace << " is not installed (Debian: strace)";
  if (std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace may not trace here (ptrace refused)";
  }
  write_file(input(), kTypicalInput);
  const fs::path log = dir_ / "strace.log";
  Launch launch;
  launch.wrapper = {kStrace, "-f",          "-o", log.string(),
                    "-e",    "trace=write", "-e", "inject=write:error=ENOSPC:when=2"};
  // LeakSanitizer, in the sanitizers' build, cannot run under ptrace.
  launch.env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  const Result result = run(dir_, launch);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, "\n");
  EXPECT_EQ(read_file(record()), "42 ");
  std::istringstream calls(read_file(log));
  int writes_to_output = 0;
  for (std::string call; std::getline(calls, call);) {
    if (call.find("write(1, ") != std::string::npos) ++writes_to_output;
  }
  EXPECT_EQ(writes_to_output, 2) << read_file(log);
}

}  // namespace
