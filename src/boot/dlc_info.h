// A record that scripts create and fill to follow one batch of downloadable content.
#pragma once

#include <deque>
#include <memory>
#include <string>

namespace boot {

struct DLCInfo {
  std::string name;
  double size = 0;
  int fileCount = 0;
  int finishedCount = 0;
  std::shared_ptr<std::deque<std::string>> requestQueue = std::make_shared<std::deque<std::string>>();

  // finishedCount / fileCount in single precision (a zero count divides by zero).
  float progress() const { return static_cast<float>(finishedCount) / static_cast<float>(fileCount); }
};

}  // namespace boot
