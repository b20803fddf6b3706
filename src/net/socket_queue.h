// SocketManager::Queue: a ring of preallocated, equally sized byte slots shared
// by exactly one producer thread and one consumer thread, without a lock.
//
// The producer fills the slot returned by back() completely and then calls
// push(); the consumer reads the slot returned by front() and then calls pop().
// The indices are atomics stored with release and loaded with acquire
// ordering, so a slot's bytes are visible to the other thread once it sees the
// index that publishes them. One slot always stays empty: a ring of bufLen
// slots holds at most bufLen - 1.
//
// Thread safety: back and push on the producer thread only; front, pop,
// drain and filled on the consumer thread only; init while neither thread uses the ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/socket_manager.h"

namespace net {

class SocketManager::Queue {
 public:
  // Allocates bufLen slots of subLen bytes each, replacing any earlier slots,
  // and empties the ring. Throws SocketError when bufLen < 2 or subLen < 1.
  void init(int bufLen, int subLen);

  // The slot the producer fills next, or nullptr when the ring is full (or
  // was never initialised). The ring owns the slot; it holds slotSize() bytes.
  std::uint8_t* back();

  // Publishes the slot returned by back(). Throws SocketError when full.
  void push();

  // The oldest filled slot, or nullptr when the ring is empty. The ring owns it.
  std::uint8_t* front();

  // Releases the slot returned by front(). Throws SocketError when empty.
  void pop();

  // Releases every filled slot (consumer side).
  void drain();

  // Number of filled slots as the consumer sees them: the producer may have
  // filled more by the time the caller looks.
  int filled() const;

  // Bytes per slot, and number of slots (0 before init).
  int slotSize() const { return subLen; }
  int slotCount() const { return bufLen; }

 private:
  alignas(64) std::atomic<int> qb{0};  // written by the producer
  alignas(64) std::atomic<int> qf{0};  // written by the consumer
  alignas(64) std::unique_ptr<std::uint8_t[]> buf;
  int bufLen = 0;
  int subLen = 0;
};

}  // namespace net
