// The voice recordings in the one audio output: on time to the sample,
// mixed with the side tone and the beeper, restarted and stopped without a
// click, handed to an ALSA device from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio.h"
#include "support/wav_file.h"
#include "support/work_dir.h"

namespace vexa {
namespace {

constexpr int ramp = audioRate * audioToneRampMs / 1000;
constexpr std::int64_t ms = 1'000'000;

std::shared_ptr<const VoiceClip> clipOf(const std::vector<std::int16_t> &s) {
  auto c = std::make_shared<VoiceClip>();
  c->samples = s;
  return c;
}

// What the output holds of a recording begun at its first sample: the
// samples with the short fade at each end.
double expected(const std::vector<std::int16_t> &clip, std::size_t i) {
  const double g = std::min(
      {1.0, static_cast<double>(i + 1) / ramp, static_cast<double>(clip.size() - i) / ramp});
  return clip[i] * g;
}

int maxJump(const std::vector<std::int16_t> &s) {
  int m = 0;
  for (std::size_t k = 1; k < s.size(); ++k) m = std::max(m, std::abs(s[k] - s[k - 1]));
  return m;
}

class VoiceMixTest : public ::testing::Test {
protected:
  test::TempWorkDir dir{"vexa-voice-mix"};
  std::string path = dir.path() + "/out.wav";

