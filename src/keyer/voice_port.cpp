#include "keyer/voice_port.h"

namespace vexa {

namespace {
VoicePort port;
}

void setVoicePort(const VoicePort &p) { port = p; }
void voiceStartCurrent() {
  if (port.start) port.start();
}
bool voicePlaying() { return port.playing ? port.playing() : false; }

} // namespace vexa
