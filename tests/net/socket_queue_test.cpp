#include "net/socket_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace net {
namespace {

// Guards against a ring that fills its last slot (so full looks empty) or that
// pushes or pops past its bounds instead of failing loudly.
TEST(SocketQueue, HoldsOneLessThanItsSlotsAndRefusesBeyond) {
  SocketManager::Queue q;
  EXPECT_EQ(q.back(), nullptr);  // not initialised: no slots at all
  EXPECT_EQ(q.front(), nullptr);
  q.init(4, 8);
  EXPECT_EQ(q.front(), nullptr);
  EXPECT_THROW(q.pop(), SocketError);
  for (int i = 0; i < 3; ++i) {
    std::uint8_t* slot = q.back();
    ASSERT_NE(slot, nullptr) << i;
    slot[0] = std::uint8_t(i);
    q.push();
  }
  EXPECT_EQ(q.back(), nullptr);
  EXPECT_THROW(q.push(), SocketError);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(q.front(), nullptr);
    EXPECT_EQ(q.front()[0], i);
    q.pop();
  }
  EXPECT_EQ(q.front(), nullptr);
  EXPECT_THROW(SocketManager::Queue().init(1, 8), SocketError);
}

// Guards against wrap-around mistakes and against init leaving old frames in.
TEST(SocketQueue, KeepsOrderAcrossWrapAndInitEmpties) {
  SocketManager::Queue q;
  q.init(3, 1);
  for (int i = 0; i < 10; ++i) {
    q.back()[0] = std::uint8_t(i);
    q.push();
    ASSERT_EQ(q.front()[0], i);
    q.pop();
  }
  q.back()[0] = 1;
  q.push();
  q.init(3, 1);
  EXPECT_EQ(q.front(), nullptr);
  q.back()[0] = 1;
  q.push();
  q.drain();
  EXPECT_EQ(q.front(), nullptr);
}

// Guards against slot bytes becoming visible to the consumer after the index
// that publishes them (run under ThreadSanitizer too).
TEST(SocketQueue, TwoThreadsSeeEveryFrameWholeAndInOrder) {
  constexpr int kFrames = 200000, kSlot = 64;
  SocketManager::Queue q;
  q.init(16, kSlot);
  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      std::uint8_t* slot;
      while ((slot = q.back()) == nullptr) std::this_thread::yield();
      std::memset(slot, i & 0xff, kSlot);
      std::memcpy(slot, &i, sizeof i);
      q.push();
    }
  });
  int bad = 0;
  for (int i = 0; i < kFrames; ++i) {
    const std::uint8_t* slot;
    while ((slot = q.front()) == nullptr) std::this_thread::yield();
    int seq;
    std::memcpy(&seq, slot, sizeof seq);
    if (seq != i || slot[kSlot - 1] != (i & 0xff)) ++bad;
    q.pop();
  }
  producer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace net
