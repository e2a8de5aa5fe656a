#include <gtest/gtest.h>

#include "platform/keyer_driver.h"

namespace vexa {
namespace {

// The driver's active wait before an edge covers the worst lateness of the
// recent sleeps, within its share of the wait, and comes down again once
// a late spell has passed.
TEST(SpinWindow, FollowsTheWorstRecentLatenessWithinItsBudget) {
  SpinWindow w;
  constexpr std::int64_t ms = 1'000'000;
  EXPECT_EQ(w.windowFor(30 * ms), SpinWindow::floorNs);
  w.sleptLate(ms);
  EXPECT_EQ(w.windowFor(30 * ms), ms + SpinWindow::marginNs);
  // Never more than its share of the wait: 5 % of 10 ms.
  EXPECT_EQ(w.windowFor(10 * ms), ms / 2);
  // Nor less than the floor for a short wait.
  EXPECT_EQ(w.windowFor(ms), SpinWindow::floorNs);
  // Prompt sleeps: the late one counts until it is out of the memory.
  for (int i = 0; i < SpinWindow::remembered - 1; ++i) w.sleptLate(20'000);
  EXPECT_EQ(w.worstLateNs(), ms);
  w.sleptLate(20'000);
  EXPECT_EQ(w.worstLateNs(), 20'000);
  EXPECT_EQ(w.windowFor(30 * ms), SpinWindow::floorNs);
  w.sleptLate(-5); // a clock that read early counts as on time
  EXPECT_EQ(w.worstLateNs(), 20'000);
}

} // namespace
} // namespace vexa
