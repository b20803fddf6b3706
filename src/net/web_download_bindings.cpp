#include "net/web_download_bindings.h"

#include "engine/core/status.h"
#include "net/web_download_component.h"
#include "script/adapt.h"
#include "script/engine_bindings.h"

namespace net {
namespace {

using namespace script;

// wd:Download(webPath, savePath, complete(error, size), progress(loaded, total), resumeBroken)
bool Download(WebDownloadComponent& c, const std::string& webPath, const std::string& savePath, Function complete,
              Function progress, bool resume) {
  // The lambdas capture this handle, not the component reference, which could dangle by the time a
  // later callback runs.
  engine::ObjectHandle owner = c.handle();
  // The callbacks run only while their component lives.
  return c.logic().Download(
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
}

}  // namespace

void RegisterWebDownloadBindings(lua_State* L) {
  if (!FirstRegistration(L, "web download")) return;
  RegisterEngineBindings(L);
  ClassBuilder<WebDownloadComponent, engine::Component>(L, "WebDownload").Component().Method("Download", Fn<&Download>);
}

}  // namespace net
