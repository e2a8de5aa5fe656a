#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "log/record.h"

namespace vexa {

// The partial check: which stored QSOs could match what has been typed so
// far. Three searches, each on the record's band only or on all bands.
enum class PartialKind {
  byCall,     // the typed call occurs in the stored call
  byExchange, // the typed exchange occurs in the stored exchange
  byPosition, // each typed non-space character stands at its place
};

struct PartialSearch {
  PartialKind kind = PartialKind::byCall;
  bool allBands = false;
  std::uint8_t band = 0;
  // byCall: the typed call key (typedCallKey); byExchange: the exchange
  // word cut to 10 (empty matches nothing); byPosition: the 10 bytes of
  // the call field, spaces included (all spaces match every QSO).
  std::string key;
};

PartialSearch partialSearchFor(const QsoRecord &r, PartialKind kind, bool allBands);

// The match test for one stored QSO, band filter included.
bool partialMatch(const PartialSearch &search, const LogNode &node);

// The matching stored QSOs in list order.
std::vector<const LogNode *> partialMatches(const PartialSearch &search);

// The 32 columns of a QSO line of the Partial Check window: time (4 digits
// with leading zeros), space, call (10), report (3: "599" in CW, " 59"
// otherwise), the first 4 bytes of the exchange, space, band label padded
// to 5 (blank past 5600 MHz), mode label (blank for AM and unknown modes),
// power letter (blank for "none"; 4..7 repeat P L M H; "?" for others).
// The window shows columns 16-18 and 32 in cyan.
std::string partialLineText(const QsoRecord &r);

// Time as at least four digits with leading zeros.
std::string fourDigitTime(std::uint16_t time);
// The power letter as the log lines show it.
char powerCharOf(std::uint8_t power);

} // namespace vexa
