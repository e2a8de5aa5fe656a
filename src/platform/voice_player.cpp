/*
 * Keeps the current voice player in one atomic pointer that any thread may set or read, and
 * implements the test player. Its play and stop append to a single list in call order, and the
 * queries count, filter or copy that list. One mutex guards both the list and the recordings, so
 * calls may come from several threads.
 */
#include "platform/voice_player.h"

#include <atomic>

namespace vexa {

namespace {
std::atomic<VoicePlayer *> sink{nullptr};
} // namespace

void setVoiceSink(VoicePlayer *player) { sink.store(player); }
VoicePlayer *voiceSink() { return sink.load(); }

void FakeVoicePlayer::setRecording(int number, std::shared_ptr<const VoiceClip> clip) {
  std::lock_guard<std::mutex> lock(m_);
  if (number >= 0 && number < voiceNumbers) clips_[static_cast<std::size_t>(number)] = clip;
}

void FakeVoicePlayer::play(int number, std::int64_t atNs) {
  std::lock_guard<std::mutex> lock(m_);
  calls_.push_back({true, number, atNs});
}

void FakeVoicePlayer::stop(std::int64_t atNs) {
  std::lock_guard<std::mutex> lock(m_);
  // A stop carries the number -1, and its false flag keeps it out of played().
  calls_.push_back({false, -1, atNs});
}

std::vector<FakeVoicePlayer::Call> FakeVoicePlayer::calls() const {
  std::lock_guard<std::mutex> lock(m_);
  return calls_;
}

std::vector<int> FakeVoicePlayer::played() const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<int> out;
  for (const Call &c : calls_)
    if (c.play) out.push_back(c.number);
  return out;
}

int FakeVoicePlayer::stops() const {
  std::lock_guard<std::mutex> lock(m_);
  int n = 0;
  for (const Call &c : calls_) n += c.play ? 0 : 1;
  return n;
}

void FakeVoicePlayer::clearCalls() {
  std::lock_guard<std::mutex> lock(m_);
  // The recordings stay, so recordingLength answers as before.
  calls_.clear();
}

std::size_t FakeVoicePlayer::recordingLength(int number) const {
  std::lock_guard<std::mutex> lock(m_);
  if (number < 0 || number >= voiceNumbers) return 0;
  const auto &c = clips_[static_cast<std::size_t>(number)];
  return c ? c->samples.size() : 0;
}

} // namespace vexa
