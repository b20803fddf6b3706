/*
 * Posts error records to a URL as web forms, each with this machine's address, the message and the
 * stack trace. A detached thread looks the address up once, and records wait in a bounded queue
 * until it is known. Add filters and queues, and Pump starts posts as tasks of the owner, up to a
 * fixed number at a time. A finished post only lowers the count, so records still queued wait for
 * the next call of Pump.
 */
#include "dev/error_upload.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace dev {

std::string FirstIpv4Address() {
  const std::string none = "not find ip";
  char host[256] = {};
  // One byte less than the buffer is offered, so the name stays zero-terminated even when it is
  // cut short.
  if (gethostname(host, sizeof host - 1) != 0) return none;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return none;
  std::string found;
  // The list can mix address families; the first IPv4 entry that converts to text ends the loop.
  for (const addrinfo* a = list; a != nullptr && found.empty(); a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text))
      found = text;
  }
  freeaddrinfo(list);
  return found.empty() ? none : found;
}

// The address lookup's result, shared with its thread, which is detached: a
// lookup that hangs on a slow name server must not hold up the end of the run.
struct ErrorUpload::Lookup {
  std::mutex lock;
  std::optional<std::string> address;
};

ErrorUpload::ErrorUpload(std::string url, engine::Component& owner, AddressLookup lookup, std::size_t queueCapacity)
    : url_(std::move(url)), owner_(owner), lookup_(std::make_shared<Lookup>()), capacity_(queueCapacity) {
  // The thread holds its own reference to the result and never touches the ErrorUpload, which may
  // be gone before the lookup returns.
  std::thread([shared = lookup_, find = std::move(lookup)] {
    std::string address = find();
    // Pump takes an empty address_ to mean not yet known, so an empty result is replaced.
    if (address.empty()) address = "not find ip";
    std::lock_guard guard(shared->lock);
    shared->address = std::move(address);
  }).detach();
}

ErrorUpload::~ErrorUpload() { ReportDropped(); }

void ErrorUpload::Add(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
  // Lets warnings through to nowhere, which includes the one ReportDropped logs, so that report
  // cannot queue a record of its own.
  if (type != engine::LogType::Error && type != engine::LogType::Exception) return;
  if (queue_.size() >= capacity_) {
    // dropped_ keeps growing, while unreported_ starts again at 0 after each warning. A full queue
    // thus costs one warning when there is room again, not one for each lost record.
    ++dropped_;
    ++unreported_;
    return;
  }
  ReportDropped();
  queue_.push_back({std::string(condition), std::string(stackTrace)});
  Pump();
}

void ErrorUpload::Pump() {
  // Once copied, the address is read without taking the lock.
  if (address_.empty()) {
    std::lock_guard guard(lookup_->lock);
    if (!lookup_->address) return;
    address_ = *lookup_->address;
  }
  while (*inFlight_ < kMaxInFlight && !queue_.empty()) {
    engine::WebForm form;
    form.AddField("ip", address_);
    // Moves the strings out of the front record, which is why it is popped only afterwards.
    form.AddField("log", std::move(queue_.front().condition));
    form.AddField("stackTrace", std::move(queue_.front().stackTrace));
    queue_.pop_front();
    owner_.StartTask(sendPost(url_, std::move(form), inFlight_).Named("sendPost"));
  }
}

// The count is held by shared pointer, so it stays valid across the wait even if the ErrorUpload
// is destroyed meanwhile.
engine::Task ErrorUpload::sendPost(std::string url, engine::WebForm form, std::shared_ptr<int> inFlight) {
  ++*inFlight;
  auto request = engine::WebRequest::Post(url, form);
  request->set_timeout(kPostTimeoutSeconds);
  request->Send();
  co_await engine::Until{[&request] { return request->isDone(); }};
  --*inFlight;
}

void ErrorUpload::ReportDropped() {
  if (unreported_ == 0) return;
  engine::LogWarning("ErrorUpload: the queue of " + std::to_string(capacity_) + " records was full, " +
                     std::to_string(unreported_) + " error records were dropped");
  unreported_ = 0;
}

}  // namespace dev
