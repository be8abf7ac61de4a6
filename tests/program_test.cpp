// End-to-end tests: the built program runs as a child process in a scratch
// directory, with real pipes, devices, permissions and descriptors.
#include "pass.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): POSIX's newlocale()
#include <poll.h>
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill()
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = LEAD_ECHO_PROGRAM;
// Empty, or in a cross build the emulator's path and options, separated by
// spaces: they come before the program on its command line.
constexpr char kEmulator[] = LEAD_ECHO_EMULATOR;
constexpr char kTypicalInput[] = "42\nalpha\nbeta\n";
constexpr char kTypicalEcho[] = "\nalpha\nbeta\n";

// The status of a child whose program could not be started.
constexpr int kExecFailed = 127;
// The status of a child that could not set up what the test asked for.
constexpr int kSetupFailed = 126;
// The status of a child that could not hide /dev where it runs.
constexpr int kCannotHideDev = 125;

// A guard against a hung child, not a measure of speed.
constexpr auto kDeadline = std::chrono::seconds(60);

struct Launch {
  std::string program = kProgram;
  std::vector<std::string> args;  // after the program's name
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  int stdin_fd = -1;            // -1: /dev/null
  int stdout_fd = -1;           // -1: a pipe, read into Result::out
  std::vector<int> closed_fds;  // standard descriptors closed before exec
  bool unprivileged = false;    // as root, run as nobody so permissions bite
  bool new_session = false;     // a session leader with no controlling terminal
  bool without_dev = false;     // /dev hidden by an empty file system: no /dev/null
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
  rlim_t open_files = RLIM_INFINITY;
  std::optional<mode_t> umask;  // nullopt: the test's own
};

// A running program. One that a test leaves without finish(), as when an
// assertion returns early, is killed and reaped, and its pipes closed.
struct Child {
  Child(pid_t pid, int out, int err) : pid(pid), out(out), err(err) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    for (const int fd : {out, err}) {
      if (fd != -1) close(fd);
    }
    if (pid != -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  pid_t pid;
  int out;  // the read end of standard output, when captured; else -1
  int err;  // the read end of standard error
};

struct Result {
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;
  std::string out;
  std::string err;
};

int open_or_die(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd == -1) std::abort();
  return fd;
}

void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
}

std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  std::istringstream text(kEmulator);
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

// The user and group maps of a new user namespace, in which the child
// keeps its own ids. Made before fork: formatting them is not
// async-signal-safe.
struct IdMaps {
  std::string uid_map = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
  std::string gid_map = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
};

bool write_whole(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
      fd != -1 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd != -1) close(fd);
  return written;
}

// In the child: mounts an empty file system over /dev in a mount namespace
// of its own, so that the program finds no /dev/null. A process that may
// not mount (not root) does it in a user namespace of its own first.
bool hide_dev(const IdMaps& maps) {
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !write_whole("/proc/self/uid_map", maps.uid_map) ||
        !write_whole("/proc/self/setgroups", "deny") ||
        !write_whole("/proc/self/gid_map", maps.gid_map)) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/dev", "tmpfs", 0, "size=4k") == 0 && access("/dev/null", F_OK) != 0;
}

// In the child, between fork and exec, so only async-signal-safe calls:
// standard input, output and error on `in`, `out` and `err`, then what
// `launch` asks for, then the program. Ends the child when a step fails.
[[noreturn]] void become_program(const fs::path& dir, const Launch& launch, const IdMaps& id_maps,
                                 int in, int out, int err, char* const argv[], char* const envp[]) {
  if (dup2(in, 0) == -1 || dup2(out, 1) == -1 || dup2(err, 2) == -1) _exit(kSetupFailed);
  // Nothing but the standard descriptors reaches the program, whatever
  // the test runner left open in this process.
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  for (int fd : launch.closed_fds) close(fd);
  // The program must look after the signals of failed writes itself.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (launch.without_dev && !hide_dev(id_maps)) _exit(kCannotHideDev);
  if (launch.new_session && setsid() == -1) _exit(kSetupFailed);
  const std::pair<decltype(RLIMIT_AS), rlim_t> limits[] = {{RLIMIT_AS, launch.address_space},
                                                           {RLIMIT_FSIZE, launch.file_size},
                                                           {RLIMIT_NOFILE, launch.open_files}};
  for (const auto& [resource, value] : limits) {
    const rlimit limit = {value, value};
    if (value != RLIM_INFINITY && setrlimit(resource, &limit) != 0) _exit(kSetupFailed);
  }
  if (chdir(dir.c_str()) != 0) _exit(kSetupFailed);
  if (launch.umask) ::umask(*launch.umask);
  // Root's supplementary groups go too: nobody must not keep them.
  if (launch.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(kSetupFailed);
  }
  execve(argv[0], argv, envp);
  _exit(kExecFailed);
}

