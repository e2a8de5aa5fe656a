#include "keyer/messages.h"

#include "screen/console.h"

namespace vexa {

namespace {
MessageSettings settings;
VoiceProbe voiceProbe = nullptr;
} // namespace

MessageSettings &messageSettings() { return settings; }

void resetMessageSettings() { settings = MessageSettings{}; }

void setVoiceProbe(VoiceProbe probe) { voiceProbe = probe; }

void detectVoiceDriver() {
  const bool found = voiceProbe != nullptr && voiceProbe();
  writeConsole(found ? "CCPCM detected\r\n" : "CCPCM not detected\r\n");
  if (found) settings.voiceEnabled = true;
  waitMs(1000);
}

} // namespace vexa
