#pragma once
#include "converter/qso_record.h"
#include "converter/utc.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// ADIF 3.1.6 in the ADI form: <NAME:length>data with the length in bytes.
// ADI fields take printable ASCII only (the international _INTL fields
// belong to the ADX form), so texts in Japanese are left out.

// The free-text first line and the ADIF_VER, PROGRAMID, PROGRAMVERSION and
// CREATED_TIMESTAMP (createdUtc) fields, then <EOH>.
void appendAdifHeader(std::string &out, std::time_t createdUtc);

// What one conversion writes into every record.
struct AdifStation {
  std::string myCall;   // STATION_CALLSIGN; left out when empty
  std::string provText; // the own area number of STX_STRING, its blanks dropped
  std::string contest;  // CONTEST_ID; left out when empty
};

// Texts an ADI file cannot carry, counted for the warning.
struct AdifLeftOut {
  std::uint64_t operatorNames = 0;
  std::uint64_t memos = 0;
};

// One record: CALL, QSO_DATE, TIME_ON, BAND, FREQ (hz != 0), MODE,
// RST_SENT, RST_RCVD, STX_STRING, SRX_STRING, STATION_CALLSIGN, OPERATOR
// (the operator's name from vexa.op, Shift-JIS, trailing blanks removed;
// empty for none), CONTEST_ID, COMMENT (the memo), <EOR>. A field the
// record has no value for is left out.
void appendAdifRecord(std::string &out, const QsoRecord &record, const UtcStamp &utc,
                      std::uint64_t hz, const AdifStation &station, std::string_view operatorName,
                      std::optional<std::string_view> memo, AdifLeftOut &leftOut);

// "7.0125" for 7012500 Hz: MHz with at least three decimals.
std::string adifMegahertz(std::uint64_t hz);

} // namespace kestra
