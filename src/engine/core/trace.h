// A trace of spans in the Chrome trace-event JSON format, viewable in Perfetto.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::trace {

// Starts recording; spans are written to `path` by Finish. Throws std::runtime_error
// when the file cannot be created.
void Start(const std::string& path);

// True while recording.
bool Enabled();

// Microseconds on the trace's clock.
std::int64_t NowMicros();

// Records a finished span ("ph":"X") that began at `startMicros` and ends now.
void Complete(std::string_view name, std::int64_t startMicros);

// Writes the recorded spans to the file and stops recording. Safe to call twice.
void Finish();

// Records a span over the scope it lives in.
class Span {
 public:
  explicit Span(std::string name) : name_(std::move(name)), start_(Enabled() ? NowMicros() : -1) {}
  ~Span() {
    if (start_ >= 0) Complete(name_, start_);
  }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  std::string name_;
  std::int64_t start_;
};

}  // namespace engine::trace
