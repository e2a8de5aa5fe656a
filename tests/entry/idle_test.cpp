// The logger's idle turn asks the platform for the next turn only when
// something needs one: the -CL clock at its next second, a paddle at its
// next frame; nothing otherwise, so the key waits sleep.
#include <gtest/gtest.h>

#include "entry/idle.h"
#include "keyer/keyer.h"
#include "link/link_settings.h"
#include "platform/headless.h"
#include "screen/cells.h"

namespace vexa::test {
namespace {

class IdleTurn : public ::testing::Test {
protected:
  IdleTurn() : scoped_(hp_) {
    resetScreen();
    resetLinkSettings();
    resetClock();
  }
  ~IdleTurn() override {
    setPaddleSource(nullptr);
    resetLinkSettings();
    resetClock();
  }
  std::int64_t due() { return hp_.wakeSources().earliestDue(); }

  HeadlessPlatform hp_;
  ScopedPlatform scoped_;
};

TEST_F(IdleTurn, NothingToDoAsksForNoTurn) {
  loggerIdleTurn();
  EXPECT_EQ(due(), -1);
  EXPECT_EQ(rowText(1, 71, 78), std::string(8, ' '));
}

TEST_F(IdleTurn, ClockWakesAtEachNextSecond) {
  linkSettings().clockDisplay = true;
  hp_.advanceMs(250); // 12:34:00.25
  loggerIdleTurn();
  EXPECT_EQ(rowText(1, 71, 78), "12:34:00");
  // The next second begins 750 ms on; never before it.
  EXPECT_EQ(due(), hp_.monotonicMs() + 752);
  // Turns in between draw nothing new and keep the same time to wake.
  hp_.advanceMs(400);
  loggerIdleTurn();
  EXPECT_EQ(due(), hp_.monotonicMs() + 352);
  hp_.advanceMs(352);
  loggerIdleTurn();
  EXPECT_EQ(rowText(1, 71, 78), "12:34:01");
}

bool contactsOpen(bool &left, bool &right) {
  left = right = false;
  return true;
}

TEST_F(IdleTurn, OpenPaddleIsPolledOnceAFrame) {
  setPaddleSource(&contactsOpen);
  loggerIdleTurn();
  EXPECT_EQ(due(), hp_.monotonicMs() + 16);
  linkSettings().clockDisplay = true;
  loggerIdleTurn();
  EXPECT_EQ(due(), hp_.monotonicMs() + 16); // the earlier of the two
  setPaddleSource(nullptr);
  linkSettings().clockDisplay = false;
  loggerIdleTurn();
  EXPECT_EQ(due(), -1);
}

} // namespace
} // namespace vexa::test
