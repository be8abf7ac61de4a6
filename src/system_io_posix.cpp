#include "system_io.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lead_echo {
namespace {

// A terminal that became the controlling terminal of a session leader
// would end the run with SIGHUP when it hangs up.
int open_file(const char* path, int flags) {
  return open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
}

}  // namespace

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int standard_output_if_open() {
  return fcntl(kStandardOutput, F_GETFD) == -1 ? kNoDescriptor : kStandardOutput;
}

int open_for_reading(const char* path) { return open_file(path, O_RDONLY); }

int create_or_truncate(const char* path, [[maybe_unused]] std::size_t reserved) {
  const int fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
#ifdef __linux__
  // Not posix_fallocate(), which sets the size to what it reserves (and
  // where the file system cannot reserve, glibc's fallback writes zeros).
  // Failing changes nothing.
  if (fd != kNoDescriptor) fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(reserved));
#endif
  return fd;
}

std::ptrdiff_t read_once(int fd, char* bytes, std::size_t size) { return read(fd, bytes, size); }

std::ptrdiff_t write_once(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}

// A full non-blocking descriptor refuses a write with EAGAIN, though its
// reader is still there.
bool wait_to_retry_write(int fd, int error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd room = {fd, POLLOUT, 0};
  int ready = 0;
  while ((ready = poll(&room, 1, -1)) == -1 && errno == EINTR) {
  }
  return ready == 1;  // a reader gone shows as POLLERR, and the next write fails
}

// Only the program's own reads move the offset of a descriptor that it
// opened, each by what it returned: counted, the offset holds on files that
// cannot tell it (opened non-seekable), and costs no system call.
std::int64_t file_position(int /*fd*/, std::uint64_t bytes_read) {
  return static_cast<std::int64_t>(bytes_read);
}

std::optional<FileStatus> file_status(int fd) {
  struct stat status = {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return FileStatus{S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size)};
}

void close_descriptor(int fd) {
  if (fd != kNoDescriptor) close(fd);
}

}  // namespace lead_echo
