// The logger's idle turn asks the platform for the next turn only when
// something needs one: the -CL clock at its next second, a paddle at its
// next frame; nothing otherwise, so the key waits sleep.
#include <gtest/gtest.h>

#include "entry/idle.h"
#include "entry/rig_follow.h"
#include "keyer/keyer.h"
#include "link/link_settings.h"
#include "log/record.h"
#include "platform/headless.h"
#include "platform/rig.h"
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

// A change of the radio that comes within the line's redraw interval is
// drawn when the interval is over: the idle turn wakes for it, it does not
// wait for the next key.
TEST_F(IdleTurn, HeldBackRigLineIsDrawnWhenItsTimeComes) {
  HeadlessRig radio;
  setRig(&radio);
  resetRigFollow();
  QsoRecord r = blankRecord();
  r.band = 2;
  RigStatus s;
  s.link = RigLink::connected;
  s.frequencyHz = 7'012'000;
  s.mode = RigMode::cw;
  radio.post(s);
  EXPECT_TRUE(followRig(r));
  EXPECT_EQ(rigLineDueMs(), -1);
  s.frequencyHz = 7'013'000;
  radio.post(s);
  hp_.advanceMs(50);
  takeRigNews();
  EXPECT_FALSE(followRig(r)); // held back: 50 ms after the last draw
  loggerIdleTurn();
  EXPECT_EQ(due(), hp_.monotonicMs() + rigRedrawMs - 50);
  hp_.advanceMs(rigRedrawMs - 50);
  EXPECT_TRUE(followRig(r));
  EXPECT_EQ(rigLineDueMs(), -1);
  setRig(nullptr);
  resetRigFollow();
}

} // namespace
} // namespace vexa::test
