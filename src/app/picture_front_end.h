// The picture front ends of `conch run` and `conch exec`: the window (--window) and
// the snapshots (--snapshot FILE, --snapshot-every SECONDS DIR), both drawn by one
// UI renderer at the end of every frame, after the canvas layout and rebuild; and
// the screen size (--screen WxH) that the device reports and they draw at.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace app {

struct PictureOptions {
  std::string screen;  // "WxH"; empty: the device's default
  bool window = false;
  std::string snapshotFile;                // empty: none
  std::vector<std::string> snapshotEvery;  // SECONDS DIR, or empty
};

// Adds --screen, --window, --snapshot and --snapshot-every.
void AddPictureOptions(CLI::App& cmd, PictureOptions& options);

// Sets the device's screen from --screen. Throws UsageError for a size that is not
// two positive numbers.
void ApplyScreen(const PictureOptions& options);

// Starts the renderer, the window and the snapshot writers asked for (none: nothing
// happens). Throws UsageError for a bad --snapshot-every, a missing font, or
// --window without a display. The last frame's snapshot is written at shutdown. A
// snapshot that is not written (the run ended before its first frame, or the file
// could not be written) prints one line, and a run that would exit 0 exits 1.
void InstallPictureFrontEnds(const PictureOptions& options);

}  // namespace app
