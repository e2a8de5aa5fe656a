#pragma once
#include <cstdint>

#include "log/record.h"

namespace vexa {

// The small value steps of the entry form's QSO keys, kept apart from the
// screen so the rules can be checked on their own.

// Band key: one step up (+1) or down (-1) over the contest bands 1..6,
// wrapping, skipping bands switched off in enabled[0..12].
std::uint8_t steppedBand(std::uint8_t band, int direction, const bool *enabled);
// The mode a band change leaves: CW on band 0, SSB for FM on bands 1..4.
std::uint8_t modeAfterBandChange(std::uint8_t band, std::uint8_t mode);
// Mode key: SSB, CW, FM (not on 1..4), AM (band 6 only), back to SSB.
std::uint8_t steppedMode(std::uint8_t band, std::uint8_t mode);
// Power key: P, L, M, H, P; anything of 3 or more goes to P.
std::uint8_t steppedPower(std::uint8_t power);
// s and r keys on the report (readability x 10 + strength).
std::uint8_t steppedStrength(std::uint8_t report);
std::uint8_t steppedReadability(std::uint8_t report);

// A QSO date and time as the record holds them.
struct QsoClock {
  int month = 1;
  int day = 1;
  int time = 0; // hour x 100 + minute
};
// One minute later (+1) or earlier (-1), crossing the hour and the day.
// Day steps use fixed month lengths with February always 29. Returns true
// when the date moved.
bool stepMinute(QsoClock &c, int direction);
// The day after / before month/day in the fixed calendar.
void nextDay(int &month, int &day);
void previousDay(int &month, int &day);

} // namespace vexa
