// A folder of the test's own in the temporary folder, open to every user
// (for the runs as nobody), and removed with all it holds when the test
// ends, whatever permissions the test took away from it.
#ifndef LEAD_ECHO_TESTS_SCRATCH_FOLDER_HPP
#define LEAD_ECHO_TESTS_SCRATCH_FOLDER_HPP

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX's mkdtemp()
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  ScratchFolder() : path_(make()) {
    std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path make() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
#ifdef _WIN32
    // No mkdtemp(): a name of the process's own, the first that is free.
    for (int tried = 0;; ++tried) {
      std::filesystem::path path =
          temporary / ("lead-echo-test-" + std::to_string(_getpid()) + "-" + std::to_string(tried));
      if (std::filesystem::create_directory(path)) return path;
    }
#else
    std::string pattern = (temporary / "lead-echo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    return pattern;
#endif
  }

  std::filesystem::path path_;
};

#endif  // LEAD_ECHO_TESTS_SCRATCH_FOLDER_HPP
