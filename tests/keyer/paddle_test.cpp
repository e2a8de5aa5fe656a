#include <string>
#include <vector>

#include "keyer_fixture.h"

namespace vexa::test {
namespace {

constexpr int frameTicks = 55; // one 60 Hz display frame in 300 us ticks

class PaddleTest : public KeyerTest {
protected:
  void SetUp() override {
    KeyerTest::SetUp();
    setSpeed(30); // dot 133, dash 399, element space 133
    run(200);     // the start-up countdown
    out.ports.clear();
  }
  // Frames with the contacts given per frame.
  void frames(int n, bool left, bool right) {
    for (int i = 0; i < n; ++i) {
      paddlePoll(left, right);
      run(frameTicks);
    }
  }
  // The elements sent, from the key line's mark lengths.
  std::string elements() const {
    std::string s;
    auto e = out.edges(keyLine);
    for (std::size_t i = 0; i + 1 < e.size(); i += 2) {
      const auto len = e[i + 1].first - e[i].first;
      s += len == 134 ? '.' : len == 400 ? '-' : '?';
    }
    return s;
  }
  std::vector<int> lastChar() const {
    std::vector<int> v;
    for (auto c : keyer().lastPaddleChar) {
      v.push_back(c);
      if (c == 0xFF) break;
    }
    return v;
  }
};

TEST_F(PaddleTest, LeftHeldSendsDotsAtFrameSpacing) {
  frames(40, true, false);
  const auto e = out.edges(keyLine);
  ASSERT_GE(e.size(), 8u);
  EXPECT_EQ(elements().substr(0, 4), "....");
  for (std::size_t i = 1; i + 1 < e.size(); i += 2) {
    const auto gap = e[i + 1].first - e[i].first;
    // One element space, then the wait for the next frame's poll.
    EXPECT_GE(gap, 135u);
    EXPECT_LE(gap, 135u + frameTicks);
  }
}

TEST_F(PaddleTest, SqueezeAlternatesStartingOppositeTheLast) {
  struct Case {
    bool firstLeft; // the contact touched alone first
    const char *want;
  } cases[] = {{false, "-.-.-."}, {true, ".-.-.-"}};
  for (const Case &c : cases) {
    SetUp();
    frames(1, c.firstLeft, !c.firstLeft);
    frames(60, true, true);
    EXPECT_EQ(elements().substr(0, 6), c.want) << c.firstLeft;
  }
}

TEST_F(PaddleTest, SqueezeFromIdleStartsWithLeftElement) {
  // Both contacts closed in the same frame: no last element to alternate
  // from, the character starts with the left contact's element.
  struct Case {
    bool ptt, swapped;
    const char *want;
  } cases[] = {{false, false, ".-.-"}, {true, false, ".-.-"}, {false, true, "-.-."}};
  for (const Case &c : cases) {
    SetUp();
    keyer().pttControl = c.ptt;
    setPttDelay(10);
    if (c.swapped) swapPaddle();
    frames(40, true, true);
    EXPECT_EQ(elements().substr(0, 4), c.want) << c.ptt << c.swapped;
  }
}

TEST_F(PaddleTest, SqueezeAfterCompletedElementStartsWithOpposite) {
  frames(1, true, false); // a dot
  run(300);               // the dot and its element space are done; waiting at AAh
  frames(20, true, true);
  EXPECT_EQ(elements().substr(0, 3), ".-.");
}

TEST_F(PaddleTest, ElementMemoryAndLastCharacter) {
  struct Case {
    bool ptt;
    std::vector<int> want;
  } cases[] = {{false, {1, 0, 3, 0, 0xFF}}, {true, {0x55, 1, 0, 3, 0, 0xFF}}};
  for (const Case &c : cases) {
    SetUp();
    keyer().pttControl = c.ptt;
    setPttDelay(200);
    setPttHold(200);
    paddlePoll(true, false); // left: dot
    // Touch the right contact while the dot sounds: one element of memory.
    while (!(keyer().port & keyLine)) keyerTick();
    run(10);
    paddlePoll(false, true);
    runUntilIdle();
    EXPECT_EQ(elements(), ".-") << c.ptt;
    EXPECT_EQ(lastChar(), c.want) << c.ptt;
    EXPECT_EQ(keyer().port, 0);
    EXPECT_EQ(keyer().paddleWrite, 1);
    auto ptt = out.edges(pttLine);
    if (c.ptt) {
      ASSERT_EQ(ptt.size(), 2u);
      // PTT delay before the first element; PTT hold after the end wait.
      EXPECT_EQ(out.edges(keyLine).front().first - ptt[0].first, 666u + 1 + 1);
      EXPECT_GE(ptt[1].first - out.edges(keyLine).back().first, 666u);
    } else {
      EXPECT_TRUE(ptt.empty());
    }
  }
}

TEST_F(PaddleTest, NextCharacterWithinPttHoldIsItsOwn) {
  // With PTT control the keyer stays at the PTT hold after a character; a
  // character keyed then goes on in the same transmission, and its codes
  // alone (not the previous character's as well) are the last character.
  keyer().pttControl = true;
  setPttDelay(10);
  setPttHold(300);
  auto key = [&](std::initializer_list<bool> lefts) {
    for (bool left : lefts) {
      paddlePoll(left, !left);
      for (int i = 0; i < 5000 && !keyer().elementDone; ++i) keyerTick();
      while (keyer().elementDone && (keyer().port & keyLine)) keyerTick();
      run(20);
    }
    // The 1.5-dot wait at the end of the character.
    for (int i = 0; i < 5000 && keyer().lastPaddleChar[0] == code::end; ++i) keyerTick();
  };
  key({true, false}); // A
  EXPECT_EQ(lastChar(), (std::vector<int>{0x55, 1, 0, 3, 0, 0xFF}));
  keyer().lastPaddleChar.fill(code::end); // the decoder took it
  ASSERT_TRUE(keyer().sending);           // the PTT hold
  ASSERT_TRUE(keyer().port & pttLine);
  key({false, true}); // N
  EXPECT_EQ(lastChar(), (std::vector<int>{3, 0, 1, 0, 0xFF}));
  runUntilIdle();
  EXPECT_EQ(elements(), ".--.");
  EXPECT_EQ(out.edges(pttLine).size(), 2u); // one transmission
  EXPECT_EQ(keyer().port, 0);
}

TEST_F(PaddleTest, SwapExchangesContacts) {
  swapPaddle();
  frames(8, true, false);
  EXPECT_EQ(elements().substr(0, 1), "-");
  swapPaddle();
  EXPECT_EQ(keyer().leftPaddleElement, code::dot);
}

TEST_F(PaddleTest, TouchStopsMessageAndStartsOver) {
  sendText("TEST TEST TEST");
  run(3000);
  ASSERT_TRUE(keyer().sending);
  // Squeezing does not interrupt a message; one contact does.
  frames(1, true, true);
  EXPECT_GT(keyer().position, 10);
  frames(1, true, false);
  EXPECT_EQ(keyer().slot, 0);
  EXPECT_FALSE(keyer().port & keyLine);
  out.ports.clear();
  frames(20, true, false);
  runUntilIdle();
  // Two element spaces, then dots; the character starts with a space.
  EXPECT_EQ(elements().substr(0, 2), "..");
  EXPECT_EQ(keyer().lastPaddleChar[0], code::elementSpace);
  EXPECT_FALSE(keyer().sending);
}

TEST_F(PaddleTest, IdlePollReadsScriptedContacts) {
  static bool left;
  left = true;
  setPaddleSource([](bool &l, bool &r) {
    l = left;
    r = false;
    return true;
  });
  keyerIdlePoll();
  run(frameTicks);
  left = false;
  keyerIdlePoll();
  runUntilIdle();
  setPaddleSource(nullptr);
  EXPECT_EQ(elements(), ".");
}

TEST_F(PaddleTest, NoContactsDoNothing) {
  frames(10, false, false);
  EXPECT_FALSE(keyer().sending);
  EXPECT_TRUE(out.ports.empty());
}

} // namespace
} // namespace vexa::test
