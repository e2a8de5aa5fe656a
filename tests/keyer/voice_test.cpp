// Voice messages on the keyer with the recording fake player: which
// recordings start-up loads, the numbering, the PTT line around a
// recording, restart and stop, and the voice CQ loop's codes.
#include <gtest/gtest.h>

#include <cstring>

#include "keyer/messages.h"
#include "keyer/voice.h"
#include "keyer_fixture.h"
#include "support/wav_file.h"
#include "support/work_dir.h"

namespace vexa::test {
namespace {

constexpr std::int64_t tickNs = 300'000;

class VoiceTest : public KeyerTest {
protected:
  TempWorkDir dir{"vexa-voice"};
  FakeVoicePlayer player;

  void SetUp() override {
    KeyerTest::SetUp();
    resetMessageSettings();
    resetVoiceSettings();
    resetVoice();
    voiceSettings().soundOn = true;
  }
  void TearDown() override {
    resetVoice();
    KeyerTest::TearDown();
  }
  // A recording of `frames` samples at 48 kHz under this name.
  static void record(const std::string &name, int frames) {
    writeBytes(name, wav48k(testVoice(frames)));
  }
  static void name(int set, int n, const std::string &file) {
    messageSettings()
        .voiceMessages[static_cast<std::size_t>(set)][static_cast<std::size_t>(n)]
        .file = file;
  }
  // Set 1 messages 1..8 and set 2 message 3 recorded, 100 ms each.
  VoiceStartup loadAll() {
    record("m.wav", 4800);
    for (int n = 1; n <= 8; ++n) name(1, n, "m.wav");
    name(2, 3, "m.wav");
    name(2, 8, "m.wav");
    return startVoice(&player);
  }
  // Ticks of a call's time on the engine's own clock.
  static std::uint64_t tickOf(const FakeVoicePlayer::Call &c) {
    return static_cast<std::uint64_t>(c.atNs / tickNs);
  }
  void withPtt(int delayMs, int holdMs) {
    keyer().pttControl = true;
    setPttDelay(delayMs);
    setPttHold(holdMs);
  }
};

TEST_F(VoiceTest, StartUpLoadsEveryNamedRecordingOnce) {
  record("cq.wav", 9600);
  record("Answer.WAV", 4800);
  writeBytes("broken.wav", "RIFF and nothing more");
  name(1, 1, "cq.wav");
  name(1, 2, "answer.wav"); // the name is looked up without regard to case
  name(1, 3, "cq.wav");     // the same file again: loaded once
  name(2, 3, "Answer.WAV");
  name(1, 4, "broken.wav");
  name(1, 5, "missing.wav");
  name(1, 9, "cq.wav"); // message 9 is never played, so never loaded
  const VoiceStartup r = startVoice(&player);
  EXPECT_TRUE(r.asked);
  EXPECT_TRUE(r.detected);
  EXPECT_EQ(r.loaded, 2);
  EXPECT_EQ(r.problems,
            (std::vector<std::string>{"broken.wav: not a WAV file",
                                      std::string("missing.wav: ") + std::strerror(ENOENT)}));
  EXPECT_TRUE(messageSettings().voiceEnabled);
  const std::vector<std::pair<int, std::size_t>> lengths = {
      {0, 9600}, // no VFCQ line: message 1 of set 1
      {1, 9600}, {2, 4800}, {3, 9600}, {13, 4800}, {4, 0}, {5, 0}, {9, 0}, {11, 0}};
  for (auto [number, length] : lengths) {
    EXPECT_EQ(player.recordingLength(number), length) << number;
    EXPECT_EQ(voiceRecorded(number), length > 0) << number;
  }
  EXPECT_EQ(voiceLengthTicks(2), 334u); // 100 ms in 300 us ticks, rounded up
}

TEST_F(VoiceTest, TheVoiceCqLineNamesMessageZero) {
  record("cq.wav", 9600);
  record("long cq.wav", 2400);
  name(1, 1, "cq.wav");
  voiceSettings().cqFile = "long cq.wav";
  ASSERT_TRUE(startVoice(&player).detected);
  EXPECT_EQ(player.recordingLength(0), 2400u);
  EXPECT_EQ(player.recordingLength(1), 9600u);

  // A VFCQ file that cannot be read leaves the CQ message silent; it does
  // not fall back on message 1.
  voiceSettings().cqFile = "gone.wav";
  FakeVoicePlayer other;
  const VoiceStartup r = startVoice(&other);
  EXPECT_EQ(r.loaded, 1);
  EXPECT_EQ(other.recordingLength(0), 0u);
  EXPECT_EQ(r.problems.size(), 1u);
}

TEST_F(VoiceTest, RecordingsAreLookedForBesideTheConfigurationFile) {
  std::filesystem::create_directory("cfg");
  record("cfg/qrz.wav", 480);
  voiceSettings().directory = "cfg";
  name(1, 6, "qrz.wav");
  EXPECT_TRUE(startVoice(&player).detected);
  EXPECT_EQ(player.recordingLength(6), 480u);
}

TEST_F(VoiceTest, WithoutPlayerOrRecordingsVoiceStaysOff) {
  record("m.wav", 480);
  writeBytes("bad.wav", "");
  struct Case {
    const char *what;
    bool soundOn;
    bool player;
    std::string file;
    bool asked;
    std::size_t problems;
  };
  const std::vector<Case> cases = {
      {"no SOUND ON: nothing looked at", false, true, "m.wav", false, 0},
      {"no audio output", true, false, "m.wav", true, 1},
      {"no VF file named", true, true, "", true, 0},
      {"the only file broken", true, true, "bad.wav", true, 1},
  };
  for (const Case &c : cases) {
    resetMessageSettings();
    voiceSettings().soundOn = c.soundOn;
    name(1, 1, c.file);
    FakeVoicePlayer p;
    const VoiceStartup r = startVoice(c.player ? &p : nullptr);
    EXPECT_EQ(r.asked, c.asked) << c.what;
    EXPECT_FALSE(r.detected) << c.what;
    EXPECT_EQ(r.loaded, 0) << c.what;
    EXPECT_EQ(r.problems.size(), c.problems) << c.what;
    EXPECT_FALSE(messageSettings().voiceEnabled) << c.what;
    EXPECT_EQ(p.recordingLength(1), 0u) << c.what;
    playVoiceMessage(1, 1);
    EXPECT_TRUE(p.calls().empty()) << c.what;
    EXPECT_FALSE(voicePlaying()) << c.what;
  }
}

TEST_F(VoiceTest, MessageNumbers) {
  ASSERT_TRUE(loadAll().detected);
  const std::vector<std::tuple<int, int, int>> cases = {
      {1, 1, 1},
      {1, 3, 3},
      {1, 8, 8},
      {2, 3, 13},
      {2, 8, 18},
      // Out of range: nothing at all.
      {1, 9, -1},
      {1, 0, -1},
      {0, 1, -1},
      {3, 1, -1},
      // In range but without a recording: nothing either.
      {2, 1, -1}};
  for (auto [set, n, number] : cases) {
    player.clearCalls();
    playVoiceMessage(set, n);
    const auto played = player.played();
    if (number < 0) {
      EXPECT_TRUE(played.empty()) << set << "/" << n;
    } else {
      EXPECT_EQ(played, std::vector<int>{number}) << set << "/" << n;
    }
  }
  player.clearCalls();
  playVoiceCq();
  EXPECT_EQ(player.played(), std::vector<int>{0});
}

TEST_F(VoiceTest, WithoutPttControlTheRecordingStartsAtOnceAndTheLinesStayOff) {
  ASSERT_TRUE(loadAll().detected);
  run(1000);
  playVoiceMessage(1, 2);
  ASSERT_EQ(player.calls().size(), 1u);
  EXPECT_EQ(tickOf(player.calls()[0]), 1000u);
  run(333);
  EXPECT_TRUE(voicePlaying());
  run(1);
  EXPECT_FALSE(voicePlaying());
  EXPECT_TRUE(out.ports.empty());
}

TEST_F(VoiceTest, PttGoesOnTheDelayBeforeTheRecordingAndOffTheHoldAfterIt) {
  ASSERT_TRUE(loadAll().detected);
  withPtt(200, 100);          // 666 and 333 ticks
  player.latency = 3'000'000; // the sound card's buffer: 10 ticks more of hold
  ASSERT_TRUE(startVoice(&player).detected);
  run(50);
  playVoiceMessage(1, 4);
  ASSERT_EQ(player.calls().size(), 1u);
  const std::uint64_t start = tickOf(player.calls()[0]);
  EXPECT_EQ(start, 50u + 666);
  EXPECT_TRUE(voicePlaying()); // from the request on, the delay included
  keyerAdvance(20000);
  const auto ptt = out.edges(pttLine);
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_EQ(ptt[0], (std::pair<std::uint64_t, bool>{50, true}));
  EXPECT_EQ(ptt[1], (std::pair<std::uint64_t, bool>{start + 334 + 10 + 333, false}));
  EXPECT_FALSE(voicePlaying());
}

TEST_F(VoiceTest, TheEngineRunByStretchesMatchesTickByTick) {
  // The real-time driver runs the engine in stretches up to the next tick
  // that acts; a recording's PTT hold must end on its tick either way.
  ASSERT_TRUE(loadAll().detected);
  withPtt(200, 200);
  auto script = [&](bool byTicks) {
    out.ports.clear();
    const std::uint64_t t0 = keyer().tickCount;
    playVoiceMessage(1, 1);
    sendText("<"); // and the voice CQ loop over it, twice
    keyer().cqMax = 2;
    keyer().cqRepeatCount = 0;
    keyer().loopTicks = 5000;
    std::uint64_t ran = 0;
    while (ran < 30000) {
      std::uint64_t step = 1;
      if (!byTicks) {
        const std::uint64_t next = keyerTicksToNextAction();
        step = next == keyerNever ? 30000 - ran : std::min<std::uint64_t>(next, 30000 - ran);
      }
      keyerAdvance(step);
      ran += step;
    }
    std::vector<std::pair<std::uint64_t, bool>> e;
    for (auto [t, on] : out.edges(pttLine)) e.push_back({t - t0, on});
    return e;
  };
  const auto stretches = script(false);
  const auto ticks = script(true);
  EXPECT_EQ(stretches, ticks);
  EXPECT_EQ(stretches.size(), 4u); // keyed for each of the two sendings
}

TEST_F(VoiceTest, ARequestWhilePlayingRestarts) {
  ASSERT_TRUE(loadAll().detected);
  withPtt(200, 200);
  playVoiceMessage(1, 1); // at tick 0: PTT on, sound from 666
  run(100);
  playVoiceMessage(1, 2); // within the delay: from 666 still
  run(900);
  playVoiceMessage(1, 3); // keyed already: at once
  const auto calls = player.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(tickOf(calls[0]), 666u);
  EXPECT_EQ(tickOf(calls[1]), 666u);
  EXPECT_EQ(tickOf(calls[2]), 1000u);
  keyerAdvance(5000);
  const auto ptt = out.edges(pttLine);
  ASSERT_EQ(ptt.size(), 2u); // one transmission
  EXPECT_EQ(ptt[1].first, 1000u + 334 + 666);
}

TEST_F(VoiceTest, StopEndsPlaybackAndUnkeysAfterTheFade) {
  ASSERT_TRUE(loadAll().detected);
  EXPECT_FALSE(stopVoiceIfPlaying());
  withPtt(50, 500);
  playVoiceMessage(1, 1);
  run(300);
  EXPECT_TRUE(stopVoiceIfPlaying());
  EXPECT_FALSE(voicePlaying());
  EXPECT_FALSE(stopVoiceIfPlaying()); // nothing left to stop
  const auto calls = player.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].play);
  EXPECT_EQ(tickOf(calls[1]), 300u);
  keyerAdvance(2000);
  const auto ptt = out.edges(pttLine);
  ASSERT_EQ(ptt.size(), 2u);
  // The 4 ms fade (14 ticks) and the tick after, not the 500 ms hold.
  EXPECT_EQ(ptt[1].first, 300u + 1 + 14);
}

