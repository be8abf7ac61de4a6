// A FUSE file system holding one read-only file, "102.txt", which holds the
// bytes of SOURCE and then seems to go on, but whose every read past those
// bytes fails with EIO: a read error part-way through a file, as a failing
// disk gives one.
//
// usage: failing_fs SOURCE MOUNTPOINT -f -s   (foreground, single-threaded; SIGTERM unmounts)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char kFilePath[] = "/102.txt";
std::string readable;  // the bytes that read normally; then EIO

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
  attributes->st_size = static_cast<off_t>(readable.size()) + 4096;  // more seems to follow
  return 0;
}

int open_file(const char* path, fuse_file_info* info) {
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  info->direct_io = 1;  // every read() reaches read_file, uncached and unpadded
  return 0;
}

int read_file(const char* /*path*/, char* buffer, size_t size, off_t offset,
              fuse_file_info* /*info*/) {
  const auto start = static_cast<size_t>(offset);
  if (start >= readable.size()) return -EIO;
  return static_cast<int>(readable.copy(buffer, size, start));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream source(argv[1], std::ios::binary);
  readable.assign(std::istreambuf_iterator<char>(source), {});
  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.open = open_file;
  operations.read = read_file;
  argv[1] = argv[0];  // what follows SOURCE is FUSE's own command line
  return fuse_main(argc - 1, argv + 1, &operations, nullptr);
}
