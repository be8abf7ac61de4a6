// A FUSE file system holding one file, "102.txt", made of the file SOURCE
// in one of two modes:
//   failing     read-only: the bytes of SOURCE, and then it seems to go on,
//               but every read past those bytes fails with EIO: a read error
//               part-way through a file, as a failing disk gives one;
//   unseekable  SOURCE itself, with its true size, opened non-seekable as
//               some file systems open their files (lseek() fails with
//               ESPIPE); every write to it is appended to SOURCE.
//
// usage: failing_or_unseekable_fs failing|unseekable SOURCE MOUNTPOINT -f -s
//        (foreground, single-threaded; SIGTERM unmounts)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char kFilePath[] = "/102.txt";
bool unseekable = false;
std::string readable;  // failing: the bytes that read normally; then EIO
int source = -1;       // unseekable: SOURCE, open for reading and appending

int get_attributes(const char* path, struct stat* attributes, fuse_file_info* /*info*/) {
  std::memset(attributes, 0, sizeof *attributes);
  if (std::strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  attributes->st_nlink = 1;
  if (unseekable) {
    struct stat status = {};
    if (fstat(source, &status) != 0) return -errno;
    attributes->st_mode = S_IFREG | 0644;
    attributes->st_size = status.st_size;
  } else {
    attributes->st_mode = S_IFREG | 0444;
    attributes->st_size = static_cast<off_t>(readable.size()) + 4096;  // more seems to follow
  }
  return 0;
}

int open_file(const char* path, fuse_file_info* info) {
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  info->direct_io = 1;  // every read() reaches read_file, uncached and unpadded
  info->nonseekable = unseekable;
  return 0;
}

int read_file(const char* /*path*/, char* buffer, size_t size, off_t offset,
              fuse_file_info* /*info*/) {
  if (unseekable) {
    const ssize_t got = pread(source, buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
  }
  const auto start = static_cast<size_t>(offset);
  if (start >= readable.size()) return -EIO;
  return static_cast<int>(readable.copy(buffer, size, start));
}

int write_file(const char* /*path*/, const char* buffer, size_t size, off_t /*offset*/,
               fuse_file_info* /*info*/) {
  if (!unseekable) return -EROFS;
  const ssize_t written = write(source, buffer, size);
  return written < 0 ? -errno : static_cast<int>(written);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  unseekable = std::strcmp(argv[1], "unseekable") == 0;
  if (unseekable) {
    source = open(argv[2], O_RDWR | O_APPEND | O_CLOEXEC);
    if (source == -1) return 1;
  } else {
    std::ifstream file(argv[2], std::ios::binary);
    readable.assign(std::istreambuf_iterator<char>(file), {});
  }
  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.open = open_file;
  operations.read = read_file;
  operations.write = write_file;
  argv[2] = argv[0];  // what follows SOURCE is FUSE's own command line
  return fuse_main(argc - 2, argv + 2, &operations, nullptr);
}
