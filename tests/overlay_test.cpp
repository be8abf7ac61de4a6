// Standard output and the input through an overlay mount, in a mount
// namespace of the test's own: the one file shows two devices, one through
// the overlay and one in the layer under it.
#include "descriptor_io.hpp"
#include "program_harness.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

void make_layers(const fs::path& folder) {
  for (const char* layer : {"lower", "upper", "work", "merged"})
    fs::create_directory(folder / layer);
}

// `lead-echo >>upper/102.txt` run in an overlay's merged folder, or the
// other way round: the program and the shell open the one file through two
// mounts, which give it two devices. The program cannot tell it from
// another file, so it reads only what the input held as it began.
struct OverlayCase {
  const char* name;
  const char* run_in;       // the folder the program runs in
  const char* stdout_path;  // what the shell appends its output to
};

std::ostream& operator<<(std::ostream& os, const OverlayCase& c) { return os << c.name; }

class EchoThroughOverlay : public ProgramTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(EchoThroughOverlay, EndsWithOneCopy) {
  const OverlayCase& c = GetParam();
  make_layers(dir_);
  write_file(dir_ / "upper" / "102.txt", kTypicalInput);
  Launch launch;
  launch.overlay = dir_;
  launch.stdout_path = c.stdout_path;
  const Result result = run(dir_ / c.run_in, launch);
  if (result.exit_status == kCannotMountOverlay) GTEST_SKIP() << "no overlay can be mounted here";
  expect_quiet_success(result);
  EXPECT_EQ(read_file(dir_ / "upper" / "102.txt"), std::string(kTypicalInput) + kTypicalEcho);
  EXPECT_EQ(read_file(dir_ / "upper" / "1021.txt"), "42 ");
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, EchoThroughOverlay,
    ::testing::Values(OverlayCase{"InputThroughOverlay", "merged", "../upper/102.txt"},
                      OverlayCase{"EchoThroughOverlay", "upper", "../merged/102.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two files of one overlay share its device and differ in their inode
// numbers: the echo is known to go elsewhere, and a growing input is read
// to its end as for any other output. Asked in a child of the test, which
// mounts the overlay in a namespace of its own.
TEST(InputSizeUnlessEchoElsewhere, AnotherFileOfTheSameOverlayIsElsewhere) {
  const ScratchFolder layers;
  make_layers(layers.path());
  write_file(layers.path() / "upper" / "102.txt", kTypicalInput);
  write_file(layers.path() / "upper" / "out.txt", "");
  Launch launch;
  launch.overlay = layers.path();
  const program_harness::Prepared prepared = program_harness::prepare(launch);
  const std::string input_path = (layers.path() / "merged" / "102.txt").string();
  const std::string echo_path = (layers.path() / "merged" / "out.txt").string();
  const int status = exit_status_in_child([&] {
    if (!program_harness::mount_overlay(prepared)) _exit(kCannotMountOverlay);
    const int input = open(input_path.c_str(), O_RDONLY);
    const int echo = open(echo_path.c_str(), O_WRONLY | O_APPEND);
    if (input == -1 || echo == -1) _exit(kSetupFailed);
    _exit(lead_echo::input_size_unless_echo_elsewhere(input, echo) == std::nullopt ? 0 : 1);
  });
  if (status == kCannotMountOverlay) GTEST_SKIP() << "no overlay can be mounted here";
  EXPECT_EQ(status, 0);
}

}  // namespace
