// The descriptor calls over real files, pipes and devices: writes that
// keep nothing back and lose nothing to a full non-blocking pipe or to a
// signal, a refused write that fails the stream for good, and reads that go
// on after a signal.
#include "descriptor_io.hpp"
#include "periodic_alarm.hpp"
#include "scratch_folder.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
  return text;
}

// A one-page non-blocking pipe takes a megabyte only in partial writes, each
// followed by EAGAIN until the reader makes room.
TEST(OutputStream, WaitsForRoomInNonBlockingPipe) {
  DescriptorPair pipe = DescriptorPair::pipe();
  ASSERT_EQ(fcntl(pipe.write_end(), F_SETPIPE_SZ, 4096), 4096);
  ASSERT_EQ(fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK), 0);
  const std::string text = pattern(std::size_t{1} << 20);
  std::string received;
  std::thread reader([&] { received = read_to_end(pipe.read_end()); });
  lead_echo::OutputStream(pipe.write_end()).write(text.data(), text.size());
  pipe.close_write_end();
  reader.join();
  EXPECT_TRUE(SameBytes(received, text));
}

// With a handler installed without SA_RESTART, a signal that arrives while
// the write waits on a full pipe makes the wait fail with EINTR: in write()
// on a blocking pipe, in poll() on a non-blocking one. The wait must go on.
class AfterSignal : public ::testing::TestWithParam<bool> {};

TEST_P(AfterSignal, WriteGoesOn) {
  const bool non_blocking = GetParam();
  DescriptorPair pipe = DescriptorPair::pipe();
  ASSERT_EQ(fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK), 0);
  std::string filler;
  const std::string page(4096, '.');
  while (write(pipe.write_end(), page.data(), page.size()) > 0) filler += page;
  ASSERT_EQ(fcntl(pipe.write_end(), F_SETFL, non_blocking ? O_NONBLOCK : 0), 0);

  std::string received;
  std::thread reader = start_thread_without_alarms([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    received = read_to_end(pipe.read_end());
  });

  const std::string text = pattern(100'000);
  int alarms = 0;
  {
    const PeriodicAlarm alarm;
    lead_echo::OutputStream(pipe.write_end()).write(text.data(), text.size());
    alarms = PeriodicAlarm::alarms();
  }
  pipe.close_write_end();
  reader.join();
  EXPECT_GT(alarms, 0);
  EXPECT_TRUE(SameBytes(received, filler + text));
}

INSTANTIATE_TEST_SUITE_P(Pipes, AfterSignal, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "NonBlockingPipe" : "BlockingPipe");
});

// A full device and a pipe with no reader refuse every byte: the stream
// fails at once and the process goes on (SIGPIPE ignored, as the program
// has it).
TEST(OutputStream, FailsOnWhatTheDescriptorRefuses) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(full, -1);
  lead_echo::OutputStream to_full(full);
  to_full.write("line\n", 5);
  EXPECT_TRUE(to_full.failed());
  close(full);

  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  DescriptorPair pipe = DescriptorPair::pipe();
  pipe.close_read_end();
  lead_echo::OutputStream to_pipe(pipe.write_end());
  to_pipe.write("line\n", 5);
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(to_pipe.failed());
}

class DescriptorIoTest : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(DescriptorIoTest, OpensForReadingOnlyWhatIsThere) {
  EXPECT_EQ(lead_echo::open_for_reading((dir_ / "missing").c_str()), lead_echo::kNoDescriptor);
  write_file(dir_ / "present", "x");
  const int fd = lead_echo::open_for_reading((dir_ / "present").c_str());
  ASSERT_NE(fd, lead_echo::kNoDescriptor);
  EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);  // no child the process starts inherits it
  char byte = 0;
  EXPECT_EQ(lead_echo::read_some(fd, &byte, 1), 1);
  EXPECT_EQ(lead_echo::read_some(fd, &byte, 1), 0);
  lead_echo::close_descriptor(fd);
}

TEST_F(DescriptorIoTest, CreatesOrEmpties) {
  const fs::path path = dir_ / "record";
  for (const char* before : {"", "stale content"}) {
    if (*before != '\0') write_file(path, before);
    const int fd = lead_echo::create_or_truncate(path.c_str(), 0);
    ASSERT_NE(fd, lead_echo::kNoDescriptor);
    EXPECT_EQ(fs::file_size(path), 0U);
    lead_echo::OutputStream(fd).write("7 ", 2);
    lead_echo::close_descriptor(fd);
    EXPECT_EQ(fs::file_size(path), 2U);
  }
  EXPECT_EQ(lead_echo::create_or_truncate(dir_.c_str(), 0), lead_echo::kNoDescriptor);
}

// Opens the named pipe for writing and writes one line 300 ms later.
void write_late(const fs::path& fifo) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (write(fd, "late\n", 5) != 5) std::abort();
  close(fd);
}

// With a handler installed without SA_RESTART, a signal that arrives while
// a read waits for a named pipe's writer makes read() fail with EINTR: the
// read must be made again, not taken for an error.
TEST_F(DescriptorIoTest, ReadGoesOnAfterSignal) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer = start_thread_without_alarms([&] { write_late(fifo); });

  const int fd = lead_echo::open_for_reading(fifo.c_str());
  ASSERT_NE(fd, lead_echo::kNoDescriptor);
  std::string seen;
  int alarms = 0;
  {
    const PeriodicAlarm alarm;
    char buf[64];
    for (std::ptrdiff_t got; (got = lead_echo::read_some(fd, buf, sizeof buf)) > 0;) {
      seen.append(buf, static_cast<std::size_t>(got));
    }
    alarms = PeriodicAlarm::alarms();
  }
  writer.join();
  lead_echo::close_descriptor(fd);

  EXPECT_GT(alarms, 0);
  EXPECT_EQ(seen, "late\n");
}

}  // namespace
