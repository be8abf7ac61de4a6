// The input buffer over real files and a directory.
#include "input_buffer.hpp"
#include "scratch_file.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCapacity = 4096;

std::string letters(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Each refill asks for all the room there is, and a regular file gives it,
// up to its end.
TEST(InputBuffer, RefillsWithWholeBuffersToTheEnd) {
  const std::string text = letters(kCapacity * 5 / 2);
  const ScratchFile file(text);
  std::vector<char> storage(kCapacity);
  lead_echo::InputBuffer input(file.fd(), storage.data(), storage.size());
  std::vector<std::size_t> refills;
  std::string seen;
  while (input.refill()) {
    refills.push_back(input.size());
    seen.append(input.begin(), input.size());
    input.take(input.size());
  }
  EXPECT_EQ(refills, (std::vector<std::size_t>{4096, 4096, 2048}));
  EXPECT_TRUE(SameBytes(seen, text));
  EXPECT_TRUE(input.at_end_of_file());
  EXPECT_FALSE(input.read_failed());
}

// Once the end is met, the buffer reads no more, even when the file grows.
TEST(InputBuffer, ReadsNoMoreAfterTheEnd) {
  const ScratchFile file("ab");
  char storage[16];
  lead_echo::InputBuffer input(file.fd(), storage, sizeof storage);
  ASSERT_TRUE(input.refill());
  input.take(input.size());
  ASSERT_FALSE(input.refill());
  ASSERT_EQ(pwrite(file.fd(), "more", 4, 2), 4);
  EXPECT_FALSE(input.refill());
  EXPECT_EQ(input.size(), 0U);
  EXPECT_TRUE(input.at_end_of_file());
}

// What is held moves to the front, in one piece with what the refill adds.
TEST(InputBuffer, RefillKeepsWhatIsHeldInFront) {
  const std::string text = letters(kCapacity + 100);
  const ScratchFile file(text);
  std::vector<char> storage(kCapacity);
  lead_echo::InputBuffer input(file.fd(), storage.data(), storage.size());
  ASSERT_TRUE(input.refill());
  input.take(kCapacity - 10);
  ASSERT_TRUE(input.refill());
  EXPECT_EQ(input.begin(), storage.data());
  EXPECT_EQ(std::string(input.begin(), input.size()), text.substr(kCapacity - 10));
}

// A directory opens, but reading it fails: the buffer reads nothing and
// says so, and tries no more.
TEST(InputBuffer, ReadErrorIsKept) {
  const int directory = open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_NE(directory, -1);
  char storage[16];
  lead_echo::InputBuffer input(directory, storage, sizeof storage);
  EXPECT_FALSE(input.refill());
  EXPECT_TRUE(input.read_failed());
  EXPECT_FALSE(input.at_end_of_file());
  EXPECT_FALSE(input.refill());
  close(directory);
}

// A full buffer has no room to read into: refill() says so without reading,
// and the input is neither at its end nor failed. add_line_feed() adds
// nothing.
TEST(InputBuffer, FullBufferReadsNothingAndEndsNothing) {
  const ScratchFile file("abcdefgh");
  char storage[4];
  lead_echo::InputBuffer input(file.fd(), storage, sizeof storage);
  ASSERT_TRUE(input.refill());
  ASSERT_TRUE(input.full());
  EXPECT_FALSE(input.refill());
  EXPECT_FALSE(input.add_line_feed());
  EXPECT_FALSE(input.at_end_of_file());
  EXPECT_FALSE(input.read_failed());
  EXPECT_EQ(std::string(input.begin(), input.size()), "abcd");
  input.take(1);
  ASSERT_TRUE(input.refill());
  EXPECT_EQ(std::string(input.begin(), input.size()), "bcde");
}

// Taking more than is held takes what there is, and no more.
TEST(InputBuffer, TakeStopsAtWhatIsHeld) {
  const ScratchFile file("abc");
  char storage[8];
  lead_echo::InputBuffer input(file.fd(), storage, sizeof storage);
  ASSERT_TRUE(input.refill());
  input.take(5);
  EXPECT_EQ(input.size(), 0U);
  EXPECT_EQ(input.begin(), input.end());
}

// What is held may end at the storage's end with room before it:
// add_line_feed() moves it to the front to make room behind it.
TEST(InputBuffer, LineFeedAtStorageEndMovesHeldToFront) {
  const ScratchFile file("abcd");
  char storage[4];
  lead_echo::InputBuffer input(file.fd(), storage, sizeof storage);
  ASSERT_TRUE(input.refill());
  input.take(2);
  ASSERT_TRUE(input.add_line_feed());
  EXPECT_EQ(input.begin(), storage);
  EXPECT_EQ(std::string(input.begin(), input.size()), "cd\n");
}

// An end set after the first read ends the input there, whatever the file
// holds past it, and the reads ask for no more than is left before it.
TEST(InputBuffer, EndOffsetEndsTheInput) {
  const ScratchFile file(letters(100));
  char storage[16];
  lead_echo::InputBuffer input(file.fd(), storage, sizeof storage);
  ASSERT_TRUE(input.refill());
  std::string seen(input.begin(), input.size());
  input.take(input.size());
  input.end_reads_at(40);
  while (input.refill()) {
    seen.append(input.begin(), input.size());
    input.take(input.size());
  }
  EXPECT_EQ(seen, letters(40));
  EXPECT_TRUE(input.at_end_of_file());
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 40);
}

}  // namespace
