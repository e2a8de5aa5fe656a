#include "keyer/voice_windows.h"

#include <string>

#include "keyer/voice.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "screen/cells.h"
#include "screen/console.h"

namespace vexa {

void detectVoicePlayer() {
  const VoiceStartup r = startVoice(platform().voicePlayer());
  if (!r.asked) return;
  for (const std::string &p : r.problems) writeConsole(cellSafe("voice: " + p) + "\r\n");
  const std::string count =
      std::to_string(r.loaded) + (r.loaded == 1 ? " recording" : " recordings");
  writeConsole((r.detected ? "CCPCM detected, " : "CCPCM not detected, ") + count + " loaded\r\n");
  platform().present(textScreen());
  waitMs(1000);
}

} // namespace vexa
