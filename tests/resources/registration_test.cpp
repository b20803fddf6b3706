// Registering the resource subsystem's bindings before or after the engine's.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "resources/bindings.h"
#include "script/engine_bindings.h"
#include "script/state.h"
#include "support/lua_chunks.h"

namespace {

// Guards against the engine's GameObject losing its inherited members when the
// resources bindings, which extend it, were registered first.
TEST(BindingRegistration, OrderOfSubsystemsDoesNotMatter) {
  for (bool resourcesFirst : {true, false}) {
    SCOPED_TRACE(resourcesFirst ? "resources first" : "engine first");
    script::ScriptState state;
    if (resourcesFirst) resources::RegisterResourceBindings(state.L());
    script::RegisterEngineBindings(state.L());
    if (!resourcesFirst) resources::RegisterResourceBindings(state.L());
    EXPECT_EQ(testsupport::EvalChunk(state.L(), "GameObject.New('x').name"), "x");
    EXPECT_EQ(testsupport::EvalChunk(state.L(), "type(GameObject.Instantiate)"), "function");
    EXPECT_EQ(testsupport::EvalChunk(state.L(), "type(TextAsset)"), "table");
    engine::Scene::DestroyAll();
  }
}

}  // namespace
