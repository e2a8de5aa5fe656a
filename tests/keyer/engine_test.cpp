#include <random>
#include <string>

#include "keyer/switches_windows.h"
#include "keyer_fixture.h"

namespace vexa::test {
namespace {

TEST_F(KeyerTest, TimingFromSpeedAndWeight) {
  struct Case {
    int wpm, weight;
    std::uint32_t dot, dash, elem, chr;
  } cases[] = {
      {30, 50, 133, 399, 133, 399},
      {25, 60, 192, 576, 128, 384},
      {60, 99, 132, 396, 1, 3},
      {1, 1, 80, 240, 7920, 23760},
  };
  for (const Case &c : cases) {
    keyer().weight = c.weight;
    setSpeed(c.wpm);
    EXPECT_EQ(keyer().wpm, c.wpm);
    EXPECT_EQ(keyer().dotTicks, c.dot) << c.wpm << "/" << c.weight;
    EXPECT_EQ(keyer().dashTicks, c.dash);
    EXPECT_EQ(keyer().elementSpaceTicks, c.elem);
    EXPECT_EQ(keyer().charSpaceTicks, c.chr);
  }
  // Out of range: nothing changes.
  keyer().weight = 50;
  setSpeed(30);
  for (int bad : {0, 61, -5}) {
    setSpeed(bad);
    EXPECT_EQ(keyer().wpm, 30);
    EXPECT_EQ(keyer().dotTicks, 133u);
  }
}

TEST_F(KeyerTest, PttTimingInTicks) {
  struct Case {
    int ms;
    std::uint32_t ticks;
  } cases[] = {{200, 666}, {0, 3}, {1, 3}, {65535, 218450}};
  for (const Case &c : cases) {
    setPttDelay(c.ms);
    setPttHold(c.ms);
    EXPECT_EQ(keyer().pttDelayTicks, c.ticks) << c.ms;
    EXPECT_EQ(keyer().pttHoldTicks, c.ticks) << c.ms;
  }
  EXPECT_EQ(intervalTicks(2.0), 6666u);
  EXPECT_EQ(intervalTicks(8.0), 26666u);
  EXPECT_EQ(intervalTicks(-1.0), 0u);
}

TEST_F(KeyerTest, BuiltInTable) {
  auto entry = [](char c) {
    const MorseEntry &e = morseEntry(static_cast<std::uint8_t>(c));
    std::vector<int> v;
    for (int i = 0; i < 16 && (e[i] != 0xFF || c == '%'); ++i) v.push_back(e[i]);
    return v;
  };
  using V = std::vector<int>;
  EXPECT_EQ(entry('A'), (V{1, 0, 3, 2, 9}));
  EXPECT_EQ(entry('I'), (V{1, 0, 1, 0, 2, 9}));
  EXPECT_EQ(entry('M'), (V{3, 0, 3, 0, 2, 9}));
  EXPECT_EQ(entry('N'), (V{3, 0, 1, 0, 2, 9}));
  EXPECT_EQ(entry('E'), (V{1, 2, 9}));
  EXPECT_EQ(entry('0'), (V{3, 0, 3, 0, 3, 0, 3, 0, 3, 2, 9}));
  EXPECT_EQ(entry('.'), entry(','));
  EXPECT_EQ(entry('?'), (V{1, 0, 1, 0, 3, 0, 3, 0, 1, 0, 1, 2, 9}));
  EXPECT_EQ(entry('~'), (V{3, 0, 1, 0, 1, 0, 1, 0, 3, 0, 1, 0, 3, 2, 9}));
  EXPECT_EQ(entry('p'), (V{1, 0, 9}));
  EXPECT_EQ(entry('q'), (V{3, 0, 9}));
  EXPECT_EQ(entry(' '), (V{0, 2, 9}));
  EXPECT_EQ(entry('_'), (V{0, 9}));
  EXPECT_EQ(entry('('), (V{0x10, 0x55, 9}));
  EXPECT_EQ(entry(')'), (V{0x1F, 9}));
  EXPECT_EQ(entry('#'), (V{0xBB}));
  EXPECT_EQ(entry('%'), V(16, 0xEE));
  EXPECT_EQ(entry('@'), (V{0xDD, 0xCC}));
  EXPECT_EQ(entry('<'), (V{0xB0, 0xB1, 0xB2, 0xDD, 0xC1}));
  EXPECT_EQ(entry('|'), (V{0xD1, 0xC1}));
  EXPECT_EQ(entry(']'), (V{4, 5, 9}));
  EXPECT_EQ(entry('{'), V(16, 0x14));
  EXPECT_FALSE(morseDefined('b'));
  EXPECT_FALSE(morseDefined('\x01'));
  EXPECT_TRUE(morseDefined('Z'));
}

TEST_F(KeyerTest, CodeFileDefinitions) {
  const std::string dot = "\xA5";
  struct Case {
    std::string code;
    std::vector<int> slots; // first slots of the entry afterwards
  } cases[] = {
      {dot + "-", {1, 0, 3, 2, 9}},
      {"---", {3, 0, 3, 0, 3, 2, 9}},
      // Other characters leave their slots (here the built-in dot of E).
      {"x-", {1, 2, 3, 2, 9}},
      // Longer than seven elements: cut to seven.
      {std::string(9, '-'), {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 2, 9, 0xFF}},
      {"", {9, 2, 9}},
  };
  for (const Case &c : cases) {
    buildMorseTable();
    setMorseCode('E', c.code);
    const MorseEntry &e = morseEntry('E');
    for (std::size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(e[i], c.slots[i]) << "code '" << c.code << "' slot " << i + 1;
  }
}

TEST_F(KeyerTest, CompileLayoutAndLimits) {
  compileMessage(0, "CQ");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(slotCode(0, 1 + i), morseEntry('C')[i]);
    EXPECT_EQ(slotCode(0, 17 + i), morseEntry('Q')[i]);
  }
  EXPECT_EQ(slotCode(0, 33), 0xFF);

  // 170 characters: 159 compiled, the end code after them.
  compileMessage(1, std::string(170, 'T'));
  EXPECT_EQ(slotCode(1, 158 * 16 + 1), 3);
  EXPECT_EQ(slotCode(1, 159 * 16 + 1), 0xFF);

  // The speed prefix.
  struct Case {
    std::string text;
    int wpm;
    std::uint8_t first;
  } cases[] = {
      {">25E", 25, 1}, {">xxE", 30, 1}, {">61E", 30, 1},
      {">00E", 30, 1}, {">5", 5, 0xFF}, {">", 30, 0xFF},
  };
  for (const Case &c : cases) {
    setSpeed(30);
    compileMessage(2, c.text);
    EXPECT_EQ(keyer().wpm, c.wpm) << c.text;
    EXPECT_EQ(slotCode(2, 1), c.first) << c.text;
  }
}

TEST_F(KeyerTest, SendsCqWithExactKeyLine) {
  setSpeed(30); // dot 133, dash 399, spaces 133 and 399
  sendText("CQ");
  const std::uint64_t ticks = runUntilIdle();
  const std::uint64_t D = 400, d = 134, e = 134, c = 400;
  // Each code takes its wait plus the tick that reads it; the end of
  // character takes one tick. sendText's countdown of 1 puts the first
  // element on tick 2.
  auto want = expectedEdges(2, {{true, D},
                                {false, e},
                                {true, d},
                                {false, e},
                                {true, D},
                                {false, e},
                                {true, d},
                                {false, c + 1},
                                {true, D},
                                {false, e},
                                {true, D},
                                {false, e},
                                {true, d},
                                {false, e},
                                {true, D},
                                {false, c + 1}});
  EXPECT_EQ(out.edges(keyLine), want);
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(keyer().port & keyLine, 0);
  EXPECT_EQ(keyer().position, 1);
  // FFh is the tick after Q's end of character.
  EXPECT_EQ(ticks, want.back().first + c + 1);
  // The side tone follows the key line.
  ASSERT_EQ(out.tones.size() % 2, 1u); // every on has its off, plus the FFh off
  for (std::size_t i = 0; i + 1 < out.tones.size(); i += 2) {
    EXPECT_EQ(out.tones[i].hz, 800);
    EXPECT_EQ(out.tones[i].tick, want[i].first);
    EXPECT_EQ(out.tones[i + 1].tick, want[i + 1].first);
  }
}

TEST_F(KeyerTest, SideToneOffKeepsKeyLine) {
  sideToneKey();
  EXPECT_FALSE(keyer().sideTone);
  EXPECT_EQ(drawPage().code[cellIndex(43, 3)], ' ');
  sendText("E");
  runUntilIdle();
  EXPECT_EQ(out.edges(keyLine).size(), 2u);
  for (auto &t : out.tones) EXPECT_EQ(t.hz, 0);
  sideToneKey();
  EXPECT_EQ(drawPage().code[cellIndex(43, 3)], 'S');
  EXPECT_EQ(drawPage().code[cellIndex(44, 3)], 'T');
  EXPECT_EQ(drawPage().attr[cellIndex(43, 3)], 0xE1);
}

TEST_F(KeyerTest, PttAroundMessage) {
  setPttDelay(200);
  setSpeed(30);
  sendText("(TEST)");
  runUntilIdle();
  auto ptt = out.edges(pttLine);
  auto key = out.edges(keyLine);
  ASSERT_EQ(ptt.size(), 2u);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(ptt[0], (std::pair<std::uint64_t, bool>{2, true}));
  // 55h on tick 3 waits 666 ticks, the end of character takes tick 670.
  EXPECT_EQ(key.front(), (std::pair<std::uint64_t, bool>{3 + 666 + 2, true}));
  // T E S T: 1 + 1 + 3 + 1 marks.
  EXPECT_EQ(key.size(), 12u);
  // PTT off after the last T's character space and end of character.
  EXPECT_EQ(ptt[1].first, key.back().first + 400 + 1);
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(keyer().port, 0);
}

TEST_F(KeyerTest, UndefinedCharacterEndsMessage) {
  sendText("E\x01T");
  runUntilIdle();
  EXPECT_EQ(out.edges(keyLine).size(), 2u); // only the E
}

TEST_F(KeyerTest, CqRepeatMixesSlotsAndStopsAtMax) {
  keyer().loopTicks = intervalTicks(2.0);
  keyer().cqMax = 15;
  keyer().cqRepeatCount = 0;
  compileMessage(1, "E@");
  compileMessage(2, "E@");
  sendText("E@");
  runUntilIdle();
  std::vector<int> slots;
  std::vector<std::uint64_t> starts;
  for (const auto &p : out.ports)
    if (p.value & keyLine) {
      slots.push_back(p.slot);
      starts.push_back(p.tick);
    }
  ASSERT_EQ(slots.size(), 15u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(slots[static_cast<std::size_t>(i)], 0) << i;
  bool other = false;
  for (std::size_t i = 5; i < slots.size(); ++i) other |= slots[i] != 0;
  EXPECT_TRUE(other) << "the later sendings come from random slots";
  // E (dot, char space, 9), DDh wait, CCh: 134 + 400 + 1 + 6667 + 1.
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 7203u);
  EXPECT_EQ(keyer().cqRepeatCount, 15);
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(keyer().slot, 0);
}

TEST_F(KeyerTest, RepeatCountAlreadyPastMaxStillEnds) {
  keyer().cqMax = 3;
  keyer().cqRepeatCount = 7;
  keyer().loopTicks = 10;
  sendText("E@");
  runUntilIdle(100000);
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(out.edges(keyLine).size(), 2u);
}

TEST_F(KeyerTest, TriggerLoop) {
  keyer().voiceLoopTicks = intervalTicks(8.0);
  keyer().cqMax = 3;
  keyer().cqRepeatCount = 0;
  sendText("]|");
  runUntilIdle();
  auto trig = out.edges(triggerLine);
  ASSERT_EQ(trig.size(), 6u);
  for (std::size_t i = 0; i < trig.size(); i += 2)
    EXPECT_EQ(trig[i + 1].first - trig[i].first, 101u);
  // Off, element space, end of character, the 8 s wait, repeat.
  EXPECT_EQ(trig[2].first - trig[1].first, 134u + 1 + 26667 + 1);
  EXPECT_TRUE(out.edges(keyLine).empty());
}

TEST_F(KeyerTest, SkipCallJumpsPastCallField) {
  // "E" then a ten-character call field of "%", then "T".
  keyer().callFieldStart = 2;
  sendText("E%%%%%%%%%%T");
  runUntilIdle();
  EXPECT_EQ(out.edges(keyLine).size(), 4u); // E and T
  EXPECT_EQ(keyer().callFieldStart, 0);
}

TEST_F(KeyerTest, StopAndPortOperations) {
  sendText("(TEST");
  run(50);
  EXPECT_TRUE(keyer().port & pttLine);
  stopSending();
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(keyer().port, 0);
  EXPECT_EQ(out.tones.back().hz, 0);
  setPtt(true);
  EXPECT_EQ(keyer().port, 0x08);
  togglePtt();
  EXPECT_EQ(keyer().port, 0x00);
  togglePtt();
  EXPECT_EQ(keyer().port, 0x08);
  const auto before = hp.monotonicMs();
  pulseTrigger();
  EXPECT_EQ(hp.monotonicMs() - before, 30);
  ASSERT_GE(out.ports.size(), 2u);
  EXPECT_EQ(out.ports[out.ports.size() - 2].value, 0x80);
  EXPECT_EQ(out.ports.back().value, 0x00);
  setPtt(true);
  resetPrinterPort();
  EXPECT_EQ(keyer().port, 0);
}

TEST_F(KeyerTest, SpeedKeysAndSwitch) {
  auto shown = [] {
    std::string s;
    for (int c = 48; c <= 50; ++c) s += static_cast<char>(drawPage().code[cellIndex(c, 3)]);
    return s;
  };
  setSpeed(30);
  keyer().secondSpeed = 20;
  switchSpeedKey();
  EXPECT_EQ(keyer().wpm, 20);
  EXPECT_EQ(keyer().savedSpeed, 30);
  EXPECT_EQ(shown().substr(0, 3), "20 ");
  switchSpeedKey();
  EXPECT_EQ(keyer().wpm, 30);
  EXPECT_EQ(keyer().savedSpeed, 0);
  EXPECT_EQ(shown(), "30 ");
  EXPECT_EQ(drawPage().attr[cellIndex(48, 3)], 0xE1);
  // Second speed equal to the current one.
  keyer().secondSpeed = 30;
  switchSpeedKey();
  EXPECT_EQ(keyer().wpm, 30);
  EXPECT_EQ(keyer().dotTicks, 133u);
  switchSpeedKey();
  EXPECT_EQ(keyer().wpm, 30);

  setSpeed(60);
  speedUpKey();
  EXPECT_EQ(keyer().wpm, 60);
  setSpeed(1);
  speedDownKey();
  EXPECT_EQ(keyer().wpm, 1);
  EXPECT_EQ(shown().substr(0, 2), "1 ");
  speedUpKey();
  EXPECT_EQ(keyer().wpm, 2);
}

TEST_F(KeyerTest, TypeAheadHoldsAndWraps) {
  // Keyboard sending: slot 0 starts with a hold, typed characters fill
  // blocks ahead of the keyer, which waits at the next hold.
  slotCode(0, 1) = code::hold;
  keyer().sending = true;
  run(100);
  EXPECT_TRUE(out.edges(keyLine).empty());
  appendTypedCode('E');
  appendTypedCode('T');
  run(5000);
  EXPECT_EQ(out.edges(keyLine).size(), 4u);
  EXPECT_TRUE(keyer().sending);
  EXPECT_EQ(keyer().position, 2 * 16 + 1);
  EXPECT_EQ(slotCode(0, 2 * 16 + 1), code::hold);
  // The block counter wraps after 160 and the keyer follows.
  keyer().typeAheadBlock = 160;
  stopSending();
  keyer().position = 159 * 16 + 1;
  keyer().sending = true;
  appendTypedCode('E');
  EXPECT_EQ(keyer().typeAheadBlock, 1);
  EXPECT_EQ(slotCode(0, 1), code::hold);
  run(5000);
  EXPECT_EQ(keyer().position, 1);
  EXPECT_TRUE(keyer().sending);
}

TEST_F(KeyerTest, AdvanceMatchesTickByTick) {
  // The driver skips ahead with keyerAdvance; it must do exactly what as
  // many single ticks do, including waits at holds, PTT hold and the
  // paddle end.
  auto scenario = [&](bool batched, std::uint32_t seed) {
    SetUp();
    out.ports.clear();
    out.tones.clear();
    keyer().pttControl = true;
    setPttHold(5);
    keyer().loopTicks = 700;
    keyer().cqMax = 7;
    compileMessage(1, "(T)@");
    compileMessage(2, "N@");
    struct Snapshot {
      std::uint64_t tick;
      int pos, slot;
      bool sending;
    };
    std::vector<Snapshot> snaps;
    auto step = [&](std::uint64_t n) {
      if (batched) {
        keyerAdvance(n);
      } else {
        for (std::uint64_t i = 0; i < n; ++i) keyerTick();
      }
      snaps.push_back({keyer().tickCount, keyer().position, keyer().slot, keyer().sending});
    };
    sendText("(CQ@");
    std::minstd_rand chunks(seed + 1);
    for (int i = 0; i < 400; ++i) step(chunks() % 700);
    // Paddle: a few frames with contacts.
    for (int f = 0; f < 40; ++f) {
      paddlePoll(f % 7 < 3, f % 5 == 1);
      step(55);
    }
    for (int i = 0; i < 200; ++i) step(chunks() % 300);
    return std::make_pair(out.ports, snaps.size());
  };
  for (std::uint32_t seed : {1u, 7u, 99u}) {
    auto a = scenario(false, seed);
    auto b = scenario(true, seed);
    ASSERT_GT(a.first.size(), 40u);
    ASSERT_EQ(a.first.size(), b.first.size()) << seed;
    for (std::size_t i = 0; i < a.first.size(); ++i) {
      EXPECT_EQ(a.first[i].tick, b.first[i].tick) << seed << " change " << i;
      EXPECT_EQ(a.first[i].value, b.first[i].value) << seed << " change " << i;
    }
  }
}

// A driver that stands in for the real one: the clock is a tick number
// the test sets, and wakes are counted.
std::uint64_t fakeClock = 0;
int fakeWakes = 0;
void fakeCatchUp() {
  if (fakeClock > keyer().tickCount) keyerAdvanceQuietLocked(fakeClock - keyer().tickCount);
}
void fakeWake() { ++fakeWakes; }
int fakeNotifies = 0;
void fakeNotify() { ++fakeNotifies; }

TEST_F(KeyerTest, WithADriverOnlyTheDriverWritesThePort) {
  fakeClock = 0;
  fakeWakes = 0;
  fakeNotifies = 0;
  setKeyerClockHooks({fakeCatchUp, fakeWake, fakeNotify});
  setSpeed(30); // dot 133 ticks
  sendText("E");
  EXPECT_EQ(fakeWakes, 1);
  EXPECT_TRUE(out.ports.empty());
  keyerAdvance(2); // the driver: key on at tick 2
  ASSERT_EQ(out.ports.size(), 1u);
  EXPECT_EQ(out.ports[0].tick, 2u);

  // The driver is late: the key-off edge (tick 136) is due, the driver has
  // not run. A main-thread change brings the engine only up to the tick
  // before that edge and writes nothing itself.
  fakeClock = 150;
  togglePtt();
  EXPECT_EQ(out.ports.size(), 1u);
  EXPECT_EQ(keyer().tickCount, 135u);
  EXPECT_TRUE(keyer().portPending);
  EXPECT_EQ(keyer().port, keyLine | pttLine); // the remembered value is at once
  EXPECT_EQ(keyerTicksToNextAction(), 1u);
  EXPECT_EQ(fakeWakes, 2);
  // The driver writes both at their tick, the change first.
  keyerAdvance(fakeClock - keyer().tickCount);
  ASSERT_EQ(out.ports.size(), 3u);
  EXPECT_EQ(out.ports[1].tick, 136u);
  EXPECT_EQ(out.ports[1].value, keyLine | pttLine);
  EXPECT_EQ(out.ports[2].tick, 136u);
  EXPECT_EQ(out.ports[2].value, pttLine);

  EXPECT_EQ(fakeNotifies, 0);
  keyerAdvance(1000); // the driver to the end of the message
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(fakeNotifies, 1); // the main thread's key wait is told

  // Idle: a change lands on the tick it is made at and goes out at the
  // next one; a lock that changes nothing wakes no one.
  fakeClock = 5000;
  { KeyerLock lock(keyerMutex()); }
  EXPECT_EQ(keyer().tickCount, 5000u);
  const int wakes = fakeWakes;
  { KeyerLock lock(keyerMutex()); }
  EXPECT_EQ(fakeWakes, wakes);
  const std::size_t written = out.ports.size();
  setPtt(false);
  EXPECT_EQ(out.ports.size(), written);
  EXPECT_EQ(keyerTicksToNextAction(), 1u);
  keyerAdvance(1);
  ASSERT_EQ(out.ports.size(), written + 1);
  EXPECT_EQ(out.ports.back().tick, 5001u);
  EXPECT_EQ(out.ports.back().value, 0u);
  EXPECT_FALSE(keyer().portPending);
  EXPECT_EQ(keyerTicksToNextAction(), keyerNever);

  // Without a driver the operations write at once, as tests and the
  // clockless engine expect.
  setKeyerClockHooks({});
  setPtt(true);
  EXPECT_EQ(out.ports.size(), written + 2);
}

TEST_F(KeyerTest, NextActionCountsTheWait) {
  setSpeed(30);
  EXPECT_EQ(keyerTicksToNextAction(), keyerNever);
  sendText("E");
  EXPECT_EQ(keyerTicksToNextAction(), 2u);
  keyerAdvance(2);
  EXPECT_TRUE(keyer().port & keyLine);
  EXPECT_EQ(keyerTicksToNextAction(), 134u);
  keyerAdvance(133);
  EXPECT_TRUE(keyer().port & keyLine);
  keyerAdvance(1);
  EXPECT_FALSE(keyer().port & keyLine);
  slotCode(0, 1) = code::hold;
  resetPosition();
  keyer().sending = true;
  keyerAdvance(1);
  EXPECT_EQ(keyerTicksToNextAction(), keyerNever);
}

} // namespace
} // namespace vexa::test
