/*
 * Implements the ring with two indices: qb is the next slot to fill, qf the oldest filled one, and
 * equal indices mean empty. Outside init each side stores only its own index, so it can load that
 * one relaxed and needs acquire only for the other's. back and front move nothing, so they return
 * the same slot until push or pop.
 */
#include "net/socket_queue.h"

#include <string>

namespace net {

void SocketManager::Queue::init(int slots, int slotBytes) {
  if (slots < 2 || slotBytes < 1)
    throw SocketError("failed to init 'SocketManager.Queue': " + std::to_string(slots) + " slots of " +
                      std::to_string(slotBytes) + " bytes (need at least 2 of 1)");
  buf = std::make_unique<std::uint8_t[]>(std::size_t(slots) * std::size_t(slotBytes));
  bufLen = slots;
  subLen = slotBytes;
  qb.store(0, std::memory_order_relaxed);
  qf.store(0, std::memory_order_relaxed);
}

std::uint8_t* SocketManager::Queue::back() {
  if (bufLen == 0) return nullptr;
  int b = qb.load(std::memory_order_relaxed);
  // With 64 slots, qb 63 and qf 0 give (63 + 1) % 64 = 0, so the ring is full at 63 frames.
  if ((b + 1) % bufLen == qf.load(std::memory_order_acquire)) return nullptr;
  return buf.get() + std::size_t(b) * std::size_t(subLen);
}

void SocketManager::Queue::push() {
  int b = qb.load(std::memory_order_relaxed);
  if (bufLen == 0 || (b + 1) % bufLen == qf.load(std::memory_order_acquire))
    throw SocketError("failed to push 'SocketManager.Queue': the ring is full");
  qb.store((b + 1) % bufLen, std::memory_order_release);
}

std::uint8_t* SocketManager::Queue::front() {
  if (bufLen == 0) return nullptr;
  int f = qf.load(std::memory_order_relaxed);
  if (f == qb.load(std::memory_order_acquire)) return nullptr;
  return buf.get() + std::size_t(f) * std::size_t(subLen);
}

void SocketManager::Queue::pop() {
  int f = qf.load(std::memory_order_relaxed);
  if (bufLen == 0 || f == qb.load(std::memory_order_acquire))
    throw SocketError("failed to pop 'SocketManager.Queue': the ring is empty");
  qf.store((f + 1) % bufLen, std::memory_order_release);
}

void SocketManager::Queue::drain() {
  while (front() != nullptr) pop();
}

int SocketManager::Queue::filled() const {
  if (bufLen == 0) return 0;
  const int f = qf.load(std::memory_order_relaxed);
  // Adding bufLen keeps a wrapped difference positive: of 128 slots, qf 126 and qb 2 give 4.
  return (qb.load(std::memory_order_acquire) - f + bufLen) % bufLen;
}

}  // namespace net
