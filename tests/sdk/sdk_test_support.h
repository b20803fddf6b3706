// A script world for the SDK bridge tests: a World (stand-in SDKs, events and
// settings fresh), a real ScriptState with the engine and SDK bindings, the SDK
// event queue installed, and every log line captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/world.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/channel_standin.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "engine/platform/sdk/voice_standin.h"
#include "script/engine_bindings.h"
#include "script/state.h"
#include "sdk/bindings.h"
#include "support/log_capture.h"
#include "support/lua_chunks.h"

namespace sdk_test {

class SdkWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Device().platform = engine::PlatformKind::Android;
    engine::standin::InstallSdkEventQueue();
    state_ = std::make_unique<script::ScriptState>();
    script::RegisterEngineBindings(L());
    sdk::RegisterSdkBindings(L());
    log_.Clear();
  }

  lua_State* L() const { return state_->L(); }

  // Runs a chunk; returns "" or the error message.
  std::string Run(const std::string& code) { return testsupport::RunChunk(L(), code); }

  // tostring(expr), or "error: <message>".
  std::string Eval(const std::string& expr) { return testsupport::EvalChunk(L(), expr); }

  // Runs n frames of 1/30 s.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine::Application::RunFrame(1.0 / 30);
  }

  std::vector<std::string> Lines() { return log_.Texts(); }
  std::vector<std::string> Errors() { return log_.Texts(engine::LogType::Error); }
  // The captured lines that start with `prefix`.
  std::vector<std::string> LinesStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  bool Logged(const std::string& line) {
    auto all = Lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // True when some captured line contains `text` anywhere.
  bool AnyLineContains(const std::string& text) {
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void ClearLines() { log_.Clear(); }

  // The operation names the channel stand-in recorded.
  std::vector<std::string> ChannelOps() {
    std::vector<std::string> ops;
    for (const auto& c : engine::standin::ChannelStandInInUse()->records()) ops.push_back(c.op);
    return ops;
  }
  std::vector<std::string> VoiceOps() {
    std::vector<std::string> ops;
    for (const auto& c : engine::standin::VoiceStandInInUse()->callLog().calls()) ops.push_back(c.op);
    return ops;
  }

 private:
  std::unique_ptr<script::ScriptState> state_;
  app::World world_;  // after the state: its end destroys the scene while the state lives
  testsupport::LogCapture log_;
};

}  // namespace sdk_test
