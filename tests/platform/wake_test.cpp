#include "platform/wake.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/headless.h"

namespace vexa {
namespace {

TEST(WakeSources, DueTimesAreUsedOnceAndRunsMayChangeTheSources) {
  WakeSources w;
  std::vector<std::string> ran;
  const auto a = w.add(-1, [&] { ran.push_back("a"); });
  WakeSources::Id b = 0;
  b = w.add(-1, [&] {
    ran.push_back("b");
    w.remove(b);                                           // a source may leave from its own run
    w.setDue(w.add(-1, [&] { ran.push_back("c"); }), 300); // and add another
  });
  EXPECT_EQ(w.earliestDue(), -1);
  w.setDue(a, 200);
  w.setDue(b, 100);
  EXPECT_EQ(w.earliestDue(), 100);
  w.dispatch({}, 99);
  EXPECT_TRUE(ran.empty());
  w.dispatch({}, 150);
  EXPECT_EQ(ran, std::vector<std::string>{"b"});
  EXPECT_EQ(w.earliestDue(), 200);
  w.dispatch({}, 400);
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(w.earliestDue(), -1); // every due time used
  w.dispatch({}, 500);
  EXPECT_EQ(ran.size(), 3u);
}

TEST(WakeSources, ReadableDescriptorsRunAndAreHiddenInsideARun) {
  WakeSources w;
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  int runs = 0;
  std::vector<int> inside;
  std::int64_t dueInside = 0;
  w.add(p[0], [&] {
    ++runs;
    char c;
    while (read(p[0], &c, 1) > 0) {
    }
    // A key wait inside the run (a message box) sees neither the sources'
    // descriptors nor their due times, and runs nothing.
    inside = w.descriptors();
    dueInside = w.earliestDue();
    w.dispatch({p[0]}, 0);
  });
  const auto timer = w.add(-1, {});
  w.setDue(timer, 5);
  EXPECT_EQ(w.descriptors(), std::vector<int>{p[0]});
  w.dispatch({}, 0);
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  w.dispatch({p[0]}, 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(inside.empty());
  EXPECT_EQ(dueInside, -1);
  EXPECT_EQ(w.earliestDue(), 5);
  close(p[0]);
  close(p[1]);
}

TEST(WakeSources, PostsMakeTheirDescriptorReadableUntilTaken) {
  const int fd = wakePostFd();
  ASSERT_GE(fd, 0);
  takeWakePosts();
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  postWake();
  postWake();
  EXPECT_EQ(poll(&p, 1, 0), 1);
  takeWakePosts();
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST(WakeSources, HeadlessIdleRunsWhatIsDueOnItsClock) {
  HeadlessPlatform hp;
  int runs = 0;
  const auto id = hp.wakeSources().add(-1, [&] { ++runs; });
  hp.wakeSources().setDue(id, hp.monotonicMs() + 25);
  TextScreen screen{};
  hp.pushKey(0x1C0D); // a key in the script: idle turns are allowed
  hp.idle(screen);
  hp.idle(screen);
  EXPECT_EQ(runs, 0);
  hp.idle(screen); // 30 ms on
  EXPECT_EQ(runs, 1);
  hp.idle(screen);
  EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace vexa
