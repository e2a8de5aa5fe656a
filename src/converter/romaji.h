#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// Romaji to half-width katakana for received exchanges written in Latin
// letters. All texts are single-byte Shift-JIS.

struct RomajiEntry {
  std::string romaji; // at most 4 bytes
  std::string kana;   // at most 4 bytes
};

struct RomajiTable {
  std::vector<RomajiEntry> entries;        // table order
  std::vector<unsigned char> byFirst[256]; // entry indices by first byte
};

// Builds the table (108 entries). Call once before converting.
void buildRomajiTable();
const RomajiTable &romajiTable();

// Longest match at each place; a doubled consonant gives a small tsu; the
// first character that nothing takes stops the conversion and the rest is
// copied unchanged.
std::string romajiToKana(std::string_view text);

// One received exchange (normally its first 9 characters): a leading
// number stays, the letters after it are converted, the result is padded
// with spaces to the input's length.
std::string kanaExchange(std::string_view exchange);

} // namespace kestra
