#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vexa {

// The voice messages' player, in place of the resident PCM driver: the
// recordings are handed over once at start-up and then played by number
// (0 the voice CQ message, 1..8 and 11..18 the messages of the two sets).

inline constexpr int voiceNumbers = 19; // numbers 0..18

// A recording decoded for the output: mono, 16 bit, at the output's rate.
struct VoiceClip {
  std::vector<std::int16_t> samples;
};

class VoicePlayer {
public:
  virtual ~VoicePlayer() = default;
  // Start-up only, before the first play: the recording of a number
  // (nullptr: none). The player keeps it for as long as it lives.
  virtual void setRecording(int number, std::shared_ptr<const VoiceClip> clip) = 0;
  // The recording of `number` sounds from CLOCK_MONOTONIC time atNs; one
  // that is playing gives way to it (it fades out over a few milliseconds
  // while the new one starts). A request that comes before an earlier one
  // has begun takes its place. A number without a recording is silence.
  // Never blocks, allocates or touches a file: safe from the keyer's tick.
  virtual void play(int number, std::int64_t atNs) = 0;
  // Whatever plays fades out from atNs. Same guarantees as play.
  virtual void stop(std::int64_t atNs) = 0;
  // How long after its time a sample leaves the device (the output's
  // buffer), so that the transmitter is not unkeyed under the last words.
  virtual std::int64_t latencyNs() const = 0;
};

// The player for tests: records every call and plays nothing.
class FakeVoicePlayer : public VoicePlayer {
public:
  struct Call {
    bool play; // false: stop
    int number;
    std::int64_t atNs;
  };
  void setRecording(int number, std::shared_ptr<const VoiceClip> clip) override;
  void play(int number, std::int64_t atNs) override;
  void stop(std::int64_t atNs) override;
  std::int64_t latencyNs() const override { return latency; }

  std::vector<Call> calls() const;
  // The numbers of the play calls, in order.
  std::vector<int> played() const;
  int stops() const;
  void clearCalls();
  // Samples of the recording handed over for a number (0 when none).
  std::size_t recordingLength(int number) const;

  std::int64_t latency = 0;

private:
  mutable std::mutex m_;
  std::vector<Call> calls_;
  std::array<std::shared_ptr<const VoiceClip>, voiceNumbers> clips_{};
};

// The open audio output's player, set while one is open (by the keying
// devices), nullptr otherwise. Platform::voicePlayer() answers with it.
void setVoiceSink(VoicePlayer *player);
VoicePlayer *voiceSink();

} // namespace vexa
