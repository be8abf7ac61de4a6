// The built program run as a child process, in a scratch folder of its
// test's own, with the standard descriptors, limits and privileges a test
// asks for; and the fixture of the tests that run it.
//
// On POSIX: fill a Launch, then run() it to its end, or spawn() it, act on
// it while it runs (write its input, read Child::out), and finish() it. On
// Windows: run_in() with standard output to a Sink.
#ifndef LEAD_ECHO_TESTS_PROGRAM_HARNESS_HPP
#define LEAD_ECHO_TESTS_PROGRAM_HARNESS_HPP

#include "scratch_folder.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill()
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// How a run of the program ended.
struct Result {
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it (POSIX)
  std::string out;       // standard output, when the harness captured it
  std::string err;
};

// Status 0 and nothing on standard error, as on every path of the program.
inline void expect_quiet_success(const Result& result) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

// The input most tests run on, and what the program echoes of it.
inline constexpr char kTypicalInput[] = "42\nalpha\nbeta\n";
inline constexpr char kTypicalEcho[] = "\nalpha\nbeta\n";

// A guard against a hung child, not a measure of speed.
inline constexpr auto kDeadline = std::chrono::seconds(60);

#ifdef _WIN32
// Where the program's standard output goes: a file, a pipe read to its end,
// a pipe whose reader leaves after one read, no handle at all, or the end
// of the program's own input file (`lead-echo >>102.txt`).
enum class Sink { kFile, kPipe, kPipeLeftEarly, kNone, kAppendToInput };

inline std::ostream& operator<<(std::ostream& os, Sink sink) {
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

// lead-echo.exe, built beside the test.
inline std::filesystem::path program() {
  wchar_t self[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, size)).parent_path() / "lead-echo.exe";
}

