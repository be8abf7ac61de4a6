// An unnamed file of the test's own, handed to the code under test as a
// descriptor, and read back from its start. On Linux it lives in memory
// (memfd_create), which makes the fuzzer's runs several times faster than
// a file in the temporary folder.
#ifndef LEAD_ECHO_TESTS_SCRATCH_FILE_HPP
#define LEAD_ECHO_TESTS_SCRATCH_FILE_HPP

#ifdef __linux__
#include <sys/mman.h>
#endif
#include <unistd.h>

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
      const ssize_t written = write(fd(), content.data() + at, content.size() - at);
      if (written <= 0) std::abort();
      at += static_cast<std::size_t>(written);
    }
    if (lseek(fd(), 0, SEEK_SET) != 0) std::abort();
  }

  // Everything the file holds, whatever has been written through fd().
  [[nodiscard]] std::string content() const {
    std::string seen;
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd(), buf, sizeof buf, at);
      if (got <= 0) return seen;
      seen.append(buf, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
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

  int fd_;
};

#endif  // LEAD_ECHO_TESTS_SCRATCH_FILE_HPP
