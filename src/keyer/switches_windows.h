#pragma once

namespace vexa {

// The keyer's switch keys as the entry form runs them: the change, then
// what the DATA window shows of it (speed at column 48, "ST" at 43 of
// row 3).
void speedUpKey();
void speedDownKey();
void switchSpeedKey();
void sideToneKey();

// The speed figure and the side-tone mark as the keyer has them now.
void showSpeed();
void showSideTone();

} // namespace vexa