Child spawn(const fs::path& dir, const Launch& launch) {
  const IdMaps id_maps;
  std::vector<std::string> argv_text = emulator_words();
  argv_text.push_back(launch.program);
  argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = launch.env;
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const int in = launch.stdin_fd == -1 ? open_or_die("/dev/null", O_RDONLY) : launch.stdin_fd;
  int out_pipe[2] = {-1, -1};
  if (launch.stdout_fd == -1) make_pipe(out_pipe);
  const int out = launch.stdout_fd == -1 ? out_pipe[1] : launch.stdout_fd;
  int err_pipe[2];
  make_pipe(err_pipe);

  const pid_t pid = fork();
  if (pid == 0)
    become_program(dir, launch, id_maps, in, out, err_pipe[1], argv.data(), envp.data());
  if (launch.stdin_fd == -1) close(in);
  if (launch.stdout_fd == -1) close(out_pipe[1]);
  close(err_pipe[1]);
  return {pid, out_pipe[0], err_pipe[0]};
}

// Reads standard output and error to their ends, then reaps the child.
Result finish(Child& child) {
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  std::vector<pollfd> open_ends;
  if (child.out != -1) open_ends.push_back({child.out, POLLIN, 0});
  open_ends.push_back({child.err, POLLIN, 0});
  while (!open_ends.empty()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not finish";
      kill(child.pid, SIGKILL);
      break;
    }
    if (poll(open_ends.data(), open_ends.size(), 1000) < 0 && errno != EINTR) break;
    for (auto it = open_ends.begin(); it != open_ends.end();) {
      if (it->revents == 0) {
        ++it;
        continue;
      }
      char buf[65536];
      const ssize_t got = read(it->fd, buf, sizeof buf);
      if (got > 0) {
        (it->fd == child.out ? result.out : result.err).append(buf, static_cast<size_t>(got));
        ++it;
      } else {  // the end of the stream, or an error: stop reading it
        it = open_ends.erase(it);
      }
    }
  }
  for (int* const end : {&child.out, &child.err}) {
    if (*end != -1) close(*end);
    *end = -1;
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  child.pid = -1;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

Result run(const fs::path& dir, const Launch& launch = {}) {
  Child child = spawn(dir, launch);
  return finish(child);
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string numbered_lines(int count) {
  std::string text = "42\n";
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Counts what arrives on `fd` until it ends, and keeps the last bytes.
struct Tally {
  std::uint64_t bytes = 0;
  std::string tail;
};

Tally tally(int fd, std::size_t tail_size) {
  Tally seen;
  read_until_end(fd, std::size_t{1} << 20, [&](const char* bytes, std::size_t size) {
    seen.bytes += size;
    // Only the tail is copied: copying every read of a 4 GiB input is slow
    // under qemu.
    const std::size_t kept = std::min(size, tail_size);
    seen.tail.append(bytes + size - kept, kept);
    if (seen.tail.size() > tail_size) seen.tail.erase(0, seen.tail.size() - tail_size);
  });
  return seen;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lead-echo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::all);  // open to the unprivileged runs
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    if (!program_copy_.empty()) fs::remove_all(program_copy_.parent_path());
  }

  // Runs as nobody (when the tests run as root), from a copy of the program
  // that nobody can reach: the checkout may lie in a folder only its owner
  // may enter.
  Launch unprivileged_launch() {
    if (program_copy_.empty()) {
      const fs::path folder = dir_.string() + "-program";
      fs::create_directory(folder);
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
      program_copy_ = folder / fs::path(kProgram).filename();
      fs::copy_file(kProgram, program_copy_);
    }
    Launch launch;
    launch.program = program_copy_.string();
    launch.unprivileged = true;
    return launch;
  }

  [[nodiscard]] fs::path input() const { return dir_ / "102.txt"; }
  [[nodiscard]] fs::path record() const { return dir_ / "1021.txt"; }

  // Runs the program with its address space limited to `address_space`,
  // and counts its standard output into `echoed` as it arrives.
  Result run_tallied(rlim_t address_space, Tally& echoed) {
    DescriptorPair pipe = DescriptorPair::pipe();
    Launch launch;
    launch.stdout_fd = pipe.write_end();
    launch.address_space = address_space;
    Child child = spawn(dir_, launch);
    pipe.close_write_end();
    echoed = tally(pipe.read_end(), 16);
    return finish(child);
  }

  // Standard error must stay empty on every path, and the status be 0.
  static void expect_quiet_success(const Result& result) {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
  }

  fs::path dir_;
  fs::path program_copy_;
};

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
                      FileCase{"OutOfRangeRecordsZero", "2147483648\nnot echoed\n", std::nullopt,
                               "", "0 "},
                      FileCase{"StaleRecordReplaced", "7\n", "1234567890 and more", "\n", "7 "},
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

// Reads `fd` to its end, `piece` bytes at a time, pausing between reads like
// a reader slower than the program.
std::string read_slowly(int fd, std::size_t piece, std::chrono::microseconds pause) {
  std::string seen;
  read_until_end(fd, piece, [&](const char* bytes, std::size_t size) {
    seen.append(bytes, size);
    std::this_thread::sleep_for(pause);
  });
  return seen;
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
  const std::string echoed = read_slowly(pipe.read_end(), c.piece, c.pause);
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

TEST_F(ProgramTest, FullDeviceEndsInSuccess) {
  write_file(input(), numbered_lines(1000));
  Launch launch;
  launch.stdout_fd = open_or_die("/dev/full", O_WRONLY);
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
}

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

// The program as built writes a line of up to its buffer's size, its line
// feed included, in one write, and of a longer line its first buffer. Its
// standard output is a sequenced-packet socket, where each write is one
// message. Where the machine limits the socket below the buffer's size,
// the line is as long as a message may be: longer than a small buffer, so
// a program built with one still fails.
TEST_F(ProgramTest, LineOfBufferSizeIsOneWrite) {
  constexpr std::size_t kBuffer = lead_echo::kProgramBufferSize;
  DescriptorPair sockets = DescriptorPair::packet_sockets();
  const std::size_t line = largest_message(sockets, kBuffer);
  ASSERT_GT(line, 1U) << "the socket carries no message of more than a byte";
  std::string text = "5\n" + std::string(line - 1, 'a') + "\n";
  std::vector<std::size_t> expected_writes = {1, line};
  if (line == kBuffer) {
    text += std::string(kBuffer, 'b') + "\n";
    expected_writes.insert(expected_writes.end(), {kBuffer, 1});
  } else {
    std::cout << "[ NOTE     ] messages are limited to " << line
              << " bytes here: the line one byte longer than the buffer is left out\n";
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
  read_until_end(sockets.read_end(), kBuffer + 1, [&](const char* bytes, std::size_t size) {
    writes.push_back(size);
    echoed.append(bytes, size);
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

// Reads `fd` until it has given `wanted`, or until it ends or stays silent
// for a minute.
std::string read_until(int fd, const std::string& wanted) {
  std::string seen;
  pollfd readable = {fd, POLLIN, 0};
  while (seen != wanted && poll(&readable, 1, 60'000) == 1) {
    char buf[64];
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    seen.append(buf, static_cast<size_t>(got));
  }
  return seen;
}

// Reads `fd` until it has given at least `wanted` bytes, or until it ends or
// stays silent for a minute.
std::string read_at_least(int fd, std::size_t wanted) {
  std::string seen;
  pollfd readable = {fd, POLLIN, 0};
  std::vector<char> buf(std::size_t{1} << 16);
  while (seen.size() < wanted && poll(&readable, 1, 60'000) == 1) {
    const ssize_t got = read(fd, buf.data(), buf.size());
    if (got <= 0) break;
    seen.append(buf.data(), static_cast<size_t>(got));
  }
  return seen;
}

// With a named pipe as input, each line must reach standard output while the
// writer is still holding the pipe open: the line is read as soon as it is
// there and flushed as soon as it is written.
TEST_F(ProgramTest, LinesFromSlowWriterAreEchoedAsTheyArrive) {
  ASSERT_EQ(mkfifo(input().c_str(), 0666), 0);
  Child child = spawn(dir_, {});
  const int writer = open_or_die(input().c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, "5\nfirst\n", 8), 8);
  EXPECT_EQ(read_until(child.out, "\nfirst\n"), "\nfirst\n");
  ASSERT_EQ(write(writer, "second", 6), 6);
  close(writer);
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(result.out, "second\n");
  EXPECT_EQ(read_file(record()), "5 ");
}

#ifdef LEAD_ECHO_FAILING_FS
// Mounts the failing file system on `mount`, serving the bytes of `source`
// as "102.txt" before its read error, and returns its server's pid, or -1
// when FUSE cannot be mounted here.
pid_t mount_failing_fs(const fs::path& source, const fs::path& mount) {
  const pid_t server = fork();
  if (server == 0) {
    execl(LEAD_ECHO_FAILING_FS, LEAD_ECHO_FAILING_FS, source.c_str(), mount.c_str(), "-f", "-s",
          nullptr);
    _exit(127);
  }
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(server, nullptr, WNOHANG) != 0) return -1;  // the server gave up
    std::error_code error;
    if (fs::exists(mount / "102.txt", error)) return server;
    usleep(10'000);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  return -1;
}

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
  const pid_t server = mount_failing_fs(source, mount);
  if (server == -1) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  fs::create_symlink(mount / "102.txt", input());
  const Result result = run(dir_);
  kill(server, SIGTERM);  // unmounts
  waitpid(server, nullptr, 0);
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

#ifndef LEAD_ECHO_NO_ADDRESS_SPACE_LIMIT
// Writes "9", the line "short", a line of `long_line` NUL bytes (a hole,
// which costs no disk space) and the line "after".
bool write_long_line_between(const fs::path& path, off_t long_line) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = file != -1 && pwrite(file, "9\nshort\n", 8, 0) == 8 &&
                       pwrite(file, "\nafter\n", 7, 8 + long_line) == 7;
  if (file != -1) close(file);
  return written;
}

// A run that never reached the program: nothing echoed, no record.
void expect_nothing_done(const Tally& echoed, const fs::path& record) {
  EXPECT_EQ(echoed.bytes, 0U);
  EXPECT_FALSE(fs::exists(record));
}

// A run over write_long_line_between()'s input that went to its end: all
// of it echoed, ending in the line "after", and the number recorded.
void expect_long_line_run_complete(const Result& result, const Tally& echoed,
                                   std::uint64_t echo_size, const fs::path& record) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(echoed.bytes, echo_size);
  EXPECT_EQ(echoed.tail, std::string(9, '\0') + "\nafter\n");
  EXPECT_EQ(read_file(record), "9 ");
}

// Memory does not grow with a line: one far longer than the address space
// the process may have is echoed whole, and so is the line after it.
TEST_F(ProgramTest, LineLongerThanAddressSpaceIsEchoedWhole) {
  constexpr off_t kLongLine = off_t{300} << 20;
  ASSERT_TRUE(write_long_line_between(input(), kLongLine));
  Tally echoed;
  const Result result = run_tallied(rlim_t{64} << 20, echoed);
  expect_long_line_run_complete(result, echoed, std::uint64_t{1 + 6} + kLongLine + 1 + 6, record());
}

// How a process ends that never reached the program's code under a limit
// on its address space: exec refuses it, the kernel stops it as it maps it,
// the dynamic loader cannot map a library, or the start-up of a static C
// library cannot allocate its thread-local storage; the last two say so. A
// message of the C++ runtime is none of these.
bool never_reached_main(const Result& result) {
  if (result.err.find(": error while loading shared libraries: ") != std::string::npos ||
      result.err.rfind("Fatal glibc error: ", 0) == 0) {
    return true;
  }
  const bool stopped =
      result.exit_status == kExecFailed || result.signal == SIGSEGV || result.signal == SIGKILL;
  return stopped && result.err.empty();
}

// Under any limit on its address space, the process either never reaches
// the program's code, or runs to the end, silently, with everything echoed
// and recorded: once the program runs, it needs no memory that it does not
// already have. The limits go from nothing up to where every run starts.
TEST_F(ProgramTest, EveryAddressSpaceLimitEndsCompleteOrNeverStarts) {
  constexpr off_t kLongLine = off_t{8} << 20;
  ASSERT_TRUE(write_long_line_between(input(), kLongLine));
  const std::uint64_t echo_size = std::uint64_t{1 + 6} + kLongLine + 1 + 6;
  int runs_never_started = 0;
  int complete_runs = 0;
  for (rlim_t limit = 0; limit <= rlim_t{8} << 20; limit += rlim_t{64} << 10) {
    SCOPED_TRACE("address space limited to " + std::to_string(limit >> 10) + " KiB");
    std::error_code ignored;
    fs::remove(record(), ignored);
    Tally echoed;
    const Result result = run_tallied(limit, echoed);
    if (complete_runs == 0 && never_reached_main(result)) {
      ++runs_never_started;
      expect_nothing_done(echoed, record());
    } else {
      ++complete_runs;
      expect_long_line_run_complete(result, echoed, echo_size, record());
    }
  }
  // Both ends of the range: a limit that bites, and one the program runs under.
  EXPECT_GT(runs_never_started, 0);
  EXPECT_GT(complete_runs, 0);
}
#endif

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
  const std::string seen = read_at_least(child.out, 1 + 2 * kProgramBuffer);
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

struct FileSizeLimitCase {
  const char* name;
  rlim_t limit;           // bytes
  std::size_t echo_kept;  // how much of the echo fits under it
  std::string recorded;
};

std::ostream& operator<<(std::ostream& os, const FileSizeLimitCase& c) { return os << c.name; }

// A limit on the size of the files the process writes (ulimit -f), with
// standard output a file: the write that meets it stops there, and each
// later one fails. Failed writes are dropped as any others: the program
// goes on to write the record, which fits or not, and ends with status 0.
class FileSizeLimit : public ProgramTest,
                      public ::testing::WithParamInterface<FileSizeLimitCase> {};

TEST_P(FileSizeLimit, WritesPastItAreDropped) {
  const FileSizeLimitCase& c = GetParam();
  const std::string text = numbered_lines(1000);
  write_file(input(), text);
  const fs::path echo_file = dir_ / "echo";
  write_file(echo_file, "");
  Launch launch;
  launch.stdout_fd = open_or_die(echo_file.c_str(), O_WRONLY);
  launch.file_size = c.limit;
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  const std::string echo = text.substr(text.find('\n'));
  ASSERT_GT(echo.size(), c.echo_kept);  // the echo does reach the limit
  EXPECT_EQ(read_file(echo_file), echo.substr(0, c.echo_kept));
  EXPECT_EQ(read_file(record()), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(FileSizeLimitCase{"EchoCutRecordWritten", 1024, 1024,
                                                             "42 "},
                                           FileSizeLimitCase{"NothingFits", 0, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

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
  EXPECT_EQ(read_until(child.out, "\nfirst\n"), "\nfirst\n");
  close(terminal);  // hangs up
  const Result result = finish(child);
  expect_quiet_success(result);
  EXPECT_EQ(read_file(record()), "42 ");
}

// `lead-echo >>102.txt`: each line echoed would be read again without end.
// The pass stops at the size the input had when it began, so the input
// ends up with one copy of its lines appended.
TEST_F(ProgramTest, OutputAppendedToInputEndsWithOneCopy) {
  const std::string text =
      "42\nalpha\n" + std::string(3 * lead_echo::kProgramBufferSize, 'x') + "\nbeta";
  write_file(input(), text);
  Launch launch;
  launch.stdout_fd = open_or_die(input().c_str(), O_WRONLY | O_APPEND);
  const Result result = run(dir_, launch);
  close(launch.stdout_fd);
  expect_quiet_success(result);
  EXPECT_TRUE(SameBytes(read_file(input()), text + text.substr(2) + "\n"));
  EXPECT_EQ(read_file(record()), "42 ");
}

}  // namespace
