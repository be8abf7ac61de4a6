// A FUSE file system holding one read-only file, "102.txt", whose first
// bytes read normally and whose every read past them fails with EIO: a read
// error part-way through a file, as a failing disk gives one.
//
// usage: failing_fs MOUNTPOINT -f -s   (foreground, single-threaded; SIGTERM unmounts)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kFilePath[] = "/102.txt";
constexpr char kReadable[] = "5\nfirst\nsecond\npart of a line";  // then EIO
constexpr off_t kReadableSize = sizeof kReadable - 1;
constexpr off_t kApparentSize = kReadableSize + 4096;  // more seems to follow

int get_attributes(const char* path, struct stat* attributes, fuse_file_info* /*info*/) {
  std::memset(attributes, 0, sizeof *attributes);
  if (std::strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  attributes->st_mode = S_IFREG | 0444;
  attributes->st_nlink = 1;
  attributes->st_size = kApparentSize;
  return 0;
}

int open_file(const char* path, fuse_file_info* info) {
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  info->direct_io = 1;  // every read() reaches read_file, uncached and unpadded
  return 0;
}

int read_file(const char* /*path*/, char* buffer, size_t size, off_t offset,
              fuse_file_info* /*info*/) {
  if (offset >= kReadableSize) return -EIO;
  const auto count = static_cast<size_t>(kReadableSize - offset) < size
                         ? static_cast<size_t>(kReadableSize - offset)
                         : size;
  std::memcpy(buffer, kReadable + offset, count);
  return static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.open = open_file;
  operations.read = read_file;
  return fuse_main(argc, argv, &operations, nullptr);
}
