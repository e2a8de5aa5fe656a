#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// Shift-JIS (CP932, which knows the NEC row 13 symbols) is the program's
// text encoding at run time; sources and today's editors use UTF-8.

// UTF-8 to Shift-JIS. Characters with no Shift-JIS form become "?".
std::string utf8ToSjis(std::string_view utf8);

// Shift-JIS to UTF-8, for tests and diagnostics. Bytes that do not decode
// become U+FFFD.
std::string sjisToUtf8(std::string_view sjis);

// True when text is valid UTF-8 and holds at least one non-ASCII character.
bool isUtf8NonAscii(std::string_view text);

// A line read from an operator's text file: converted to Shift-JIS when it
// is UTF-8 with non-ASCII text, otherwise taken byte for byte.
std::string textLineToSjis(std::string_view line);

// The Unicode character of a JIS X 0208 code (row and column bytes
// 21h-7Eh); 0 when it has none.
char32_t jisToUnicode(std::uint8_t row, std::uint8_t col);

} // namespace vexa
