#pragma once
#include <string>
#include <string_view>

namespace vexa {

// The one place where text from outside (file names, configuration values,
// device names, error texts) is made safe to show, so no byte of it can act
// on the terminal as a control sequence.

// For the screen's cells: C0 control bytes and DEL become '?'. Bytes from
// 80h up stay (Shift-JIS and kana); the renderer draws every cell as a
// glyph.
std::string cellSafe(std::string_view text);

// For a line written to the terminal itself (stderr after the screen is
// given back): C0, DEL and C1 controls, raw (80h-9Fh) or UTF-8 encoded
// (U+0080-U+009F), and bytes that are not UTF-8 are written as \xNN (hex)
// or as '?' (question); valid UTF-8 text stays as it is.
enum class UnsafeAs { hex, question };
std::string terminalSafe(std::string_view text, UnsafeAs as = UnsafeAs::hex);

} // namespace vexa
