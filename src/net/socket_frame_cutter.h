// SocketFrameCutter: the socket worker's receive buffer and the cutting of the
// server's byte stream into frames. Pure and socket-free, so it can be tested
// and fuzzed on its own.
//
// Server frames are a 2-byte little-endian L followed by L + 1 payload bytes.
// Received bytes are appended at space(); received() then copies every whole
// frame, header included, into a slot of the receive ring and keeps the
// incomplete tail at the front of the buffer.
//
// Thread safety: none; one thread (the worker, or a test) owns an instance.
// That thread must be the ring's producer.
#pragma once

#include <array>
#include <cstdint>

#include "net/socket_queue.h"

namespace net {

class SocketFrameCutter {
 public:
  static constexpr int kCapacity = 131072;

  enum class Result {
    Ok,         // every whole frame went to the ring
    QueueFull,  // the ring had no free slot for a whole frame; it waits in the buffer
    Oversized,  // a header announced a frame larger than a ring slot
  };

  // Where the next received bytes go, and how many fit there. After a
  // received() that returned Ok at least kCapacity - slot size bytes fit;
  // after QueueFull there may be no room at all.
  std::uint8_t* space() { return buf.data() + bufRecvLen; }
  int spaceLen() const { return kCapacity - bufRecvLen; }

  // Accounts for `count` bytes just written at space() (0 to only cut again)
  // and moves every whole frame into `ring`, in order. On QueueFull cutting
  // stops at the first frame without a slot and every uncut byte stays held, so
  // a later call goes on from there once the consumer has popped slots. On
  // Oversized the connection is to be dropped and reset() called before the
  // next one. Throws SocketError when count is outside 0..spaceLen().
  Result received(int count, SocketManager::Queue& ring);

  // The L of the frame that stopped the last received() with Oversized.
  int oversizedLength() const { return lastOversized; }

  // Bytes held that do not yet make a whole frame.
  int pending() const { return bufRecvLen; }

  // Forgets every byte held (a new connection starts).
  void reset() { bufRecvLen = 0; }

 private:
  std::array<std::uint8_t, kCapacity> buf{};
  int bufRecvLen = 0;
  int lastOversized = 0;
};

}  // namespace net
