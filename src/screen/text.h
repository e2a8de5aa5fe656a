#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// Text and number formatting shared by all parts. Results are byte texts.

// Right-aligned in width by leading spaces; at most 10 characters.
std::string padLeft(std::string_view text, int width);
std::string intText(int n);        // signed 16-bit range
std::string longText(long long n); // signed 32-bit range
std::string byteText(std::uint8_t b);
// Integer part, ".", first decimal, both truncated (2.75 gives "2.7").
std::string decimalText(double x);
std::string onOffText(bool flag);
// Leading spaces skipped, the rest as a signed 16-bit decimal; 0 when it
// is empty, not a number or out of range.
int textToInt(std::string_view text);
// Every occurrence of the byte from replaced by the text to.
void replaceChar(std::string_view from, std::string_view to, std::string &text);
std::string upperCase(std::string_view text);
std::string repeatChar(char ch, int n);

// Report as text: CW (mode 1) "599" for 59, otherwise " 59".
std::string reportText(std::uint8_t report, std::uint8_t mode);
template <class Record> std::string reportText(const Record &r) {
  return reportText(static_cast<std::uint8_t>(r.report), static_cast<std::uint8_t>(r.mode));
}

} // namespace vexa
