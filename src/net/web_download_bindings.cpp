#include "net/web_download_bindings.h"

#include "engine/core/game_object.h"
#include "engine/core/status.h"
#include "net/web_download_component.h"
#include "script/binding.h"
#include "script/function_ref.h"

namespace net {
namespace {

using namespace script;

// wd:Download(webPath, savePath, complete(error, size), progress(loaded, total), resumeBroken)
int Download(lua_State* L) {
  auto* c = CheckObject<WebDownloadComponent>(L, 1);
  std::string webPath = CheckString(L, 2);
  std::string savePath = CheckString(L, 3);
  Function complete = Function::FromStack(L, 4);
  Function progress = Function::FromStack(L, 5);
  bool resume = CheckBool(L, 6);
  engine::ObjectHandle owner = c->handle();
  // The callbacks run only while their component lives.
  bool started = c->logic().Download(
      webPath, savePath,
      [complete, owner](const engine::Status& status, int size) {
        if (!engine::Resolve(owner) || !complete) return;
        if (status.ok())
          complete(nullptr, size);
        else
          complete(status.message(), size);
      },
      [progress, owner](int loaded, int total) {
        if (engine::Resolve(owner) && progress) progress(loaded, total);
      },
      resume);
  lua_pushboolean(L, started);
  return 1;
}

}  // namespace

void RegisterWebDownloadBindings(lua_State* L) {
  ClassBuilder(L, "WebDownload", "Component")
      .For<WebDownloadComponent>()
      .Component([](engine::GameObject* go) -> engine::Component* { return go->AddComponent<WebDownloadComponent>(); },
                 [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<WebDownloadComponent>(); })
      .Method("Download", Download);
}

}  // namespace net
