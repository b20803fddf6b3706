// The snapshot writer: PNG files of the renderer's pictures, rendered offscreen, so
// pictures can be taken and compared without a display.
//
// Thread safety: main thread only.
#pragma once

#include <string>

namespace engine {
class UiRenderer;
}

namespace app {

// Writes the renderer's last picture to `path` as PNG. Throws std::runtime_error
// "failed to write snapshot '<path>': <reason>" when it cannot.
void WriteSnapshot(const engine::UiRenderer& renderer, const std::string& path);

// Writes numbered pictures ("frame-00001.png", ...) into a folder, one each time
// the run's clock passes another multiple of the interval.
class SnapshotSeries {
 public:
  // `seconds` > 0; the folder is created when missing. Throws std::runtime_error
  // when the folder cannot be made.
  SnapshotSeries(double seconds, std::string folder);
  // Writes a picture when `now` (seconds since the start) has passed the next
  // multiple of the interval since the last one; throws as WriteSnapshot does.
  void Offer(const engine::UiRenderer& renderer, double now);
  int written() const { return count_; }

 private:
  double interval_;
  double next_;
  std::string folder_;
  int count_ = 0;
};

}  // namespace app
