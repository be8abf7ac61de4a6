// An unnamed file of the test's own, handed to the code under test as a
// descriptor, and read back from its start. On Linux it lives in memory
// (memfd_create), which makes the fuzzer's runs several times faster than
// a file in the temporary folder. It is opened in binary mode on Windows.
#ifndef LEAD_ECHO_TESTS_SCRATCH_FILE_HPP
#define LEAD_ECHO_TESTS_SCRATCH_FILE_HPP

#include "test_support.hpp"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <filesystem>
#else
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& content = {}) : fd_(make_unnamed_file()) {
    if (fd_ == -1) std::abort();
    hold(content);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { close(fd_); }

  [[nodiscard]] int fd() const { return fd_; }

  // Makes the file hold `content` alone, with the descriptor at its start.
  void hold(const std::string& content) const {
    if (ftruncate(fd(), 0) != 0 || lseek(fd(), 0, SEEK_SET) != 0) std::abort();
    for (std::size_t at = 0; at < content.size();) {
      const auto written = write(fd(), content.data() + at, content.size() - at);
      if (written <= 0) std::abort();
      at += static_cast<std::size_t>(written);
    }
    if (lseek(fd(), 0, SEEK_SET) != 0) std::abort();
  }

  // Everything the file holds, whatever has been written through fd(). The
  // descriptor is left at the file's end.
  [[nodiscard]] std::string content() const {
    if (lseek(fd(), 0, SEEK_SET) != 0) std::abort();
    return read_to_end(fd());
  }

 private:
#ifdef _WIN32
  // The C runtime's own names, the same calls as POSIX's.
  static int close(int fd) { return _close(fd); }
  static int ftruncate(int fd, long size) { return _chsize(fd, size); }
  static long lseek(int fd, long offset, int origin) { return _lseek(fd, offset, origin); }
  static int write(int fd, const char* bytes, std::size_t size) {
    return _write(fd, bytes, static_cast<unsigned>(size));
  }

  // A file in the temporary folder, named for the process, that goes once
  // its descriptor is closed, even when the process dies.
  static int make_unnamed_file() {
    static int files_made = 0;
    const std::string name =
        (std::filesystem::temp_directory_path() /
         ("lead-echo-scratch-" + std::to_string(_getpid()) + "-" + std::to_string(files_made++)))
            .string();
    return _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                 _S_IREAD | _S_IWRITE);
  }
#else
  static int make_unnamed_file() {
#ifdef __linux__
    return memfd_create("scratch", MFD_CLOEXEC);
#else
    // The file has no name from the start, and goes once its last
    // descriptor is closed.
    std::FILE* const file = std::tmpfile();
    if (file == nullptr) return -1;
    const int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
#endif
  }
#endif

  int fd_;
};

#endif  // LEAD_ECHO_TESTS_SCRATCH_FILE_HPP
