// A script world for component tests: a World (clean scene and engine state), a main
// script state with the engine's and the components' bindings, and the log lines it
// produced.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/world.h"
#include "components/bindings.h"
#include "components/eventer.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "script/engine_bindings.h"
#include "script/state.h"
#include "support/log_capture.h"
#include "support/lua_chunks.h"

namespace components::testing {

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<script::ScriptState>();
    script::RegisterEngineBindings(state->L());
    RegisterComponentBindings(state->L());
  }

  // Runs a chunk; returns "" or the error message.
  std::string Run(const std::string& code) { return testsupport::RunChunk(state->L(), code); }

  // Evaluates an expression as tostring(expr), or "error: ..." when it raises.
  std::string Eval(const std::string& expr) { return testsupport::EvalChunk(state->L(), expr); }

  // Log lines ("<Type>: <text>", "|<stack>" for errors) holding `text`.
  int Logged(const std::string& text) const { return log.Count(text); }

  std::unique_ptr<script::ScriptState> state;
  app::World world;  // after the state: its end destroys the scene while the state lives
  testsupport::LogCapture log;
};

}  // namespace components::testing
