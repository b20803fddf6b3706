#include "net/http_transfer.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include <fmt/format.h>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

long StatusOf(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < statusLine.size() && std::isdigit(static_cast<unsigned char>(statusLine[i])); ++i) {
    code = code * 10 + (statusLine[i] - '0');
  }
  return code;
}

std::int64_t LengthOf(const ResponseHead& head) {
  std::string te = head.Header("Transfer-Encoding");
  std::transform(te.begin(), te.end(), te.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (te.find("chunked") != std::string::npos) return -1;
  const std::string cl = head.Header("Content-Length");
  if (cl.empty() || !std::all_of(cl.begin(), cl.end(), [](unsigned char c) { return std::isdigit(c); }) ||
      cl.size() > 18) {
    return -1;
  }
  return std::stoll(cl);
}

}  // namespace

void EnsureCurl() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

std::string ResponseHead::Header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->first.size() == name.size() && strncasecmp(it->first.data(), name.data(), name.size()) == 0) {
      return it->second;
    }
  }
  return {};
}

HttpTransfer::HttpTransfer(CURL* easy, Limits limits, HeadFn onHead, BodyFn onBody, CURLM* multi)
    : easy_(easy), limits_(limits), onHead_(std::move(onHead)), onBody_(std::move(onBody)), sharedMulti_(multi) {
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  t->lastActivity_ = Clock::now();
  const std::string_view line = Trim(std::string_view(data, n));
  if (line.rfind("HTTP/", 0) == 0) {
    t->building_ = ResponseHead{};
    t->building_.statusLine = std::string(line);
    t->building_.status = StatusOf(line);
    return n;
  }
  if (!line.empty()) {
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->building_.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                        std::string(Trim(line.substr(colon + 1))));
    }
    return n;
  }
  // The end of a head: interim (1xx) and followed redirects are not the response.
  const long status = t->building_.status;
  if (status < 200) return n;
  if (t->limits_.followsRedirects && status >= 300 && status < 400 && !t->building_.Header("Location").empty()) {
    return n;
  }
  t->head_ = std::move(t->building_);
  t->head_.contentLength = LengthOf(t->head_);
  t->headDone_ = true;
  if (t->onHead_) {
    if (auto error = t->onHead_(t->head_)) {
      t->stop_ = std::move(error);
      return 0;
    }
  }
  return n;
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  t->lastActivity_ = Clock::now();
  if (t->onBody_) {
    if (auto error = t->onBody_(data, n)) {
      t->stop_ = std::move(error);
      return 0;  // anything but n stops the transfer
    }
  }
  return n;
}

void HttpTransfer::Abort() {
  aborted_.store(true);
  std::lock_guard lock(multiLock_);
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

std::optional<std::string> HttpTransfer::Run() {
  EnsureCurl();
  CURLM* multi = sharedMulti_ != nullptr ? sharedMulti_ : curl_multi_init();
  {
    std::lock_guard lock(multiLock_);
    multi_ = multi;
  }
  curl_multi_add_handle(multi, easy_);
  const Clock::time_point start = Clock::now();
  lastActivity_ = start;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      stop_ = curl_multi_strerror(mc);
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      }
      break;
    }
    if (aborted_.load()) {
      stop_ = "aborted";
      break;
    }
    const Clock::time_point now = Clock::now();
    if (!headDone_ && limits_.headTimeout.count() > 0 && now - start >= limits_.headTimeout) {
      stop_ = fmt::format("no response within {} ms", limits_.headTimeout.count());
      break;
    }
    if (limits_.idleTimeout.count() > 0 && now - lastActivity_ >= limits_.idleTimeout) {
      stop_ = fmt::format("no data for {} ms", limits_.idleTimeout.count());
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  {
    std::lock_guard lock(multiLock_);
    multi_ = nullptr;
  }
  curl_multi_remove_handle(multi, easy_);
  if (multi != sharedMulti_) curl_multi_cleanup(multi);
  if (stop_) return stop_;
  if (result != CURLE_OK) return std::string(errbuf_[0] != '\0' ? errbuf_ : curl_easy_strerror(result));
  return std::nullopt;
}

}  // namespace net
