#pragma once
#include "converter/qso_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// The pieces of a QSO that the Cabrillo and ADIF files share, taken from the
// record as the text log takes them.

// The call up to its first space (at most 10 bytes).
std::string_view callWord(const QsoRecord &record);
// The received exchange up to its first space (at most 30 bytes).
std::string_view exchangeWord(const QsoRecord &record);
// True for a QSO committed with SHIFT+RETURN: "#" in the exchange's first byte.
bool isHashMarked(const QsoRecord &record);

// A field for a file that only takes printable ASCII without blanks: every
// other byte (a control byte, a blank, Shift-JIS) becomes "?".
std::string asciiToken(std::string_view bytes);

// The received exchange as the other station sent it: the exchange word,
// without the "#" the logger puts in front of a #-marked QSO's exchange.
std::string receivedExchange(const QsoRecord &record);

// The sent exchange: the own area number (its blanks dropped) and the power
// letter, "?" when the record carries no power (code 9 or damage).
std::string sentExchange(std::string_view provText, const QsoRecord &record);

// The sent report: "599" for CW, "59" otherwise.
std::string_view sentReport(const QsoRecord &record);
// The received report as the text log gives it ("599" for CW, "57" for
// others; 0..8 are raised by 51); nullopt when it is not two digits.
std::optional<std::string> receivedReport(const QsoRecord &record);

// Mode codes 0 SSB, 1 CW, 2 FM, 3 AM.
inline bool isKnownMode(const QsoRecord &record) { return record.mode <= 3; }

} // namespace kestra
