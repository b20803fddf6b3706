#include "net/socket_frame_cutter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace net {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A server frame with the given L and payload bytes p, p+1, ... (mod 256).
Bytes Frame(int length, std::uint8_t first = 0) {
  Bytes f = {std::uint8_t(length & 0xff), std::uint8_t(length >> 8)};
  for (int i = 0; i <= length; ++i) f.push_back(std::uint8_t(first + i));
  return f;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Outcome {
  std::vector<Bytes> frames;
  SocketFrameCutter::Result last = SocketFrameCutter::Result::Ok;
  int pending = 0;
};

// Feeds `stream` in chunks of the given sizes (the rest in one) and collects
// the frames that reach a ring of `slots` slots of `slotSize` bytes.
Outcome Cut(const Bytes& stream, const std::vector<int>& chunks, int slots = 128, int slotSize = 32768) {
  static auto cutter = std::make_unique<SocketFrameCutter>();
  cutter->reset();
  SocketManager::Queue ring;
  ring.init(slots, slotSize);
  Outcome out;
  std::size_t at = 0;
  std::vector<int> sizes = chunks;
  sizes.push_back(int(stream.size()));
  for (int size : sizes) {
    int n = std::min<int>(size, int(stream.size() - at));
    std::memcpy(cutter->space(), stream.data() + at, std::size_t(n));
    at += std::size_t(n);
    out.last = cutter->received(n, ring);
    if (out.last != SocketFrameCutter::Result::Ok) break;
    if (at == stream.size()) break;
  }
  while (const std::uint8_t* slot = ring.front()) {
    const int len = slot[0] + 256 * slot[1] + 3;
    out.frames.emplace_back(slot, slot + len);
    ring.pop();
  }
  out.pending = cutter->pending();
  return out;
}

struct CutCase {
  const char* what;
  Bytes stream;
  std::vector<int> chunks;
  std::vector<Bytes> frames;
  int pending;
};

// Guards against frames cut at the wrong place, lost at chunk borders, read
// with the wrong byte order, or delivered before all their bytes came.
TEST(SocketFrameCutter, CutsWholeFramesWhereverTheStreamIsSplit) {
  const Bytes one = {0x00, 0x00, 0x7f};
  const Bytes big = Frame(257, 9);  // header 01 01
  Bytes partial = Concat({one, Frame(10)});
  partial.resize(3 + 7);  // one whole frame, then 7 bytes of the next
  const std::vector<CutCase> cases = {
      {"00 00 carries one payload byte", one, {}, {one}, 0},
      {"header split across receives", one, {1}, {one}, 0},
      {"header split after two bytes", Frame(5), {2}, {Frame(5)}, 0},
      {"frame split across receives", Frame(40), {10, 20}, {Frame(40)}, 0},
      {"several frames in one receive",
       Concat({one, Frame(3, 1), Frame(0, 2)}),
       {},
       {one, Frame(3, 1), Frame(0, 2)},
       0},
      {"01 01 is L = 257 little-endian", big, {100}, {big}, 0},
      {"tail of a second frame kept", partial, {5}, {one}, 7},
      {"largest frame that fits a slot", Frame(32765), {30000}, {Frame(32765)}, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = Cut(c.stream, c.chunks);
    EXPECT_EQ(out.last, SocketFrameCutter::Result::Ok);
    EXPECT_EQ(out.frames, c.frames);
    EXPECT_EQ(out.pending, c.pending);
  }
}

// Guards against a frame larger than a slot being copied past the slot, and
// against the frames before it being lost.
TEST(SocketFrameCutter, OversizedFrameStopsCuttingAfterTheFramesBeforeIt) {
  Bytes oversized = {0xfe, 0x7f, 0x00};  // L = 32766 -> 32769 bytes
  Outcome out = Cut(Concat({Frame(1), oversized}), {});
  EXPECT_EQ(out.last, SocketFrameCutter::Result::Oversized);
  EXPECT_EQ(out.frames, std::vector<Bytes>{Frame(1)});
  // The limit follows the ring's slot size.
  out = Cut(Concat({Frame(4), Frame(6)}), {}, 8, 8);  // 7 bytes fit, 9 do not
  EXPECT_EQ(out.last, SocketFrameCutter::Result::Oversized);
  EXPECT_EQ(out.frames, std::vector<Bytes>{Frame(4)});
}

// Guards against overwriting unread slots when the consumer falls behind, and
// against losing the frames that found no slot: they wait in the buffer and
// are cut, in order, once the consumer has popped slots.
TEST(SocketFrameCutter, FullRingHoldsTheRestUntilSlotsAreFree) {
  auto cutter = std::make_unique<SocketFrameCutter>();
  SocketManager::Queue ring;
  ring.init(4, 16);
  Bytes stream;
  for (int i = 0; i < 5; ++i) stream = Concat({stream, Frame(0, std::uint8_t(i))});
  stream.push_back(0x00);  // the start of a sixth frame
  std::memcpy(cutter->space(), stream.data(), stream.size());
  EXPECT_EQ(cutter->received(int(stream.size()), ring), SocketFrameCutter::Result::QueueFull);
  EXPECT_EQ(cutter->pending(), 2 * 3 + 1);
  std::vector<Bytes> frames;
  auto popAll = [&] {
    while (const std::uint8_t* slot = ring.front()) {
      frames.emplace_back(slot, slot + 3);
      ring.pop();
    }
  };
  popAll();
  EXPECT_EQ(cutter->received(0, ring), SocketFrameCutter::Result::Ok);
  popAll();
  ASSERT_EQ(frames.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frames[std::size_t(i)], Frame(0, std::uint8_t(i))) << i;
  EXPECT_EQ(cutter->pending(), 1);
}

// Guards against dropping a healthy connection when one receive fills the whole
// buffer with whole frames: they are cut, and room for the next receive remains.
TEST(SocketFrameCutter, ReceiveThatFillsTheBufferIsCutNormally) {
  Bytes stream;
  while (stream.size() + 32768 <= SocketFrameCutter::kCapacity)
    stream = Concat({stream, Frame(32765, std::uint8_t(stream.size()))});
  stream.resize(SocketFrameCutter::kCapacity);  // all whole frames: 4 x 32768
  Outcome out = Cut(stream, {});
  EXPECT_EQ(out.last, SocketFrameCutter::Result::Ok);
  EXPECT_EQ(out.frames.size(), 4u);
  EXPECT_EQ(out.pending, 0);
}

// Guards against a caller's count overrunning the buffer going unnoticed.
TEST(SocketFrameCutter, RejectsCountsBeyondTheFreeSpace) {
  auto cutter = std::make_unique<SocketFrameCutter>();
  SocketManager::Queue ring;
  ring.init(4, 64);
  EXPECT_THROW(cutter->received(SocketFrameCutter::kCapacity + 1, ring), SocketError);
  EXPECT_THROW(cutter->received(-1, ring), SocketError);
  EXPECT_EQ(cutter->pending(), 0);
}

}  // namespace
}  // namespace net
