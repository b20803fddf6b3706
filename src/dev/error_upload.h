// ErrorUpload: the development entry's upload of error and exception records
// to a log collector, as forms with the fields "ip", "log" and "stackTrace".
//
// Records wait in a bounded queue and are posted in the order they were
// logged, at most kMaxInFlight at once, each as a frame-scheduled task of the
// owner component. The device address the forms carry is looked up once, on a
// background thread started by the constructor, so a slow name server never
// holds up the frame loop; records wait in the queue until it is known. Only
// an overflow of the queue drops records; how many were dropped is logged as a
// warning (which is never uploaded) once the queue takes records again, or
// when the upload ends.
//
// Thread safety: main thread only, like the owner component. The address
// lookup's thread touches only state it shares with this object.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/http/web_request.h"

namespace dev {

// The device's first IPv4 address in dotted-decimal text, from a lookup of its
// own host name, or "not find ip" when it has none. Blocks while it resolves.
std::string FirstIpv4Address();

class ErrorUpload {
 public:
  static constexpr int kMaxInFlight = 4;
  static constexpr std::size_t kQueueCapacity = 1000;
  static constexpr int kPostTimeoutSeconds = 10;

  // Finds the device address; runs once, on a background thread.
  using AddressLookup = std::function<std::string()>;

  // Uploads to `url` ("http://host:port/skerlLog/") with posts owned by `owner`,
  // which must outlive this object. Starts the address lookup at once.
  ErrorUpload(std::string url, engine::Component& owner, AddressLookup lookup = FirstIpv4Address,
              std::size_t queueCapacity = kQueueCapacity);
  // Logs the drop count if it was not logged yet. Posts in flight end with
  // their owner, not here.
  ~ErrorUpload();
  ErrorUpload(const ErrorUpload&) = delete;
  ErrorUpload& operator=(const ErrorUpload&) = delete;

  // Queues an error or exception record and starts what may start; other
  // types are ignored. A full queue drops the record (counted).
  void Add(std::string_view condition, std::string_view stackTrace, engine::LogType type);

  // Starts posts of waiting records while fewer than kMaxInFlight run and the
  // device address is known. The owner calls it every frame.
  void Pump();

  int inFlight() const { return *inFlight_; }
  std::size_t waiting() const { return queue_.size(); }
  // Records dropped by a full queue since the upload started.
  int dropped() const { return dropped_; }

 private:
  struct Record {
    std::string condition;
    std::string stackTrace;
  };
  struct Lookup;

  // Posts the form to `url` and waits for the answer, which is ignored;
  // nothing is retried. Counts itself in `inFlight` while it runs, which it
  // shares so that it may outlive the upload until its owner ends it.
  static engine::Task sendPost(std::string url, engine::WebForm form, std::shared_ptr<int> inFlight);
  void ReportDropped();

  std::string url_;
  engine::Component& owner_;
  std::shared_ptr<Lookup> lookup_;
  std::string address_;  // empty until the lookup is done
  std::deque<Record> queue_;
  std::size_t capacity_;
  std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
  int dropped_ = 0;
  int unreported_ = 0;  // dropped since the last report
};

}  // namespace dev
