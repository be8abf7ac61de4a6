// The output stream over real files, on every platform: a write goes out
// whole, and once the descriptor refuses one, nothing more is tried.
#include "descriptor_io.hpp"
#include "scratch_file.hpp"
#include "scratch_folder.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>

namespace {

int duplicate_onto(int from, int to) {
#ifdef _WIN32
  return _dup2(from, to);
#else
  return dup2(from, to);
#endif
}

TEST(OutputStream, WritesGoOutWhole) {
  const ScratchFile file;
  lead_echo::OutputStream stream(file.fd());
  stream.write("one\n", 4);
  stream.write("two\n", 4);
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(file.content(), "one\ntwo\n");
}

// A descriptor open for reading refuses every write. A file that would take
// the bytes, put in its place once the stream has failed, gets none of the
// later ones: the stream makes no further call.
TEST(OutputStream, FailedStaysFailed) {
  const ScratchFolder folder;
  write_file(folder.path() / "read-only", "");
  const int refusing = lead_echo::open_for_reading((folder.path() / "read-only").string().c_str());
  ASSERT_NE(refusing, lead_echo::kNoDescriptor);
  lead_echo::OutputStream stream(refusing);
  stream.write("refused\n", 8);
  EXPECT_TRUE(stream.failed());
  const ScratchFile taking;
  ASSERT_NE(duplicate_onto(taking.fd(), refusing), -1);
  stream.write("later\n", 6);
  lead_echo::close_descriptor(refusing);
  EXPECT_EQ(taking.content(), "");
}

TEST(OutputStream, NoDescriptorIsFailedFromTheStart) {
  EXPECT_TRUE(lead_echo::OutputStream(lead_echo::kNoDescriptor).failed());
}

}  // namespace
