#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "log/record.h"

namespace vexa {

// The 63 area numbers of the contest: Hokkaido districts 101..114 at
// indices 0..13, prefectures 02..50 at indices 14..62.
constexpr int numberCount = 63;
using MultiplierIndex = int;

struct NumberEntry {
  std::string text;  // "101" .. "114", "02" .. "50"
  std::string place; // Shift-JIS, at most 6 bytes
};

// The constant table (converted to Shift-JIS once, on first use).
const std::array<NumberEntry, numberCount> &numberTable();

// Worked flags per contest band (1..6) and number, with the count of set
// flags per band. Row and count 0 are unused (band indices are 1-based).
struct MultiplierTable {
  std::array<std::array<std::uint8_t, numberCount>, lastLoggerBand + 1> worked{};
  std::array<std::int16_t, lastLoggerBand + 1> multCount{};
};

MultiplierTable &multiplierTable();

// True for the bands that have a row in the table.
constexpr bool isContestBand(int band) { return band >= firstLoggerBand && band <= lastLoggerBand; }

// The exchange up to its first space (at most 30 characters).
std::string exchangeWord(const QsoRecord &r);
// The acceptance rule of a received exchange: "#" first, or 2 or 3 digits
// of a valid number followed by one of the power letters P, L, M, H.
bool isValidExchange(const QsoRecord &r);
// The table position of the record's number; none for a "#" anywhere (a
// #-marked QSO claims no multiplier).
std::optional<MultiplierIndex> multiplierIndexOf(const QsoRecord &r);

// Enters one QSO into the table and sets its newMultiplier (1 = first of its
// number on its band).
void markMultiplier(QsoRecord &r);
// All flags and counts to 0 (start-up and every rebuild).
void clearMultipliers();
// At least two bands have a multiplier.
bool multiBandActive();
// Replaces one band's row from another station's report and recounts it.
// Bands outside 1..6 are ignored.
void setBandRow(int band, const std::array<std::uint8_t, numberCount> &row);

} // namespace vexa
