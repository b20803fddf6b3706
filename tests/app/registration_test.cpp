// Every subsystem's registration function on its own, twice, and all of them in the
// reverse of the World's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/bindings.h"
#include "components/bindings.h"
#include "installer/bindings.h"
#include "net/socket_manager_bindings.h"
#include "net/web_download_bindings.h"
#include "resources/bindings.h"
#include "script/engine_bindings.h"
#include "script/state.h"
#include "sdk/bindings.h"
#include "support/lua_chunks.h"
#include "util/file_utils_bindings.h"

namespace {

struct Registration {
  const char* name;
  void (*fn)(lua_State*);
  const char* global;  // a class the registration defines
  const char* base;    // a class of what it builds on, or nullptr
};

// In the World's order.
const std::vector<Registration> kRegistrations = {
    {"engine", script::RegisterEngineBindings, "GameObject", nullptr},
    {"components", components::RegisterComponentBindings, "LuaBehaviour", "Image"},
    {"sdk", sdk::RegisterSdkBindings, "QuickSDKEventHandle", "Component"},
    {"boot", boot::RegisterBootBindings, "GameManager", "GameObject"},
    {"installer", installer::RegisterInstallerBindings, "FileHash", "GameManager"},
    {"socket", net::RegisterSocketBindings, "SocketManager", nullptr},
    {"web download", net::RegisterWebDownloadBindings, "WebDownload", "Component"},
    {"resources", resources::RegisterResourceBindings, "ResourceManager", "GameObject"},
    {"util", util::RegisterUtilBindings, "FileUtils", nullptr},
};

// What a state must answer once `r` is registered: its class and the class it
// builds on.
std::string Probe(lua_State* L, const Registration& r) {
  return testsupport::EvalChunk(L,
                                std::string("type(") + r.global + ") .. ' ' .. type(" + (r.base ? r.base : "{}") + ")");
}

// Guards against a registration that needs another one registered first, that
// throws "already defined" when run again, or that depends on the order of the list.
TEST(Registration, EachAloneTwiceAndInReverseOrder) {
  for (const Registration& r : kRegistrations) {
    script::ScriptState alone;
    EXPECT_NO_THROW(r.fn(alone.L())) << r.name << " alone";
    EXPECT_EQ(Probe(alone.L(), r), "table table") << r.name << " alone";
    EXPECT_NO_THROW(r.fn(alone.L())) << r.name << " twice";
    EXPECT_EQ(Probe(alone.L(), r), "table table") << r.name << " twice";
  }
  script::ScriptState reversed;
  for (auto it = kRegistrations.rbegin(); it != kRegistrations.rend(); ++it)
    EXPECT_NO_THROW(it->fn(reversed.L())) << it->name << " in reverse order";
  for (const Registration& r : kRegistrations) EXPECT_EQ(Probe(reversed.L(), r), "table table") << r.name;
}

}  // namespace
