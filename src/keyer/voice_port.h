#pragma once

// The keyer's link to the voice player: the voice codes of a message start
// the current voice message and wait while it plays. Until a player is
// installed nothing plays.

namespace vexa {

struct VoicePort {
  void (*start)() = nullptr;   // start the current voice message
  bool (*playing)() = nullptr; // true while it still plays
};
void setVoicePort(const VoicePort &port);
void voiceStartCurrent();
bool voicePlaying();

} // namespace vexa
