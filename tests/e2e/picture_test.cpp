#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "picture_scripts.h"
#include "run_conch.h"
#include "support/png_image.h"

namespace {

using testsupport::Picture;

const std::uint8_t* At(const Picture& p, int x, int y) {
  return &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
}

// Guards against snapshots that are not of the last frame or not at the screen's
// size, a layout not scaled to the screen, a fill not cut at its share, a series
// that does not number its frames at the interval, and --snapshot-every taking the
// script's words as more values.
TEST(Pictures, SnapshotsOfTheLastFrameAndAtIntervals) {
  std::string dir = e2e::ScratchDir("pictures");
  e2e::WriteFile(dir + "/screen.lua", e2e::kPictureScript);
  // In the README's order: the two values of --snapshot-every, then the script.
  auto r = e2e::RunConch({"exec", "--screen", "640x360", "--snapshot", dir + "/last.png", "--virtual-clock", "--data",
                          dir + "/data", "--quiet", "--snapshot-every", "0.2", dir + "/series", dir + "/screen.lua"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  Picture last = testsupport::ReadPng(dir + "/last.png");
  ASSERT_EQ(last.width, 640);
  ASSERT_EQ(last.height, 360);
  struct Probe {
    const char* what;
    int x, y;
    std::uint8_t r, g, b;
  } probes[] = {
      {"background", 600, 150, 0x10, 0x20, 0x30},
      {"bar, filled half", 100, 310, 0xFF, 0, 0},
      {"bar, empty half", 500, 310, 0x10, 0x20, 0x30},
      {"button", 320, 180, 0x33, 0x66, 0xCC},
      {"beside the button", 320 - 70, 180, 0x10, 0x20, 0x30},
  };
  for (const Probe& p : probes) {
    const std::uint8_t* px = At(last, p.x, p.y);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{p.r, p.g, p.b})) << p.what;
  }
  int white = 0;  // the title's glyphs
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 640; ++x) white += At(last, x, y)[0] > 200 && At(last, x, y)[2] > 200;
  EXPECT_GT(white, 200);
  std::vector<std::string> series;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/series")) series.push_back(e.path().filename());
  std::sort(series.begin(), series.end());
  EXPECT_EQ(series, (std::vector<std::string>{"frame-00001.png", "frame-00002.png"}));
  EXPECT_EQ(testsupport::ReadPng(dir + "/series/frame-00001.png").width, 640);
}

// Guards against a window asked for without a display hanging, crashing or
// falling back to drawing nothing, and against bad snapshot settings running on.
TEST(Pictures, NoDisplayAndBadSettingsExitTwoWithOneLine) {
  std::string dir = e2e::ScratchDir("pictures_bad");
  e2e::WriteFile(dir + "/screen.lua", e2e::kPictureScript);
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const std::vector<std::string> cases[] = {
      {"--window"},
      {"--snapshot-every", "0", dir + "/s"},
      {"--snapshot-every", "soon", dir + "/s"},
      {"--screen", "640"},
  };
  for (const auto& extra : cases) {
    std::vector<std::string> args = {"exec"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const char* a : {"--virtual-clock", "--quiet", "--data"}) args.push_back(a);
    args.push_back(dir + "/data");
    args.push_back(dir + "/screen.lua");
    auto r = e2e::RunConch(args);
    EXPECT_EQ(r.status, 2) << extra[0] << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(extra[0]), std::string::npos) << r.err;
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// Guards against a snapshot asked for and not written passing for a good run: a
// script that quits before its first frame, and a file that cannot be written.
TEST(Pictures, SnapshotNotWrittenSaysOneLineAndFails) {
  std::string dir = e2e::ScratchDir("pictures_unwritten");
  e2e::WriteFile(dir + "/quit_at_once.lua", "Application.Quit(0)\n");
  e2e::WriteFile(dir + "/screen.lua", e2e::kPictureScript);
  const struct {
    const char* what;
    std::string script, snapshot;
  } cases[] = {
      {"quits before the first frame", dir + "/quit_at_once.lua", dir + "/first.png"},
      {"the folder does not exist", dir + "/screen.lua", dir + "/missing/last.png"},
  };
  for (const auto& c : cases) {
    auto r = e2e::RunConch(
        {"exec", "--virtual-clock", "--quiet", "--data", dir + "/data", "--snapshot", c.snapshot, c.script});
    EXPECT_NE(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.snapshot), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(c.snapshot)) << c.what;
  }
}

}  // namespace
