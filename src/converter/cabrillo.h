#pragma once
#include "converter/qso_record.h"
#include "converter/station.h"
#include "converter/utc.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// Cabrillo 3.0: ASCII lines ending in CR LF.

// START-OF-LOG to the last header line: CREATED-BY, CALLSIGN, CONTEST (only
// when vexa.cfg names one), CLAIMED-SCORE, then the station keywords in the
// order of cabrilloKeywords(). A station line whose value is not printable
// ASCII is left out and its tag added to leftOut.
void appendCabrilloHeader(std::string &out, const StationConfig &station,
                          std::uint64_t claimedScore, std::vector<std::string> &leftOut);

// One QSO line in the customary columns
//   QSO: freq  mo yyyy-mm-dd hhmm mycall        rst exch   call          rst exch
// (frequency right-aligned in 5, the calls in 13, the reports in 3 and the
// exchanges in 6, one space between); a longer field is written whole and
// pushes the rest of the line to the right. hz is the QSO's frequency, 0 when
// unknown (then the band's customary frequency or designator). A field that
// would be empty is written "-", so every line has all its fields.
void appendCabrilloQso(std::string &out, const QsoRecord &record, const UtcStamp &utc,
                       std::uint64_t hz, std::string_view myCall, std::string_view provText);

void appendCabrilloEnd(std::string &out);

} // namespace kestra
