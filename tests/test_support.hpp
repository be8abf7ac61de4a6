// What the tests share: descriptor pairs that close themselves, one loop
// that reads a descriptor until told to stop, files written whole,
// a comparison of byte strings that shows where they differ, and the pass
// as the C++ library does it.
#ifndef LEAD_ECHO_TESTS_TEST_SUPPORT_HPP
#define LEAD_ECHO_TESTS_TEST_SUPPORT_HPP

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
// Two connected descriptors, each closed when the pair goes or when the
// test closes it early, so that an assertion that returns leaks neither.
class DescriptorPair {
 public:
  // A pipe: bytes written to write_end() are read from read_end().
  static DescriptorPair pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    return DescriptorPair(fds);
  }
  // Connected sequenced-packet sockets: each write to write_end() is one
  // message, read whole by one read of read_end().
  static DescriptorPair packet_sockets() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    return DescriptorPair{fds[1], fds[0]};
  }

  DescriptorPair(const DescriptorPair&) = delete;
  DescriptorPair& operator=(const DescriptorPair&) = delete;
  ~DescriptorPair() {
    close_read_end();
    close_write_end();
  }

  [[nodiscard]] int read_end() const { return read_end_; }
  [[nodiscard]] int write_end() const { return write_end_; }
  void close_read_end() { close_end(read_end_); }
  void close_write_end() { close_end(write_end_); }

 private:
  explicit DescriptorPair(const int (&fds)[2]) : read_end_(fds[0]), write_end_(fds[1]) {}
  DescriptorPair(int read_end, int write_end) : read_end_(read_end), write_end_(write_end) {}
  static void close_end(int& fd) {
    if (fd != -1) close(fd);
    fd = -1;
  }

  int read_end_;
  int write_end_;
};
#endif

// Reads `fd`, `piece` bytes at most at a time, and hands each read's bytes
// to `take(const char*, std::size_t)`, which returns whether to read on,
// until the input ends or a read fails. A read that a signal interrupts is
// made again.
template <typename Take>
void read_while(int fd, std::size_t piece, Take&& take) {
  std::vector<char> buf(piece);
  for (;;) {
#ifdef _WIN32
    const int got = _read(fd, buf.data(), static_cast<unsigned>(buf.size()));
#else
    const ssize_t got = read(fd, buf.data(), buf.size());
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !take(buf.data(), static_cast<std::size_t>(got))) return;
  }
}

// Everything `fd` gives until it ends or a read fails.
inline std::string read_to_end(int fd) {
  std::string seen;
  read_while(fd, std::size_t{1} << 16, [&](const char* bytes, std::size_t size) {
    seen.append(bytes, size);
    return true;
  });
  return seen;
}

// Makes the file at `path` hold `content` alone, byte for byte.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// `text[from, from + size)`, clipped to the string, as a C string literal
// would write it.
inline std::string escaped(const std::string& text, std::size_t from, std::size_t size) {
  std::string shown;
  for (std::size_t at = from; at < std::min(text.size(), from + size); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte == '\\' || byte == '"') {
      shown += {'\\', static_cast<char>(byte)};
    } else if (byte >= 0x20 && byte < 0x7f) {
      shown += static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

// Whether `actual` holds the bytes of `expected`; when not, the message
// gives both sizes, the first offset where they differ, and the bytes of
// each around it. For outputs too long to print whole:
//   EXPECT_TRUE(SameBytes(actual, expected));
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::size_t common = std::min(actual.size(), expected.size());
  const std::size_t differs_at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common),
                    expected.begin())
          .first -
      actual.begin());
  constexpr std::size_t kContext = 24;
  const std::size_t from = differs_at < kContext ? 0 : differs_at - kContext;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, first different at offset " << differs_at << " (shown from offset "
         << from << ")\n  actual:   \"" << escaped(actual, from, 2 * kContext)
         << "\"\n  expected: \"" << escaped(expected, from, 2 * kContext) << "\"";
}

// The C++ library's formatted read of a std::int32_t from `input`, the
// read the program follows; nullopt when it fails (then the library has
// stored 0 or a limit, which the program never records).
inline std::optional<std::int32_t> library_read_number(std::istream& input) {
  std::int32_t number = 0;
  if (!(input >> number)) return std::nullopt;
  return number;
}

// The program's echo and record.
struct PassOutput {
  std::string echoed;
  std::string record;
};

// The pass the plain way, through the C++ library: the formatted read of
// the number, then std::getline until it fails, each line echoed with a
// line feed; the record is the number and a space, "0 " when the read
// fails, when std::getline fails at once too.
inline PassOutput reference_pass(const std::string& text) {
  std::istringstream input(text);
  const std::optional<std::int32_t> number = library_read_number(input);
  PassOutput output;
  for (std::string line; std::getline(input, line);) output.echoed += line + '\n';
  output.record = std::to_string(number.value_or(0)) + ' ';
  return output;
}

#endif  // LEAD_ECHO_TESTS_TEST_SUPPORT_HPP