TEST_F(VoiceTest, APttLineKeyedByOthersIsLeftToThem) {
  ASSERT_TRUE(loadAll().detected);
  withPtt(200, 200);
  // The operator keyed the transmitter: the recording starts at once and
  // the line stays on after it.
  togglePtt();
  run(10);
  playVoiceMessage(1, 1);
  EXPECT_EQ(tickOf(player.calls()[0]), 10u);
  keyerAdvance(3000);
  EXPECT_EQ(out.edges(pttLine).size(), 1u);
  togglePtt();

  // A CW message that keys the line during the hold takes it over: the
  // recording's hold does not cut it off.
  out.ports.clear();
  playVoiceMessage(1, 1);
  keyerAdvance(666 + 334 + 10);
  sendText("(EEEEEEEEEEEEEEEEEEEE)");
  keyerAdvance(400);
  EXPECT_NE(keyer().port & pttLine, 0);
  runUntilIdle();
  EXPECT_EQ(keyer().port & pttLine, 0);
}

TEST_F(VoiceTest, VoiceCqLoopPlaysWaitsAndRepeats) {
  ASSERT_TRUE(loadAll().detected);
  keyer().loopTicks = 10;
  keyer().cqMax = 2;
  keyer().cqRepeatCount = 0;
  // The CQ loop's start: message 0 asked for, then "<" on the keyer.
  playVoiceCq();
  sendText("<");
  const std::uint64_t ran = runUntilIdle();
  const auto calls = player.calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto &c : calls) EXPECT_EQ(c.number, 0);
  // B0h restarts it at once (the second request right after the first),
  // waits 100 ticks; B1h 20; B2h holds until the recording (334 ticks) is
  // over; DDh waits the loop interval; C1h repeats.
  EXPECT_EQ(tickOf(calls[0]), 0u);
  EXPECT_EQ(tickOf(calls[1]), 2u); // sendText's first tick only counts down
  EXPECT_EQ(tickOf(calls[2]) - tickOf(calls[1]), 334u + 1 + 11 + 1);
  EXPECT_EQ(ran, 1 + 2 * (334u + 1 + 11 + 1));
  EXPECT_TRUE(out.ports.empty());
}

