/*
 * Whole frames are copied from the front of the buffer into ring slots, and the rest is moved to
 * the front once, after the loop, whichever way the loop ended.
 */
#include "net/socket_frame_cutter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace net {

SocketFrameCutter::Result SocketFrameCutter::received(int count, SocketManager::Queue& ring) {
  if (count < 0 || count > spaceLen())
    throw SocketError("failed to cut 'received bytes': " + std::to_string(count) + " bytes do not fit the " +
                      std::to_string(spaceLen()) + " free");
  bufRecvLen += count;
  // A frame must fit one ring slot (and, trivially, the buffer).
  const int maxFrame = std::min(ring.slotSize(), kCapacity);
  Result result = Result::Ok;
  int position = 0;
  while (position + 2 < bufRecvLen) {
    const int length = buf[position] + 256 * buf[position + 1];
    // With L = 2 the frame is 5 bytes: 2 of header and 3 of payload.
    const int frame = length + 3;
    // Tested before waiting for the rest, because a frame larger than a slot could never be handed
    // over however many bytes came.
    if (frame > maxFrame) {
      lastOversized = length;
      result = Result::Oversized;
      break;
    }
    if (position + frame > bufRecvLen) break;
    std::uint8_t* slot = ring.back();
    if (slot == nullptr) {
      result = Result::QueueFull;
      break;
    }
    std::memcpy(slot, buf.data() + position, std::size_t(frame));
    ring.push();
    position += frame;
  }
  if (position > 0) {
    std::memmove(buf.data(), buf.data() + position, std::size_t(bufRecvLen - position));
    bufRecvLen -= position;
  }
  return result;
}

}  // namespace net
