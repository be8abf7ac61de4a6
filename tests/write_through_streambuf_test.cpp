// The standard output buffer over real pipes and devices: nothing kept back,
// nothing lost to a full non-blocking pipe or to a signal, and refused bytes
// dropped without harm.
#include "write_through_streambuf.hpp"
#include "periodic_alarm.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read_end();
    if (write_end != -1) close(write_end);
  }
  void close_read_end() {
    if (read_end != -1) close(read_end);
    read_end = -1;
  }
};

// Reads `fd` until its writer closes it.
std::string read_to_end(int fd) {
  std::string seen;
  char buf[65536];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) != 0;) {
    if (got > 0) seen.append(buf, static_cast<std::size_t>(got));
  }
  return seen;
}

// What the pipe holds right now, without waiting for more.
std::string read_what_is_there(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::string seen;
  char buf[256];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<std::size_t>(got));
  }
  return seen;
}

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
  return text;
}

TEST(WriteThroughStreambuf, KeepsNothingBack) {
  Pipe pipe;
  lead_echo::WriteThroughStreambuf buf(pipe.write_end);
  EXPECT_EQ(buf.sputn("one\n", 4), 4);
  EXPECT_EQ(read_what_is_there(pipe.read_end), "one\n");
  std::ostream out(&buf);
  out << 'x';  // a single character goes through overflow()
  EXPECT_EQ(read_what_is_there(pipe.read_end), "x");
  EXPECT_EQ(buf.pubsync(), 0);
}

// A one-page non-blocking pipe takes a megabyte only in partial writes, each
// followed by EAGAIN until the reader makes room.
TEST(WriteThroughStreambuf, WaitsForRoomInNonBlockingPipe) {
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.write_end, F_SETPIPE_SZ, 4096), 4096);
  ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
  const std::string text = pattern(std::size_t{1} << 20);
  std::string received;
  std::thread reader([&] { received = read_to_end(pipe.read_end); });
  lead_echo::WriteThroughStreambuf buf(pipe.write_end);
  EXPECT_EQ(buf.sputn(text.data(), static_cast<std::streamsize>(text.size())),
            static_cast<std::streamsize>(text.size()));
  close(pipe.write_end);
  pipe.write_end = -1;
  reader.join();
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size();
}

// With a handler installed without SA_RESTART, a signal that arrives while
// the buffer waits on a full pipe makes the wait fail with EINTR: in write()
// on a blocking pipe, in poll() on a non-blocking one. The wait must go on.
class AfterSignal : public ::testing::TestWithParam<bool> {};

TEST_P(AfterSignal, WriteGoesOn) {
  const bool non_blocking = GetParam();
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
  std::string filler;
  const std::string page(4096, '.');
  while (write(pipe.write_end, page.data(), page.size()) > 0) filler += page;
  ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, non_blocking ? O_NONBLOCK : 0), 0);

  std::string received;
  std::thread reader = start_thread_without_alarms([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    received = read_to_end(pipe.read_end);
  });

  lead_echo::WriteThroughStreambuf buf(pipe.write_end);
  const std::string text = pattern(100'000);
  std::streamsize written = 0;
  int alarms = 0;
  {
    const PeriodicAlarm alarm;
    written = buf.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    alarms = PeriodicAlarm::alarms();
  }
  close(pipe.write_end);
  pipe.write_end = -1;
  reader.join();
  EXPECT_GT(alarms, 0);
  EXPECT_EQ(written, static_cast<std::streamsize>(text.size()));
  EXPECT_TRUE(received == filler + text)
      << "received " << received.size() << " of " << filler.size() + text.size();
}

INSTANTIATE_TEST_SUITE_P(Pipes, AfterSignal, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "NonBlockingPipe" : "BlockingPipe");
});

// A full device and a pipe with no reader refuse every byte: the buffer says
// so and the process goes on (SIGPIPE ignored, as the program does).
TEST(WriteThroughStreambuf, DropsWhatTheDescriptorRefuses) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(full, -1);
  lead_echo::WriteThroughStreambuf to_full(full);
  EXPECT_EQ(to_full.sputn("line\n", 5), 0);
  EXPECT_EQ(to_full.sputc('x'), std::streambuf::traits_type::eof());
  close(full);

  const auto previous = signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.close_read_end();
  lead_echo::WriteThroughStreambuf to_nobody(pipe.write_end);
  EXPECT_EQ(to_nobody.sputn("line\n", 5), 0);
  EXPECT_EQ(to_nobody.sputn("again\n", 6), 0);
  signal(SIGPIPE, previous);
}

}  // namespace