TEST_F(VoiceTest, VoiceCqLoopUnkeysBetweenCalls) {
  ASSERT_TRUE(loadAll().detected);
  withPtt(100, 100); // 333 ticks each
  keyer().loopTicks = intervalTicks(2.0);
  keyer().cqMax = 3;
  keyer().cqRepeatCount = 0;
  sendText("<");
  runUntilIdle();
  const auto ptt = out.edges(pttLine);
  ASSERT_EQ(ptt.size(), 6u);
  for (std::size_t i = 0; i < ptt.size(); i += 2) {
    // Keyed for the delay, the recording and the hold of each call, and
    // listening through the rest of the loop interval.
    EXPECT_EQ(ptt[i + 1].first - ptt[i].first, 333u + 334 + 333);
    if (i + 2 < ptt.size()) {
      EXPECT_GT(ptt[i + 2].first - ptt[i + 1].first, 5000u);
    }
  }
}

TEST_F(VoiceTest, AMessageKeyEndsTheCqLoopInsteadOfCallingOverTheQso) {
  ASSERT_TRUE(loadAll().detected);
  withPtt(100, 100);
  keyer().loopTicks = intervalTicks(2.0);
  keyer().cqMax = 15;
  keyer().cqRepeatCount = 0;
  playVoiceCq();
  sendText("<");
  keyerAdvance(2000); // the first call over, listening
  playVoiceMessage(1, 2);
  EXPECT_FALSE(keyer().sending);
  keyerAdvance(50000);
  EXPECT_EQ(player.played(), (std::vector<int>{0, 0, 2}));
  EXPECT_EQ(keyer().port, 0);

  // A CW message keyed with PTT (a commit's message 3 in SSB) gives its
  // PTT line to the recording, which unkeys it after its hold.
  out.ports.clear();
  sendText("(EEEEEEEEEEEEEEEEEEEEEEEEE)");
  keyerAdvance(1000);
  ASSERT_NE(keyer().port & pttLine, 0);
  const std::uint64_t at = keyer().tickCount;
  playVoiceMessage(1, 3);
  EXPECT_EQ(tickOf(player.calls().back()), at); // keyed already: at once
  keyerAdvance(5000);
  const auto ptt = out.edges(pttLine);
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_EQ(ptt[1].first, at + 334 + 333);
  EXPECT_TRUE(out.edges(keyLine).empty() || out.edges(keyLine).back().second == false);
}

TEST_F(VoiceTest, FakePlayerRecordsItsCalls) {
  FakeVoicePlayer p;
  p.play(3, 10);
  p.stop(20);
  p.play(13, 30);
  EXPECT_EQ(p.played(), (std::vector<int>{3, 13}));
  EXPECT_EQ(p.stops(), 1);
  ASSERT_EQ(p.calls().size(), 3u);
  EXPECT_EQ(p.calls()[1].atNs, 20);
  p.clearCalls();
  EXPECT_TRUE(p.calls().empty());
}

} // namespace
} // namespace vexa::test
