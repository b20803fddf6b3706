// The WebDownload component: owns the resumable download it started, reports its
// progress every frame and its result once, on the main thread, to the script
// callbacks it holds; destroying it (or quitting) stops its download.
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/component.h"
#include "net/web_download.h"

namespace net {

class WebDownloadComponent : public engine::Component {
 public:
  WebDownload& logic() { return logic_; }
  void Update() override { logic_.Tick(); }
  void OnDestroy() override { logic_.Shutdown(); }
  void OnApplicationQuit() override { logic_.Shutdown(); }
  const char* TypeName() const override { return "WebDownload"; }

 private:
  WebDownload logic_;
};

}  // namespace net
