#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyport.h"
#include "platform/platform.h"
#include "platform/voice_player.h"

namespace vexa {

constexpr int audioRate = 48000;
constexpr int audioToneRampMs = 4; // raised-cosine rise and fall

// The one audio output: the keyer's side tone, placed to the sample at the
// time its key edge is due, the beeper (dupe warning) as a ToneSink and the
// voice messages as a VoicePlayer. All three are mixed into one stream, so
// they may sound at the same time.
class AudioOut : public ToneSink, public VoicePlayer {
public:
  // Side tone on or off at CLOCK_MONOTONIC time atNs (later than or equal
  // to the previous call's).
  virtual void sideTone(bool on, int hz, std::int64_t atNs) = 0;
  virtual std::string describe() const = 0;
  // When the device was last handed the first sample of a recording that
  // began (CLOCK_MONOTONIC ns, 0 before the first): how long a play
  // request takes to reach the sound card.
  virtual std::int64_t voiceHandedNs() const = 0;

  void setRecording(int number, std::shared_ptr<const VoiceClip> clip) override;

protected:
  const VoiceClip *recording(int number) const;

private:
  std::array<std::shared_ptr<const VoiceClip>, voiceNumbers> clips_{};
};

struct AudioOpen {
  std::unique_ptr<AudioOut> out; // null: run silently
  std::string note;              // why there is no sound, for the start-up screen
};
// AUDIO value: NONE or empty for silence, a path ending ".wav" for a WAV
// file (mono, 16 bit, 48 kHz) whose sample 0 is at originNs, else an ALSA
// device name ("default", "hw:0"). A device that cannot be opened is not an
// error: the program runs silent.
AudioOpen openAudio(const std::string &setting, std::int64_t originNs = monotonicNs());
// A WAV file whose sample 0 is at time originNs.
std::unique_ptr<AudioOut> openWavAudio(const std::string &path, std::int64_t originNs,
                                       std::string *error);

} // namespace vexa
