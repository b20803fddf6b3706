// The window under a virtual X server (Xvfb) that the test starts on a display
// number the server picks itself, and stops.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "picture_scripts.h"
#include "run_conch.h"
#include "support/png_image.h"

namespace {

using namespace std::chrono_literals;

// Sets an environment variable for the test's child processes, and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class VirtualDisplay {
 public:
  // Two servers starting at once may race for one display number, and the loser
  // exits or answers no client; it is started again, up to a few times.
  VirtualDisplay() {
    for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) Start();
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  void Start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    std::string name =
        n > 0 ? std::string(":").append(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n'))) : std::string();
    if (!name.empty()) {
      if (Display* display = XOpenDisplay(name.c_str())) {
        XCloseDisplay(display);
        name_ = name;
        return;
      }
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  pid_t pid_ = -1;
  std::string name_;
};

// Guards against the window showing something other than the frame the snapshot
// writer renders, and against mouse clicks in the window not reaching the scripts'
// UI through the pointer path.
TEST(Window, FrameEqualsTheSnapshotAndAClickReachesTheButton) {
  VirtualDisplay xvfb;
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  std::string dir = e2e::ScratchDir("window");
  e2e::WriteFile(dir + "/screen.lua", e2e::kPictureScript);
  ScopedEnv display("DISPLAY", xvfb.name());
  // The input-method support of the X11 video subsystem opens the session bus
  // library, which keeps its allocations to the end of the process; in the
  // sanitizer build that would turn this run's exit status into a leak report.
  ScopedEnv sanitizer("ASAN_OPTIONS", "detect_leaks=0");
  e2e::Result result;
  std::thread run([&] {
    result = e2e::RunConch({"exec", "--window", "--screen", "640x360", "--snapshot", dir + "/last.png", "--data",
                            dir + "/data", "--quiet", dir + "/screen.lua", dir + "/ready", "20"});
  });
  Display* x = nullptr;
  for (int i = 0; i < 600 && !std::filesystem::exists(dir + "/ready"); ++i) std::this_thread::sleep_for(50ms);
  bool ready = std::filesystem::exists(dir + "/ready");
  testsupport::Picture shown{640, 360, {}};
  if (ready && (x = XOpenDisplay(xvfb.name().c_str()))) {
    std::this_thread::sleep_for(300ms);  // a few more frames presented
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 640, 360, AllPlanes, ZPixmap);
    if (image) {
      for (int y = 0; y < 360; ++y)
        for (int col = 0; col < 640; ++col) {
          unsigned long px = XGetPixel(image, col, y);
          shown.rgba.insert(shown.rgba.end(), {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                                               static_cast<std::uint8_t>(px), 255});
        }
      XDestroyImage(image);
    }
    // Click the button's centre: 320, 180 from the top left.
    XTestFakeMotionEvent(x, -1, 330, 170, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 30);
    XFlush(x);
  }
  run.join();
  if (x) XCloseDisplay(x);
  ASSERT_TRUE(ready) << result.err << result.out;
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_NE(result.out.find("clicked 330,190"), std::string::npos) << result.out << result.err.substr(0, 3000);
  testsupport::Picture last = testsupport::ReadPng(dir + "/last.png");
  ASSERT_EQ(last.width, 640);
  ASSERT_EQ(shown.rgba.size(), last.rgba.size());
  int differing = 0;
  for (std::size_t i = 0; i < last.rgba.size(); i += 4)
    differing +=
        last.rgba[i] != shown.rgba[i] || last.rgba[i + 1] != shown.rgba[i + 1] || last.rgba[i + 2] != shown.rgba[i + 2];
  EXPECT_EQ(differing, 0);
  if (differing) testsupport::WritePng(dir + "/shown.png", shown);
}

// Guards against a window run taking SIGTERM as a request to quit with 0: it ends
// by the signal, as a run without a window does.
TEST(Window, TerminatedRunDoesNotExitZero) {
  VirtualDisplay xvfb;
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  std::string dir = e2e::ScratchDir("window_term");
  e2e::WriteFile(dir + "/screen.lua", e2e::kPictureScript);
  ScopedEnv display("DISPLAY", xvfb.name());
  ScopedEnv sanitizer("ASAN_OPTIONS", "detect_leaks=0");  // as above
  pid_t pid = e2e::StartConch({"exec", "--window", "--screen", "320x180", "--data", dir + "/data", "--quiet",
                               dir + "/screen.lua", dir + "/ready", "20"});
  for (int i = 0; i < 600 && !std::filesystem::exists(dir + "/ready"); ++i) std::this_thread::sleep_for(50ms);
  const bool ready = std::filesystem::exists(dir + "/ready");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "exit status " << WEXITSTATUS(status);
}

}  // namespace
