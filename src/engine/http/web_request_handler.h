// Download handlers of the engine's web request: the hooks that receive a response
// body. A handler is owned by its WebRequest; the engine calls every hook on the
// main thread, from DispatchWebRequests, in this order: ReceiveContentLength (when
// the response announced a length), ReceiveData for each block, CompleteContent
// (only when the request succeeded). A hook that throws fails the request as a
// network error whose text carries the exception's. GetProgress, GetData and GetText may be called
// at any time on the main thread.
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class DownloadHandler {
 public:
  virtual ~DownloadHandler() = default;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  // Hook: the length the response announced (never called when it announced none).
  virtual void ReceiveContentLength(std::int64_t contentLength) {}

  // Hook: one received block. Returning false stops the request, which then ends in
  // a network error. `data` points into the receive buffer when the handler has one.
  virtual bool ReceiveData(const std::uint8_t* data, int dataLength) = 0;

  // Hook: every byte of a successful response has been handed over.
  virtual void CompleteContent() {}

  // Progress between 0 and 1 as this handler measures it; 0 by default.
  virtual float GetProgress() { return 0.0f; }

  // The body this handler kept, or null when it keeps none. Owned by the handler.
  virtual const std::vector<std::uint8_t>* GetData() { return nullptr; }

  // The kept body as text (its bytes unchanged, read as UTF-8), or nullopt when the
  // handler keeps none.
  std::optional<std::string> GetText();

  // Hands `size` received bytes to ReceiveData: copied through the receive buffer
  // in blocks of at most its size when there is one, else in one block. Returns
  // false as soon as ReceiveData refuses a block. Called by the engine.
  bool Feed(const std::uint8_t* bytes, std::size_t size);

 protected:
  // A handler that is given blocks as they arrive.
  DownloadHandler() = default;
  // A handler over a caller-supplied receive buffer, which the engine fills before
  // each ReceiveData call. An empty buffer means blocks as they arrive.
  explicit DownloadHandler(std::vector<std::uint8_t> receiveBuffer) : buffer_(std::move(receiveBuffer)) {}

 private:
  std::vector<std::uint8_t> buffer_;
};

// The default handler: keeps the whole body in memory, up to a limit fixed when it
// is made (MemoryBodyLimit of engine/http/http_settings.h). An announced length past
// the limit fails the request at the head, a body that grows past it as soon as it
// does (both throw engine::Error naming the sizes), so a huge or endless response
// cannot exhaust memory.
class DownloadHandlerBuffer final : public DownloadHandler {
 public:
  DownloadHandlerBuffer();

  void ReceiveContentLength(std::int64_t contentLength) override;
  bool ReceiveData(const std::uint8_t* data, int dataLength) override;
  float GetProgress() override;
  const std::vector<std::uint8_t>* GetData() override { return &data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t expected_ = -1;
  std::int64_t limit_;
};

}  // namespace engine
