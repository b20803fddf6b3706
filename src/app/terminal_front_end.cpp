/*
 * Mirrors the user interface as text on a stream, printing only what changed. Install stores the
 * stream and registers hooks, and Draw then runs at the end of a frame, comparing the scene with
 * the state kept from earlier calls. On a terminal the installer's progress line is rewritten in
 * place and left without a newline, so other output must first close it through EndInstallerLine.
 */
#include "app/terminal_front_end.h"

#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/run_state.h"
#include "engine/ui/ui.h"

namespace app {
using namespace engine;

namespace {

// The stream is borrowed and never closed here, so it must stay open until the shutdown hook has
// flushed it.
struct FrontState {
  std::FILE* out = nullptr;
  bool terminal = false;
  std::string lastInstallerLine;
  bool lineOpen = false;
  std::map<std::string, std::string> shownTexts;
};

FrontState& State() {
  static FrontState s;
  // The static registers the handler once, on the first call. After a reset `out` is null and Draw
  // does nothing until Install runs again.
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s = FrontState{}; });
  return s;
}

std::string TextAt(const GameObject* root, const char* path) {
  const GameObject* go = root->FindChild(path);
  const Text* t = go ? go->GetComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

void WalkTexts(const GameObject* go, const GameObject* skip, std::map<std::string, std::string>& found) {
  // An inactive object hides its whole subtree, whereas a disabled Text hides only itself. A null
  // `skip` excludes nothing.
  if (go == skip || !go->activeSelf()) return;
  if (const Text* t = go->GetComponent<Text>(); t && t->isActiveAndEnabled()) found[go->Path()] = t->text;
  for (const auto& c : go->children()) WalkTexts(c.get(), skip, found);
}

void EndInstallerLine(FrontState& s) {
  if (s.lineOpen) {
    std::fputc('\n', s.out);
    s.lineOpen = false;
  }
}

}  // namespace

void FrontEnd::Install(std::FILE* out, bool terminal) {
  State().out = out;
  State().terminal = terminal;
  Application::AddHook(FramePhase::End, [] { Draw(); });
  Application::AddHook(FramePhase::Shutdown, [] {
    EndInstallerLine(State());
    std::fflush(State().out);
  });
}

void FrontEnd::Draw() {
  FrontState& s = State();
  if (!s.out) return;
  GameObject* installer = GameObject::Find("Canvas/Installer");
  if (installer) {
    float fill = 0;
    if (const GameObject* img = installer->FindChild("progress/Image"))
      if (const Image* i = img->GetComponent<Image>()) fill = i->fillAmount;
    // Written as a negation so that NaN also becomes 0; a negative fill would otherwise turn into
    // a huge string length below.
    if (!(fill >= 0)) fill = 0;
    if (fill > 1) fill = 1;
    std::string percent = TextAt(installer, "progress/Text");
    std::string hint = TextAt(installer, "hint");
    std::string version = TextAt(installer, "version");
    constexpr int kWidth = 30;
    // A fill of 0.42 gives 12.6, rounded to 13 marks and 17 dots.
    int filled = static_cast<int>(std::lround(fill * kWidth));
    std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::string line = fmt::format("[{}] {:>5} {}  {}", bar, percent, hint, version);
    if (line != s.lastInstallerLine) {
      s.lastInstallerLine = line;
      if (s.terminal) {
        // Returning to the line start and erasing it keeps a shorter line from leaving old
        // characters behind.
        std::fprintf(s.out, "\r\033[K%s", line.c_str());
        s.lineOpen = true;
      } else {
        std::fprintf(s.out, "installer %s\n", line.c_str());
      }
    }
  } else if (!s.lastInstallerLine.empty()) {
    EndInstallerLine(s);
    // Cleared so that an installer appearing later is printed even if its line is the same.
    s.lastInstallerLine.clear();
  }
  if (GameObject* canvas = GameObject::Find("Canvas")) {
    std::map<std::string, std::string> found;
    WalkTexts(canvas, installer ? installer : canvas->FindChild("Installer"), found);
    for (const auto& [path, text] : found) {
      // Texts that vanish stay remembered, so one that returns unchanged is not printed again.
      auto it = s.shownTexts.find(path);
      if (it != s.shownTexts.end() && it->second == text) continue;
      EndInstallerLine(s);
      std::fprintf(s.out, "ui %s: %s\n", path.c_str(), text.c_str());
      s.shownTexts[path] = text;
    }
  }
  std::fflush(s.out);
}

}  // namespace app
