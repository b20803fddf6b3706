/*
 * Turns terminal or piped input into Escape key presses on a detached thread that blocks on
 * standard input. A terminal is first switched to unbuffered, unechoed input, and its former
 * settings stay in one global for the exit handler.
 */
#include "app/back_key.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <termios.h>
#include <unistd.h>

#include "engine/ui/input.h"

namespace app {
namespace {

termios gSaved{};

void Restore() { tcsetattr(STDIN_FILENO, TCSANOW, &gSaved); }

}  // namespace

void StartBackKeyReader() {
  static bool started = false;
  if (started) return;
  started = true;
  if (isatty(STDIN_FILENO)) {
    if (tcgetattr(STDIN_FILENO, &gSaved) == 0) {
      termios raw = gSaved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      // Registered only after the settings were read, so Restore cannot write a zeroed gSaved to
      // the terminal.
      std::atexit(Restore);
    }
    std::thread([] {
      char c;
      while (read(STDIN_FILENO, &c, 1) == 1)
        if (c == 27) engine::Input::InjectKeyDown(engine::KeyCode::Escape);
    }).detach();
    return;
  }
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line == "escape") engine::Input::InjectKeyDown(engine::KeyCode::Escape);
    }
  }).detach();
}

}  // namespace app
