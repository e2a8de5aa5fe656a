// The voice keys of the entry form on the headless platform, with the
// recording fake player and the keyer driven tick by tick from the
// script's idle turns: which recordings the keys play, the labels on the
// bottom row, ESC, TAB and the voice CQ loop; CW where voice is not in use.
#include "entry_fixture.h"
#include "keyer/keyer_fixture.h"
#include "keyer/messages.h"
#include "keyer/voice.h"
#include "support/morse_decode.h"
#include "support/wav_file.h"

namespace vexa::test {
namespace {

constexpr KeyCode kM = 0x2F6D, kF = 0x2066, kZ = 0x297A, kCtrlZ = 0x291A;
constexpr std::uint64_t ticksPerIdle = 33;

const char *const voiceConfig =
    "MYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\nSOUND ON\r\nCQMAX 2\r\nLOOP 0.1\r\n"
    "F3_A TU $M\r\nF3_B QRZ\r\n"
    "VF1_A CQ long.wav\r\nVF2_A 59 tu.wav\r\nVF3_A TU tu.wav\r\nVF4_A LONG long.wav\r\n"
    "VF8_A WKD tu.wav\r\nVF3_B TU-B tu.wav\r\nVFCQ tu.wav\r\n";

class VoiceEntry : public LoggerTest {
protected:
  RecordingOutput out;

  VoiceEntry() {
    writeBytes("tu.wav", wav48k(testVoice(4800)));                              // 100 ms
    writeBytes("long.wav", wavBytes(8000, 1, 8, std::vector<int>(80000, 128))); // 10 s
    writeConfig(voiceConfig);
    // At the title box the real-time driver stops: from then on the keyer
    // runs only in the script's idle turns, the same ticks on any machine.
    hp.atNextKey([this] {
      closeKeyerDevices();
      setKeyerOutput(&out);
      hp.onIdle = [] { keyerAdvance(ticksPerIdle); };
    });
    hp.holdKeys = [this] {
      auto it = holds_.find(hp.nextIndex() - hp.keysLeft());
      return it != holds_.end() && !it->second();
    };
    hp.idleLimit = 1'000'000;
  }
  ~VoiceEntry() override { setKeyerOutput(nullptr); }

