#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "keyer/keyer.h"
#include "platform/headless.h"
#include "screen/cells.h"

namespace vexa::test {

// Records every line and tone change with the tick it happened at.
struct RecordingOutput : KeyerOutput {
  struct Port {
    std::uint64_t tick;
    std::uint8_t value;
    int slot;
  };
  struct Tone {
    std::uint64_t tick;
    int hz; // 0 = off
  };
  std::vector<Port> ports;
  std::vector<Tone> tones;

  void writePort(std::uint8_t value) override {
    ports.push_back({keyer().tickCount, value, keyer().slot});
  }
  void toneOn(int hz) override { tones.push_back({keyer().tickCount, hz}); }
  void toneOff() override { tones.push_back({keyer().tickCount, 0}); }

  // Changes of one line: (tick, on) each time the line's state changes.
  std::vector<std::pair<std::uint64_t, bool>> edges(std::uint8_t line) const {
    std::vector<std::pair<std::uint64_t, bool>> out;
    bool on = false;
    for (const Port &p : ports) {
      const bool now = (p.value & line) != 0;
      if (now != on) out.push_back({p.tick, now});
      on = now;
    }
    return out;
  }
};

class KeyerTest : public ::testing::Test {
protected:
  HeadlessPlatform hp;
  ScopedPlatform scoped{hp};
  RecordingOutput out;

  void SetUp() override {
    resetScreen();
    setKeyerClockHooks({});
    setKeyerOutput(nullptr);
    buildMorseTable();
    startKeyer();
    seedKeyerRandom(12345);
    setKeyerOutput(&out);
  }
  void TearDown() override {
    setKeyerOutput(nullptr);
    setKeyerClockHooks({});
  }

  // Ticks until sending stops (or the limit); returns the ticks run.
  std::uint64_t runUntilIdle(std::uint64_t limit = 10'000'000) {
    std::uint64_t n = 0;
    while (keyer().sending && n < limit) {
      keyerTick();
      ++n;
    }
    return n;
  }
  void run(std::uint64_t ticks) {
    for (std::uint64_t i = 0; i < ticks; ++i) keyerTick();
  }
};

// Expected key-line edges from a list of marks and spaces in ticks, each
// lasting its count plus the tick that starts it, from the first key-on.
inline std::vector<std::pair<std::uint64_t, bool>>
expectedEdges(std::uint64_t firstOn, const std::vector<std::pair<bool, std::uint64_t>> &parts) {
  std::vector<std::pair<std::uint64_t, bool>> out;
  std::uint64_t t = firstOn;
  for (auto [on, len] : parts) {
    if (out.empty() || out.back().second != on) out.push_back({t, on});
    t += len;
  }
  return out;
}

} // namespace vexa::test