  // The output of `run` on a WAV file whose sample 0 is at `origin`.
  template <typename F> std::vector<std::int16_t> render(F run, std::int64_t origin = 0) {
    {
      std::string error;
      auto out = openWavAudio(path, origin, &error);
      EXPECT_TRUE(out) << error;
      if (!out) return {};
      EXPECT_EQ(out->latencyNs(), 0);
      run(*out);
    }
    return test::readWavSamples(path);
  }
};

TEST_F(VoiceMixTest, RecordingComesOutInOrderAtItsTime) {
  const auto clip = test::testVoice(4800);
  const auto out = render([&](AudioOut &a) {
    a.setRecording(3, clipOf(clip));
    a.play(3, 10 * ms);
  });
  ASSERT_GE(out.size(), 480 + clip.size());
  for (std::size_t i = 0; i < 480; ++i) ASSERT_EQ(out[i], 0) << i;
  for (std::size_t i = 0; i < clip.size(); ++i)
    ASSERT_NEAR(out[480 + i], expected(clip, i), 1) << i;
  // Between the fades the samples are the recording's own.
  for (std::size_t i = ramp; i + ramp < clip.size(); ++i) ASSERT_EQ(out[480 + i], clip[i]) << i;
  for (std::size_t i = 480 + clip.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// out minus the recording begun at frame 0: what else is in the mix.
std::vector<int> residual(const std::vector<std::int16_t> &out,
                          const std::vector<std::int16_t> &clip) {
  std::vector<int> r(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    r[i] = out[i] - (i < clip.size() ? static_cast<int>(std::lround(expected(clip, i))) : 0);
  return r;
}

TEST_F(VoiceMixTest, SideToneAndRecordingSoundTogether) {
  const auto clip = test::testVoice(48000, 0.25);
  const auto out = render([&](AudioOut &a) {
    a.setRecording(1, clipOf(clip));
    a.play(1, 0);
    a.sideTone(true, 800, 200 * ms);
    a.sideTone(false, 0, 400 * ms);
  });
  const auto r = residual(out, clip);
  // Nothing but the recording outside the tone, the tone at full level
  // (0.4 of full scale) on top of it inside.
  int inside = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const bool tone = i >= 9600 && i < 19200 + ramp;
    if (!tone) {
      ASSERT_LE(std::abs(r[i]), 1) << i;
    }
    if (i >= 9600 + ramp && i < 19200) inside = std::max(inside, std::abs(r[i]));
  }
  EXPECT_NEAR(inside, 0.4 * 32767, 30);
}

TEST_F(VoiceMixTest, DupeBeepAndRecordingSoundTogether) {
  // The beeper takes the clock's time: the recording is long enough that
  // the beep lands inside it however slow the machine.
  const auto clip = test::testVoice(48000 * 60, 0.25);
  const std::int64_t origin = monotonicNs();
  const auto out = render(
      [&](AudioOut &a) {
        a.setRecording(2, clipOf(clip));
        a.play(2, origin);
        a.toneOn(750);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        a.toneOff();
      },
      origin);
  ASSERT_GE(out.size(), clip.size());
  const auto r = residual(out, clip);
  std::size_t first = r.size(), last = 0;
  int peak = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (std::abs(r[i]) > 1) {
      first = std::min(first, i);
      last = i;
    }
    peak = std::max(peak, std::abs(r[i]));
  }
  ASSERT_LT(first, last) << "no beep in the output";
  EXPECT_LT(last, clip.size()) << "the beep fell outside the recording";
  EXPECT_GE(last - first, static_cast<std::size_t>(2 * ramp));
  EXPECT_NEAR(peak, 0.4 * 32767, 30);
  // And the recording went on under it: the output is the recording plus
  // a 750 Hz tone, never the recording alone cut off.
  int crossings = 0;
  for (std::size_t i = first + ramp + 1; i + ramp < last; ++i)
    crossings += (r[i - 1] < 0) != (r[i] < 0) ? 1 : 0;
  const double seconds = static_cast<double>(last - first - 2 * ramp) / audioRate;
  EXPECT_NEAR(crossings / seconds / 2, 750, 40);
}

TEST_F(VoiceMixTest, RestartAndStopFadeWithoutAClick) {
  const auto one = test::testVoice(48000);
  const auto two = test::testVoice(9600, 0.3);
  const auto out = render([&](AudioOut &a) {
    a.setRecording(1, clipOf(one));
    a.setRecording(11, clipOf(two));
    a.play(1, 0);
    a.play(11, 50 * ms); // the second gives way to the first's fade
    a.play(1, 150 * ms); // and the first again
    a.stop(180 * ms);    // which is stopped
  });
  // A 440 Hz tone at these levels moves at most about 700 per sample; a
  // cut would jump by thousands.
  EXPECT_LT(maxJump(out), 800);
  // From 50 ms + the fade the second recording alone, from its start.
  for (std::size_t i = ramp; i < 4800 - ramp; ++i) ASSERT_EQ(out[2400 + i], two[i]) << i;
  // After the stop and its fade: silence.
  for (std::size_t i = 8640 + ramp; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(VoiceMixTest, ALaterRequestReplacesOneNotBegun) {
  const auto one = test::testVoice(4800);
  const auto two = test::testVoice(2400);
  // Sample 0 an hour ahead of the clock: nothing is rendered before the
  // file closes, so every request is still waiting when the next comes.
  const std::int64_t t0 = monotonicNs() + 3600'000 * ms;
  const auto out = render(
      [&](AudioOut &a) {
        a.setRecording(1, clipOf(one));
        a.setRecording(2, clipOf(two));
        a.play(1, t0 + 500 * ms);
        a.play(2, t0 + 200 * ms);
        a.play(4, t0 + 240 * ms); // no recording: silence from here
        a.play(7, t0 + 400 * ms);
      },
      t0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool two_ = i >= 9600 && i < 11520 + ramp;
    if (!two_) {
      ASSERT_EQ(out[i], 0) << i;
    }
  }
  EXPECT_EQ(out[9600 + 1000], two[1000]);
}

TEST(VoiceAlsa, ARequestReachesTheDeviceFromAnotherThread) {
  AudioOpen a = openAudio("null");
  if (!a.out) GTEST_SKIP() << a.note;
  EXPECT_GT(a.out->latencyNs(), 0);
  a.out->setRecording(0, clipOf(test::testVoice(4800)));
  const std::int64_t asked = monotonicNs();
  std::thread([&] { a.out->play(0, asked); }).join();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (a.out->voiceHandedNs() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(a.out->voiceHandedNs(), asked);
  a.out->stop(monotonicNs());
  a.out.reset(); // joins its thread without hanging
}

} // namespace
} // namespace vexa
