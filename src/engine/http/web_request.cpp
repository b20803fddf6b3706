/*
 * Sends HTTP requests and delivers their results on the main thread. Send copies the request's
 * settings into a shared Transfer and lists the request as live. DispatchWebRequests then pumps
 * the live requests: Pump takes what the transfer has gathered, under its lock, and feeds it to
 * the download handler. Abort and Pump both end a request through Finish, which drops the transfer
 * and takes the request off the list.
 */
#include "engine/http/web_request.h"

#include <strings.h>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/http/web_request_internal.h"

namespace engine {
namespace {

namespace wi = webrequest_internal;

// Requests sent and not yet done, in sending order. Main thread only.
std::vector<WebRequest*>& Live() {
  static std::vector<WebRequest*> live;
  return live;
}

void Forget(WebRequest* request) {
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), request), live.end());
}

// RFC 3986 unreserved characters stay; everything else is %XX.
std::string PercentEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 0x80 up format as two hex digits: the UTF-8 pair C3 A9 becomes
  // %C3%A9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

void WebForm::AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

// Joins the fields in the order they were added, repeated names included. The fields a=1 and "b
// c"="x&y" give a=1&b%20c=x%26y, so an & or = inside a value cannot be taken for a separator.
std::string WebForm::Encode() const {
  std::string out;
  for (const auto& [name, value] : fields_) {
    if (!out.empty()) out.push_back('&');
    out += PercentEncode(name);
    out.push_back('=');
    out += PercentEncode(value);
  }
  return out;
}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_unique<WebRequest>("GET", std::move(url));
}

std::unique_ptr<WebRequest> WebRequest::Head(std::string url) {
  return std::make_unique<WebRequest>("HEAD", std::move(url));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, const WebForm& form) {
  auto request = std::make_unique<WebRequest>("POST", std::move(url));
  request->SetUploadData(form.Encode(), "application/x-www-form-urlencoded");
  return request;
}

WebRequest::WebRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)), handler_(std::make_unique<DownloadHandlerBuffer>()) {}

// Abort also takes a request still in flight off the live list, so the list keeps no pointer to a
// destroyed object.
WebRequest::~WebRequest() { Abort(); }

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  requestHeaders_.push_back(name + ": " + value);
}

void WebRequest::SetUploadData(std::string body, std::string contentType) {
  body_ = std::move(body);
  hasBody_ = true;
  SetRequestHeader("Content-Type", std::move(contentType));
}

void WebRequest::set_downloadHandler(std::unique_ptr<DownloadHandler> handler) { handler_ = std::move(handler); }

void WebRequest::set_timeout(int seconds) { timeoutSeconds_ = seconds < 0 ? 0 : seconds; }

// Works once per object. The transfer gets its own copies, so setters called afterwards do not
// change what is sent.
void WebRequest::Send() {
  if (sent_) throw std::logic_error(fmt::format("failed to send '{}': the request was sent before", url_));
  sent_ = true;
  auto t = std::make_shared<wi::Transfer>();
  t->method = method_;
  t->url = url_;
  t->headers = requestHeaders_;
  t->body = body_;
  t->hasBody = hasBody_;
  t->timeoutSeconds = timeoutSeconds_;
  transfer_ = t;
  Live().push_back(this);
  wi::Start(std::move(t));
}

// Does nothing before Send or after the end, so it cannot overwrite a result already recorded.
void WebRequest::Abort() {
  if (!sent_ || done_) return;
  wi::Cancel(transfer_);
  Finish(true, false, "Request aborted");
}

void WebRequest::Finish(bool networkError, bool httpError, std::string error) {
  done_ = true;
  networkError_ = networkError;
  httpError_ = httpError;
  error_ = std::move(error);
  transfer_.reset();
  Forget(this);
}

// Compares names without regard to case and searches from the back, so the last entry of a
// repeated header wins.
std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
  for (auto it = responseHeaders_.rbegin(); it != responseHeaders_.rend(); ++it) {
    if (it->first.size() == name.size() && strncasecmp(it->first.data(), name.data(), name.size()) == 0) {
      return it->second;
    }
  }
  return std::nullopt;
}

std::optional<std::string> WebRequest::text() const {
  if (!handler_) return std::nullopt;
  return handler_->GetText();
}

// Moves the transfer's news to this object in one locked step, then calls the handler's hooks and
// settles the outcome. The hooks run outside the lock, so a slow one does not hold up whoever else
// needs the transfer.
void WebRequest::Pump() {
  bool newHead = false;
  bool finished = false;
  bool resume = false;
  bool networkError = false;
  std::string error, statusLine;
  std::vector<std::uint8_t> data;
  {
    wi::Transfer& t = *transfer_;
    std::lock_guard lock(t.lock);
    // The head is copied once, on the first pump that sees it; headSeen_ keeps later pumps from
    // announcing the length again.
    if (t.headSeen && !headSeen_) {
      newHead = true;
      headSeen_ = true;
      responseCode_ = t.responseCode;
      contentLength_ = t.contentLength;
      responseHeaders_ = t.responseHeaders;
      statusLine = t.statusLine;
    }
    // Swapping with an empty vector takes the whole block without copying and leaves the transfer
    // an empty buffer.
    data.swap(t.pending);
    if (t.paused) {
      t.paused = false;
      resume = true;
    }
    finished = t.finished;
    networkError = t.networkError;
    error = t.error;
    // The head may have been copied by an earlier pump, which leaves this call's statusLine empty,
    // so it is fetched again for the error text.
    if (finished) statusLine = t.statusLine;
  }
  // A failing hook stops the request the way a refused block does.
  std::string refused;
  try {
    if (newHead && handler_ && contentLength_ >= 0) handler_->ReceiveContentLength(contentLength_);
    if (!data.empty()) {
      downloadedBytes_ += data.size();
      if (handler_ && !handler_->Feed(data.data(), data.size())) {
        refused = fmt::format("failed to receive '{}': the download handler refused a block", url_);
      }
    }
    // The body of a 404 is still fed to the handler above, but content is completed only for a
    // status below 400.
    if (refused.empty() && finished && !networkError && responseCode_ < 400 && handler_) {
      handler_->CompleteContent();
    }
  } catch (const std::exception& e) {
    refused = fmt::format("failed to receive '{}': {}", url_, e.what());
  }
  if (!refused.empty()) {
    // A finished transfer has nothing left to cancel.
    if (!finished) wi::Cancel(transfer_);
    Finish(true, false, std::move(refused));
    return;
  }
  if (finished) {
    if (networkError) {
      Finish(true, false, std::move(error));
    } else if (responseCode_ >= 400) {
      Finish(false, true, statusLine.empty() ? fmt::format("HTTP error {}", responseCode_) : statusLine);
    } else {
      Finish(false, false, {});
    }
    return;
  }
  // Comes last, after the handler has accepted the taken block, so a refused request is never
  // resumed.
  if (resume) wi::Resume(transfer_);
}

void DispatchWebRequests() {
  // Hooks may end or destroy other requests, so walk a copy and skip the gone.
  const std::vector<WebRequest*> snapshot = Live();
  // A request sent by a hook during this pass is not in the copy and gets its first pump on the
  // next call.
  for (WebRequest* request : snapshot) {
    const auto& live = Live();
    if (std::find(live.begin(), live.end(), request) == live.end()) continue;
    request->Pump();
  }
}

void ShutdownWebRequests() { wi::Shutdown(); }

}  // namespace engine
