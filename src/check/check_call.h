#pragma once
#include <array>
#include <string>

#include "log/record.h"

namespace vexa {

// The CheckCall panel's texts: for the typed call, the earlier QSOs with
// that station (same dupe key) per band.

// One QSO as the panel shows it, 26 bytes: time (4 digits), space, call
// (10), the first 8 bytes of the exchange, mode label ("SSB", "CW ", "FM ",
// "AM "; blank for an unknown mode).
std::string checkCallQsoText(const QsoRecord &r);

inline constexpr std::size_t checkCallTextMax = 31;
inline constexpr std::size_t checkCallShown = 26;

// Per band 0..12, the QSO texts of the station in list order, cut to 31
// bytes (so a band row shows its earliest QSO). An empty call gives empty
// texts.
std::array<std::string, bandCount> checkCallTexts(const QsoRecord &r);

} // namespace vexa
