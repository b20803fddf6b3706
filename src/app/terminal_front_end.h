// The terminal front end. In a terminal it draws the installer screen (bar,
// percentage, hint, version) in place on one line; elsewhere it prints each change
// as a plain line. Texts shown under "Canvas" outside the installer are printed as
// lines "ui <path>: <text>" when they change.
//
// Thread safety: main thread only.
#pragma once

#include <cstdio>

namespace app {

class FrontEnd {
 public:
  // Starts drawing at the end of every frame to `out` (a terminal or not, as given).
  static void Install(std::FILE* out, bool terminal);
  // Draws the current frame now (the frame hook calls this).
  static void Draw();
};

}  // namespace app