inline HANDLE create_inheritable_file(const std::filesystem::path& path, DWORD access,
                                      DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the program in `dir` with standard input on NUL, standard output to
// `sink` and standard error to a file, and waits for it to end. The files
// that take standard output and error are "stdout" and "stderr" in `dir`.
inline Result run_in(const std::filesystem::path& dir, Sink sink) {
  const std::filesystem::path out_file = dir / "stdout";
  const std::filesystem::path err_file = dir / "stderr";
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
  if (out_read != nullptr) {
    // The descriptor owns the handle from here: closing it closes both.
    const int out = _open_osfhandle(reinterpret_cast<std::intptr_t>(out_read), _O_RDONLY);
    if (started) {
      read_while(out, std::size_t{1} << 16, [&](const char* bytes, std::size_t size) {
        result.out.append(bytes, size);
        return sink == Sink::kPipe;
      });
    }
    _close(out);
  }
  if (started) {
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(child.hProcess, &exit_code);
    result.exit_status = static_cast<int>(exit_code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  }
  if (sink == Sink::kFile) result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}
#else
// The program the tests run: the build's own, or the one that the
// environment's LEAD_ECHO_TESTED_PROGRAM names, such as the same sources
// built on another C library (tests/check.sh).
inline std::string tested_program() {
  const char* named = std::getenv("LEAD_ECHO_TESTED_PROGRAM");
  return named != nullptr && *named != '\0' ? named : LEAD_ECHO_PROGRAM;
}
// Empty, or in a cross build the emulator's path and options, separated by
// spaces: they come before the program on its command line.
inline constexpr char kEmulator[] = LEAD_ECHO_EMULATOR;

// The status of a child whose program could not be started.
inline constexpr int kExecFailed = 127;
// The status of a child that could not set up what the test asked for.
inline constexpr int kSetupFailed = 126;
// The status of a child that could not hide /dev where it runs.
inline constexpr int kCannotHideDev = 125;
// The status of a child that could not mount the overlay it was asked for.
inline constexpr int kCannotMountOverlay = 124;

// What a run asks for; the defaults are an ordinary run with standard
// output to a pipe that the harness reads.
struct Launch {
  std::vector<std::string> wrapper;  // what runs the program, such as strace with its options
  std::string program = tested_program();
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
  // A folder whose lower/ and upper/ are mounted as one overlay on its
  // merged/ (with work/ for the overlay's own use), seen by the program
  // alone.
  std::optional<std::filesystem::path> overlay;
  std::string stdout_path;  // when set, standard output appended to it, opened after the overlay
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

inline int open_or_die(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd == -1) std::abort();
  return fd;
}

namespace program_harness {

inline void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
}

inline std::vector<std::string> emulator_words() {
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

inline bool write_whole(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
      fd != -1 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd != -1) close(fd);
  return written;
}

// What the child needs made before fork: formatting and allocating are
// not async-signal-safe.
struct Prepared {
  IdMaps id_maps;
  std::string overlay_options;
  std::string overlay_target;
};

// In the child: a mount namespace of its own, whose mounts no other process
// sees. A process that may not mount (not root) makes a user namespace of
// its own first.
inline bool enter_mount_namespace(const IdMaps& maps) {
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !write_whole("/proc/self/uid_map", maps.uid_map) ||
        !write_whole("/proc/self/setgroups", "deny") ||
        !write_whole("/proc/self/gid_map", maps.gid_map)) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In the child: an empty file system over /dev, so that the program finds
// no /dev/null.
inline bool hide_dev(const IdMaps& maps) {
  return enter_mount_namespace(maps) && mount("none", "/dev", "tmpfs", 0, "size=4k") == 0 &&
         access("/dev/null", F_OK) != 0;
}

inline bool mount_overlay(const Prepared& prepared) {
  return enter_mount_namespace(prepared.id_maps) &&
         mount("overlay", prepared.overlay_target.c_str(), "overlay", 0,
               prepared.overlay_options.c_str()) == 0;
}

// A seccomp filter under which each system call that describes a
// descriptor fails with EIO when its first argument is `fd`. The calls'
// numbers are the build's own: the filter is for a program run natively.
inline std::vector<sock_filter> failing_fstat_filter(int fd) {
  const unsigned describing_calls[] = {
#ifdef __NR_fstat
      __NR_fstat,
#endif
#ifdef __NR_fstat64
      __NR_fstat64,
#endif
#ifdef __NR_newfstatat
      __NR_newfstatat,
#endif
#ifdef __NR_fstatat64
      __NR_fstatat64,
#endif
#ifdef __NR_statx
      __NR_statx,
#endif
  };
  // The low half of the first argument.
  constexpr unsigned kFirstArgument =
      offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4U : 0U);
  const auto count = static_cast<unsigned char>(std::size(describing_calls));
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (unsigned char i = 0; i < count; ++i) {
    // On a match, jump past the calls left and the allow below.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, describing_calls[i],
                              static_cast<unsigned char>(count - i), 0));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

inline bool install_filter(const std::vector<sock_filter>& filter) {
  const sock_fprog program = {static_cast<unsigned short>(filter.size()),
                              const_cast<sock_filter*>(filter.data())};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What the child needs for `launch`, made before fork.
inline Prepared prepare(const Launch& launch) {
  Prepared prepared;
  if (launch.overlay) {
    const std::filesystem::path& layers = *launch.overlay;
    prepared.overlay_options = "lowerdir=" + (layers / "lower").string() +
                               ",upperdir=" + (layers / "upper").string() +
                               ",workdir=" + (layers / "work").string();
    prepared.overlay_target = (layers / "merged").string();
  }
  return prepared;
}

// In the child: the limits that `launch` asks for.
inline bool set_limits(const Launch& launch) {
  const std::pair<decltype(RLIMIT_AS), rlim_t> limits[] = {{RLIMIT_AS, launch.address_space},
                                                           {RLIMIT_FSIZE, launch.file_size},
                                                           {RLIMIT_NOFILE, launch.open_files}};
  for (const auto& [resource, value] : limits) {
    const rlimit limit = {value, value};
    if (value != RLIM_INFINITY && setrlimit(resource, &limit) != 0) return false;
  }
  return true;
}

// In the child: standard output appended to `path`.
inline bool append_standard_output_to(const std::string& path) {
  const int appended = open(path.c_str(), O_WRONLY | O_APPEND);
  return appended != -1 && dup2(appended, 1) != -1 && close(appended) == 0;
}

// In the child, between fork and exec, so only async-signal-safe calls:
// standard input, output and error on `in`, `out` and `err`, then what
// `launch` asks for, then the program. Ends the child when a step fails.
[[noreturn]] inline void become_program(const std::filesystem::path& dir, const Launch& launch,
                                        const Prepared& prepared, int in, int out, int err,
                                        char* const argv[], char* const envp[]) {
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
  if (launch.without_dev && !hide_dev(prepared.id_maps)) _exit(kCannotHideDev);
  if (launch.overlay && !mount_overlay(prepared)) _exit(kCannotMountOverlay);
  if (launch.new_session && setsid() == -1) _exit(kSetupFailed);
  if (!set_limits(launch)) _exit(kSetupFailed);
  if (chdir(dir.c_str()) != 0) _exit(kSetupFailed);
  if (!launch.stdout_path.empty() && !append_standard_output_to(launch.stdout_path)) {
    _exit(kSetupFailed);
  }
  if (launch.umask) ::umask(*launch.umask);
  // Root's supplementary groups go too: nobody must not keep them.
  if (launch.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(kSetupFailed);
  }
  execve(argv[0], argv, envp);
  _exit(kExecFailed);
}

}  // namespace program_harness

// Starts the program in `dir` as `launch` asks.
inline Child spawn(const std::filesystem::path& dir, const Launch& launch) {
  const program_harness::Prepared prepared = program_harness::prepare(launch);
  std::vector<std::string> argv_text = launch.wrapper;
  const std::vector<std::string> emulator = program_harness::emulator_words();
  argv_text.insert(argv_text.end(), emulator.begin(), emulator.end());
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
  if (launch.stdout_fd == -1) program_harness::make_pipe(out_pipe);
  const int out = launch.stdout_fd == -1 ? out_pipe[1] : launch.stdout_fd;
  int err_pipe[2];
  program_harness::make_pipe(err_pipe);

  const pid_t pid = fork();
  if (pid == 0) {
    program_harness::become_program(dir, launch, prepared, in, out, err_pipe[1], argv.data(),
                                    envp.data());
  }
  if (launch.stdin_fd == -1) close(in);
  if (launch.stdout_fd == -1) close(out_pipe[1]);
  close(err_pipe[1]);
  return {pid, out_pipe[0], err_pipe[0]};
}

// Reads standard output, when captured, and standard error to their ends,
// then reaps the child. A child that keeps either open past kDeadline is
// killed, and the test fails.
inline Result finish(Child& child) {
  Result result;
  const Deadline deadline = deadline_in(kDeadline);
  std::atomic<bool> hung{false};
  const auto read_into = [&](int fd, std::string& seen) {
    const ReadStop stop = read_while(
        fd, std::size_t{1} << 16,
        [&](const char* bytes, std::size_t size) {
          seen.append(bytes, size);
          return true;
        },
        deadline);
    if (stop == ReadStop::kSilent) {
      hung = true;
      kill(child.pid, SIGKILL);
    }
  };
  std::thread err_reader(read_into, child.err, std::ref(result.err));
  if (child.out != -1) read_into(child.out, result.out);
  err_reader.join();
  if (hung) ADD_FAILURE() << "the program did not finish";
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

// Runs the program to its end.
inline Result run(const std::filesystem::path& dir, const Launch& launch = {}) {
  Child child = spawn(dir, launch);
  return finish(child);
}

// Runs `body` in a child of the test, for what must not touch the test's
// own process (a mount namespace, a seccomp filter), and returns the status
// it ends with by _exit(), or -1 when it did not exit.
template <typename Body>
int exit_status_in_child(Body&& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(kSetupFailed);  // a body that forgot to end the child
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What `fd` gives until `enough(seen)` holds for what it has given, it
// ends, or nothing comes for kDeadline.
template <typename Enough>
std::string read_until(int fd, Enough&& enough) {
  std::string seen;
  read_while(
      fd, std::size_t{1} << 16,
      [&](const char* bytes, std::size_t size) {
        seen.append(bytes, size);
        return !enough(seen);
      },
      deadline_in(kDeadline));
  return seen;
}

// What arrived on a descriptor: how much, and its last bytes.
struct Tally {
  std::uint64_t bytes = 0;
  std::string tail;
};

// Counts what arrives on `fd` until it ends, keeping the last `tail_size`
// bytes: copying every read of a 4 GiB echo is slow under qemu.
inline Tally tally(int fd, std::size_t tail_size) {
  Tally seen;
  read_while(fd, std::size_t{1} << 20, [&](const char* bytes, std::size_t size) {
    seen.bytes += size;
    const std::size_t kept = std::min(size, tail_size);
    seen.tail.append(bytes + size - kept, kept);
    if (seen.tail.size() > tail_size) seen.tail.erase(0, seen.tail.size() - tail_size);
    return true;
  });
  return seen;
}
#endif

// "42", then `count` lines "line 0", "line 1" and so on.
inline std::string numbered_lines(int count) {
  std::string text = "42\n";
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The program's scratch folder, where it finds "102.txt" and writes
// "1021.txt".
class ProgramTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::filesystem::path input() const { return dir_ / "102.txt"; }
  [[nodiscard]] std::filesystem::path record() const { return dir_ / "1021.txt"; }

#ifndef _WIN32
  // Runs as nobody (when the tests run as root), from a copy of the program
  // that nobody can reach: the checkout may lie in a folder only its owner
  // may enter.
  Launch unprivileged_launch() {
    if (!program_folder_) {
      program_folder_.emplace();
      std::filesystem::copy_file(tested_program(), program_copy());
    }
    Launch launch;
    launch.program = program_copy().string();
    launch.unprivileged = true;
    return launch;
  }
#endif

  ScratchFolder folder_;
  const std::filesystem::path dir_ = folder_.path();

 private:
#ifndef _WIN32
  [[nodiscard]] std::filesystem::path program_copy() const {
    return program_folder_->path() / std::filesystem::path(tested_program()).filename();
  }

  std::optional<ScratchFolder> program_folder_;
#endif
};

#endif  // LEAD_ECHO_TESTS_PROGRAM_HARNESS_HPP
