// Where the echo ends, asked of real files, a device, a pipe and a
// descriptor that is not open.
#include "echo_end.hpp"
#include "descriptor_io.hpp"
#include "scratch_file.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using lead_echo::echo_end;
using lead_echo::kNoEnd;

TEST(EchoEnd, RegularFileEndsAtItsSize) {
  const ScratchFile file("42\nabc");
  EXPECT_EQ(echo_end(file.fd()), 6U);
}

// An empty file ends at its first read; a size of 0 is never an end.
TEST(EchoEnd, EmptyFileHasNoEnd) {
  const ScratchFile file;
  EXPECT_EQ(echo_end(file.fd()), kNoEnd);
}

TEST(EchoEnd, DeviceHasNoEnd) {
#ifdef _WIN32
  const int device = lead_echo::open_for_reading("NUL");
#else
  const int device = lead_echo::open_for_reading("/dev/null");
#endif
  ASSERT_NE(device, lead_echo::kNoDescriptor);
  EXPECT_EQ(echo_end(device), kNoEnd);
  lead_echo::close_descriptor(device);
}

TEST(EchoEnd, PipeHasNoEnd) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(ends), 0);
#endif
  EXPECT_EQ(echo_end(ends[0]), kNoEnd);
  for (const int end : ends) lead_echo::close_descriptor(end);
}

#ifdef __linux__
// A file of /proc says its size is 0 and still holds text.
TEST(EchoEnd, ProcFileHasNoEnd) {
  const int version = lead_echo::open_for_reading("/proc/version");
  if (version == lead_echo::kNoDescriptor) GTEST_SKIP() << "no /proc here";
  EXPECT_EQ(echo_end(version), kNoEnd);
  lead_echo::close_descriptor(version);
}
#endif

#ifndef _WIN32
// Windows' C runtime takes a descriptor that is not open for a fault of the
// caller's, and ends the process.
TEST(EchoEnd, DescriptorNotOpenGivesNothing) {
  const ScratchFile file;
  const int not_open = dup(file.fd());
  ASSERT_NE(not_open, -1);
  close(not_open);
  EXPECT_EQ(echo_end(not_open), std::nullopt);
}
#endif

}  // namespace