  // The next key pushed is pressed only once `ready` holds.
  void when(std::function<bool()> ready) { holds_[hp.nextIndex()] = std::move(ready); }
  // The next key after `ticks` more ticks.
  void after(std::uint64_t ticks) {
    auto due = std::make_shared<std::uint64_t>(0);
    auto armed = std::make_shared<bool>(false);
    when([=] {
      KeyerLock lock(keyerMutex());
      if (!*armed) {
        *armed = true;
        *due = keyer().tickCount + ticks;
      }
      return keyer().tickCount >= *due;
    });
  }
  static bool keyerIdle() {
    KeyerLock lock(keyerMutex());
    return !keyer().sending;
  }
  std::string keyed() const { return decodeMorseTicks(out.edges(keyLine), keyer().dotTicks + 1.0); }
  // Whether a screen shown during a pause held this text.
  bool paused(const std::string &text) const {
    for (const TextScreen &s : hp.pauses)
      for (int row = 1; row <= 25; ++row)
        if (rowOf(s, row, 1, 80).find(text) != std::string::npos) return true;
    return false;
  }

private:
  std::map<std::size_t, std::function<bool()>> holds_;
};

TEST_F(VoiceEntry, FunctionKeysPlayTheVoiceSetAndTheLabelsFollow) {
  space();
  const std::size_t setA = hp.markSnapshot();
  key(keyF3);
  key(kF); // set B
  const std::size_t setB = hp.markSnapshot();
  key(keyF3);
  key(kF);
  const std::size_t back = hp.markSnapshot();
  key(keyF2);
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(paused("CCPCM detected, 2 recordings loaded"));
  // f3 of set A is number 3, of set B 13.
  EXPECT_EQ(hp.voice.played(), (std::vector<int>{3, 13, 2}));
  EXPECT_EQ(snapRow(setA, 25, 1, 32), "CQ      59      TU      LONG    ");
  EXPECT_EQ(snapAttr(setA, 1, 25), attrCyanReverse);
  EXPECT_EQ(snapRow(setB, 25, 17, 23), "TU-B   ");
  EXPECT_EQ(snapRow(setB, 25, 1, 7), "       ");
  EXPECT_EQ(snapRow(back, 25, 17, 23), "TU     ");
  EXPECT_TRUE(out.edges(keyLine).empty());
}

TEST_F(VoiceEntry, InCwTheSameKeysSendCwAndSwitchTheCwSet) {
  space();
  key(kM); // SSB -> CW
  const std::size_t cw = hp.markSnapshot();
  key(kF); // the CW set, not the voice set
  const std::size_t cwB = hp.markSnapshot();
  key(keyF3);
  when(keyerIdle);
  key(kM); // CW -> FM: voice again, still set A
  const std::size_t fm = hp.markSnapshot();
  key(keyF3);
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "QRZ");
  EXPECT_EQ(hp.voice.played(), std::vector<int>{3});
  EXPECT_EQ(snapRow(cw, 25, 17, 23), "TU $M  ");
  EXPECT_EQ(snapRow(cwB, 25, 17, 23), "QRZ    ");
  EXPECT_EQ(snapRow(fm, 25, 17, 23), "TU     ");
}

TEST_F(VoiceEntry, WithoutRecordingsF3SendsCwInSsb) {
  writeConfig("MYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\nSOUND ON\r\nF3_A TU $M\r\n"
              "VF3_A TU gone.wav\r\n");
  space();
  const std::size_t form = hp.markSnapshot();
  key(keyF3);
  when(keyerIdle);
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(paused("voice: gone.wav: "));
  EXPECT_TRUE(paused("CCPCM not detected, 0 recordings loaded"));
  EXPECT_FALSE(messageSettings().voiceEnabled);
  EXPECT_EQ(keyed(), "TU QQ1XYZ");
  EXPECT_TRUE(hp.voice.calls().empty());
  EXPECT_EQ(snapRow(form, 25, 17, 23), "TU $M  "); // the CW labels
}

TEST_F(VoiceEntry, EscStopsThePlaybackFirstThenTheKeyer) {
  space();
  // The voice CQ loop: ESC stops the recording and the loop with it.
  key(kZ);
  after(50); // the loop's own request: playing
  key(keyEsc);
  bool playingAfter = true, sendingAfter = true;
  hp.atNextKey([&] {
    playingAfter = voicePlaying();
    sendingAfter = keyer().sending;
  });
  after(2000); // longer than a loop round: nothing more is played
  key(keyEsc); // nothing plays or sends: the main menu
  const std::size_t menu = hp.markSnapshot();
  key(keyEsc);
  // A recording, then a commit whose CW message goes out meanwhile.
  type("QQ2XY");
  space();
  type("13H");
  key(keyF4);
  key(keyForChar(';'));
  key(keyEsc); // the recording only
  bool playing1 = true, sending1 = false;
  hp.atNextKey([&] {
    playing1 = voicePlaying();
    sending1 = keyer().sending;
  });
  key(keyEsc); // now the keyer
  bool sending2 = true;
  std::uint8_t port2 = 0xFF;
  const std::size_t form = hp.markSnapshot();
  hp.atNextKey([&] {
    sending2 = keyer().sending;
    port2 = keyer().port;
  });
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(playingAfter);
  EXPECT_FALSE(sendingAfter);
  EXPECT_NE(snapRow(menu, 3, 3, 23).find("Main"), std::string::npos);
  EXPECT_FALSE(playing1);
  EXPECT_TRUE(sending1);
  EXPECT_FALSE(sending2);
  EXPECT_EQ(port2, 0);
  EXPECT_EQ(snapRow(form, 3, 3, 23).find("Main"), std::string::npos);
  EXPECT_EQ(hp.voice.played(), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(hp.voice.stops(), 2);
}

TEST_F(VoiceEntry, TabPlaysTheAnswerOrTheDupeMessageOfSetA) {
  space();
  key(kF); // set B on the keys; TAB still plays set A
  type("QQ2XY");
  key(keyTab);
  type("13H"); // the form went on to the exchange field
  ret();
  type("QQ2XY");
  key(keyTab);
  const std::size_t dupe = hp.markSnapshot();
  space(); // the dupe notice
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(hp.voice.played(), (std::vector<int>{2, 8}));
  EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
  EXPECT_EQ(snapRow(dupe, 24, 7, 11), "QQ2XY");
  EXPECT_TRUE(out.edges(keyLine).empty());
}

TEST_F(VoiceEntry, VoiceCqLoopsRunTheirCallsAndACallCharacterStopsCtrlZ) {
  space();
  key(kCtrlZ);
  type("Q"); // at once, while message 0 plays: recording and loop stop
  bool sendingAfter = true;
  hp.atNextKey([&] { sendingAfter = keyer().sending; });
  key(keyBs);
  after(2000);
  key(kZ); // CQMAX 2: two calls, then the keyer stops
  when(keyerIdle);
  const std::size_t done = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(sendingAfter);
  EXPECT_EQ(hp.voice.stops(), 1);
  // Each start asks for message 0 and the loop's first code asks again
  // (a restart); the second round asks once more.
  EXPECT_EQ(hp.voice.played(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(snapRow(done, 23, 7, 8), "  ");
  for (const auto &p : out.ports) EXPECT_EQ(p.value, 0) << "a line keyed at tick " << p.tick;
}

} // namespace
} // namespace vexa::test
