#include "app/connection_shedder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// A connected pair of sockets: the shedder holds the first, the test watches the second.
struct Pair {
  int fds[2] = {-1, -1};
  Pair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~Pair() {
    close(fds[0]);
    close(fds[1]);
  }
  // Whether the shedder shut the held end down (the peer reads the end of the stream).
  bool Shed() const {
    char c;
    return recv(fds[1], &c, 1, MSG_DONTWAIT) == 0;
  }
};

// Guards against a full table turning away a fresh connection, shedding one that is
// answering a request, or shedding newer idle ones before older.
TEST(ConnectionShedderTest, ShedsTheLongestIdleFirstAndNeverABusyOne) {
  app::ConnectionShedder shedder(3);
  std::vector<Pair> pairs(6);
  std::vector<app::ConnectionShedder::Slot*> slots;
  for (int i = 0; i < 3; ++i) {
    slots.push_back(shedder.Opened(pairs[i].fds[0]));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  shedder.Busy(slots[0]);  // the oldest is answering
  shedder.Busy(slots[1]);
  shedder.Idle(slots[1]);  // and the second has just finished a request
  slots.push_back(shedder.Opened(pairs[3].fds[0]));
  EXPECT_FALSE(pairs[0].Shed());
  EXPECT_FALSE(pairs[1].Shed());
  EXPECT_TRUE(pairs[2].Shed());  // idle longest
  EXPECT_FALSE(pairs[3].Shed());
  EXPECT_TRUE(shedder.Closed(slots[2]));

  slots.push_back(shedder.Opened(pairs[4].fds[0]));
  EXPECT_TRUE(pairs[1].Shed());
  EXPECT_FALSE(pairs[3].Shed());
  EXPECT_FALSE(shedder.Closed(slots[3]));
  EXPECT_TRUE(shedder.Closed(slots[1]));

  // With every other connection busy, nothing is shed and the new one is still taken.
  shedder.Busy(slots[4]);
  slots.push_back(shedder.Opened(pairs[5].fds[0]));
  shedder.Busy(slots.back());
  slots.push_back(shedder.Opened(pairs[3].fds[0]));  // the fourth of a ceiling of three
  for (int i : {0, 3, 4, 5}) EXPECT_FALSE(pairs[i].Shed()) << i;
}

}  // namespace
