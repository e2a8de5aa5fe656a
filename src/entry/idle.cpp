#include "entry/idle.h"

#include <cstdio>

#include "entry/entry_form.h"
#include "entry/rig_follow.h"
#include "keyer/keyer.h"
#include "link/link_settings.h"
#include "link/link_windows.h"
#include "platform/platform.h"
#include "screen/cells.h"

namespace vexa {

namespace {

// The second last drawn, so a turn that finds the same second draws nothing.
int lastClockSecond = -1;
// Whether the PTT mark is on the screen.
bool pttShown = false;

} // namespace

void resetClock() { lastClockSecond = -1; }

void showClock() {
  if (!linkSettings().clockDisplay) return;
  const LocalTime t = platform().localTime();
  const int second = (t.hour * 60 + t.minute) * 60 + t.second;
  if (second == lastClockSecond) return;
  lastClockSecond = second;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  putText(71, 1, attrWhite, text);
}

void showPttMark() {
  bool on;
  {
    // The plain lock: a look at the port must not run the keyer's ticks.
    std::lock_guard<std::mutex> lock(keyerMutex());
    on = (keyer().port & pttLine) != 0;
  }
  if (on == pttShown) return;
  pttShown = on;
  putText(pttColumn, 1, on ? static_cast<ScreenAttr>(attrRed | attrReverseBit) : attrWhite,
          on ? "PTT" : "   ");
}

void resetPttMark() { pttShown = false; }

void loggerIdleTurn() {
  linkIdleTurn();
  showClock();
  showPttMark();
  takeRigNews();
  keyerIdlePoll();
  const std::string port = checkKeyingPort(platform().monotonicMs());
  if (!port.empty()) showKeyNotice(port);
}

} // namespace vexa
