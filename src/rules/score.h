#pragma once
#include <array>
#include <cstdint>

#include "log/record.h"

namespace vexa {

// The times of the last 100 QSOs committed since start-up, in seconds since
// midnight (-1 = empty), slots 1..100 (index 0 unused).
struct RateState {
  std::array<std::int32_t, 101> rateTimes{};
  int rateSlot = 1;
};

RateState &rateState();

// The DATA window frame with its fixed labels (start-up); keyerWpm is the
// keyer speed shown beside "ST".
void drawDataWindow(int keyerWpm);
// The band QSO and multiplier counts, their totals and the score.
void drawScoreTable();
// All slots empty, next slot 1 (start-up).
void resetRate();
// Enters the clock time of a QSO being committed and shows the rates over
// the last 10 and the last 100 QSOs.
void recordRate();
// The numbers still needed on the record's band, in the Multipliers window.
void showMultipliersLeft(const QsoRecord &r);
// The worked numbers of every band in a pop-up; waits for a key.
void showMultiMap();
// Per-band counts, totals and ratios in a pop-up; waits for a key.
void showInfo();

} // namespace vexa
