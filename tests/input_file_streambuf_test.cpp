// The input file buffer over real files, a directory and a named pipe.
#include "input_file_streambuf.hpp"
#include "periodic_alarm.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 4096;

class InputFileStreambufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lead-echo-input-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// Each refill brings as much as the buffer holds, up to the end of the file.
TEST_F(InputFileStreambufTest, RefillsWithWholeBuffers) {
  std::string text(kBufferSize * 5 / 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  const fs::path path = dir_ / "input";
  std::ofstream(path, std::ios::binary) << text;

  lead_echo::InputFileStreambuf buf(kBufferSize);
  ASSERT_TRUE(buf.open(path.c_str()));
  std::vector<std::streamsize> refills;
  std::string seen;
  while (buf.sgetc() != std::streambuf::traits_type::eof()) {
    std::string piece(static_cast<std::size_t>(buf.in_avail()), '\0');
    refills.push_back(buf.sgetn(piece.data(), static_cast<std::streamsize>(piece.size())));
    seen += piece;
  }
  EXPECT_EQ(refills, (std::vector<std::streamsize>{4096, 4096, 2048}));
  EXPECT_TRUE(seen == text);
}

TEST_F(InputFileStreambufTest, MissingFileReadsAsEmpty) {
  lead_echo::InputFileStreambuf buf(kBufferSize);
  EXPECT_FALSE(buf.open((dir_ / "missing").c_str()));
  EXPECT_EQ(buf.sgetc(), std::streambuf::traits_type::eof());
}

// A directory opens, but reading it fails: the stream reads nothing and is
// bad, not merely at its end.
TEST_F(InputFileStreambufTest, ReadErrorMakesStreamBad) {
  lead_echo::InputFileStreambuf buf(kBufferSize);
  ASSERT_TRUE(buf.open(dir_.c_str()));
  std::istream input(&buf);
  EXPECT_EQ(input.peek(), std::istream::traits_type::eof());
  EXPECT_TRUE(input.bad());
}

// Opens the named pipe for writing and writes one line 300 ms later.
void write_late(const fs::path& fifo) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (write(fd, "late\n", 5) != 5) std::abort();
  close(fd);
}

// With a handler installed without SA_RESTART, a signal that arrives while
// the buffer waits for a named pipe's writer makes read() fail with EINTR:
// the read must be made again, not taken for an error.
TEST_F(InputFileStreambufTest, ReadGoesOnAfterSignal) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer = start_thread_without_alarms([&] { write_late(fifo); });

  lead_echo::InputFileStreambuf buf(kBufferSize);
  ASSERT_TRUE(buf.open(fifo.c_str()));
  std::istream input(&buf);
  std::string seen;
  int alarms = 0;
  {
    const PeriodicAlarm alarm;
    seen.assign(std::istreambuf_iterator<char>(input), {});
    alarms = PeriodicAlarm::alarms();
  }
  writer.join();

  EXPECT_GT(alarms, 0);
  EXPECT_EQ(seen, "late\n");
  EXPECT_FALSE(input.bad());
}

}  // namespace
