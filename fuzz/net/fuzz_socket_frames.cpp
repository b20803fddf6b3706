// Fuzzes the socket worker's receive path: an arbitrary server byte stream,
// cut into arbitrary receives, with the consumer popping frames at arbitrary
// moments and rings of arbitrary shape. Every frame that comes out must be a
// whole frame of the stream, in order and within the bytes that arrived, the
// cutter must stop exactly where a reference cut says it has to, and frames
// held back by a full ring must come out once slots are free.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "net/socket_frame_cutter.h"

namespace {

using net::SocketFrameCutter;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Reference {
  std::vector<std::uint8_t> stream;  // every byte that arrived
  std::size_t position = 0;          // where the next uncut frame starts
  std::deque<std::size_t> queued;    // stream offsets of the frames in the ring
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto cutter = std::make_unique<SocketFrameCutter>();
  FuzzedDataProvider in(data, size);
  const int slots = in.ConsumeIntegralInRange(2, 9);
  const int slotSize = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 600) : in.ConsumeIntegralInRange(1, 32768);
  net::SocketManager::Queue ring;
  ring.init(slots, slotSize);
  cutter->reset();
  const std::size_t maxFrame = std::size_t(std::min(slotSize, SocketFrameCutter::kCapacity));
  Reference ref;

  while (in.remaining_bytes() > 0) {
    if (in.ConsumeBool()) {
      // The consumer pops a few frames and checks each against the stream.
      for (int n = in.ConsumeIntegralInRange(0, slots); n > 0; --n) {
        const std::uint8_t* slot = ring.front();
        Check((slot == nullptr) == ref.queued.empty());
        if (slot == nullptr) break;
        const std::size_t at = ref.queued.front();
        const std::size_t frame = std::size_t(slot[0] + 256 * slot[1]) + 3;
        Check(frame <= maxFrame && at + frame <= ref.stream.size());
        Check(std::memcmp(slot, ref.stream.data() + at, frame) == 0);
        ring.pop();
        ref.queued.pop_front();
      }
      continue;
    }
    // One receive of an arbitrary length.
    const int want = in.ConsumeIntegralInRange(0, cutter->spaceLen());
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(std::size_t(want));
    if (!bytes.empty()) std::memcpy(cutter->space(), bytes.data(), bytes.size());
    ref.stream.insert(ref.stream.end(), bytes.begin(), bytes.end());
    const SocketFrameCutter::Result got = cutter->received(int(bytes.size()), ring);

    SocketFrameCutter::Result expected = SocketFrameCutter::Result::Ok;
    while (ref.position + 2 < ref.stream.size()) {
      const std::size_t frame = std::size_t(ref.stream[ref.position] + 256 * ref.stream[ref.position + 1]) + 3;
      if (frame > maxFrame) {
        expected = SocketFrameCutter::Result::Oversized;
        break;
      }
      if (ref.position + frame > ref.stream.size()) break;
      if (int(ref.queued.size()) == slots - 1) {
        expected = SocketFrameCutter::Result::QueueFull;
        break;
      }
      ref.queued.push_back(ref.position);
      ref.position += frame;
    }
    Check(got == expected);
    Check(std::size_t(cutter->pending()) == ref.stream.size() - ref.position);
    // An oversized frame closes the connection: the stream ends. A full ring
    // holds the rest back until the consumer pops.
    if (got == SocketFrameCutter::Result::Oversized) break;
    if (got == SocketFrameCutter::Result::Ok) Check(cutter->spaceLen() > 0);
  }
  return 0;
}
