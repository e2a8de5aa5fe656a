/*
 * Applies a key's change first, then redraws from the keyer's state, copied under its lock and
 * drawn after release.
 */
#include "keyer/switches_windows.h"

#include <string>

#include "keyer/keyer.h"
#include "screen/cells.h"

namespace vexa {

void showSpeed() {
  int wpm;
  {
    KeyerLock lock(keyerMutex());
    wpm = keyer().wpm;
  }
  // The trailing space wipes the digit left over when the figure gets shorter.
  putText(48, 3, attrWhite, std::to_string(wpm) + " ");
}

void showSideTone() {
  bool on;
  {
    KeyerLock lock(keyerMutex());
    on = keyer().sideTone;
  }
  putText(43, 3, attrWhite, on ? "ST" : "  ");
}

void speedUpKey() {
  speedUp();
  showSpeed();
}

void speedDownKey() {
  speedDown();
  showSpeed();
}

void switchSpeedKey() {
  switchSpeed();
  showSpeed();
}

void sideToneKey() {
  toggleSideTone();
  showSideTone();
}

} // namespace vexa
