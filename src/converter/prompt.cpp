#include "converter/prompt.h"

#include <string_view>

namespace kestra {

bool acceptsChar(const PromptField &f, char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return f.letters;
  if (c >= '0' && c <= '9') return f.digits;
  // The logger's own name prompt takes "-", "~", ">" and "@" as well, so
  // every log name it accepts can be typed here.
  return f.symbols && std::string_view(" $./:?\\_-~>@").find(c) != std::string_view::npos;
}

PromptStep applyKey(PromptField &f, Key key) {
  switch (key.kind) {
  case KeyKind::Char:
    if (acceptsChar(f, key.ch) && f.cursor < f.maxLength) {
      f.text.insert(f.cursor, 1, key.ch);
      if (f.text.size() > f.maxLength) f.text.resize(f.maxLength);
      ++f.cursor;
    }
    break;
  case KeyKind::Backspace:
    if (f.cursor > 0) f.text.erase(--f.cursor, 1);
    break;
  case KeyKind::Left:
    if (f.cursor > 0) --f.cursor;
    break;
  case KeyKind::Right:
    if (f.cursor < f.text.size()) ++f.cursor;
    break;
  case KeyKind::Delete:
    if (f.cursor + 1 == f.text.size())
      f.text[f.cursor] = ' ';
    else if (f.cursor < f.text.size())
      f.text.erase(f.cursor, 1);
    break;
  case KeyKind::Return:
    return PromptStep::Done;
  case KeyKind::Escape:
  case KeyKind::EndOfInput:
    return PromptStep::Escaped;
  case KeyKind::Other:
    break;
  }
  return PromptStep::Editing;
}

Key readTerminalKey(const std::function<int(int)> &next, int escapeDelayMs) {
  int c = next(-1);
  if (c == -2) return {KeyKind::EndOfInput};
  switch (c) {
  case '\r':
  case '\n':
    return {KeyKind::Return};
  case 0x7F:
  case 0x08:
    return {KeyKind::Backspace};
  case 0x03: // CTRL+C: signals are off while a key is read; it cancels like ESC
    return {KeyKind::Escape};
  case 0x1B:
    break;
  default:
    if (c >= 0x20 && c < 0x7F) return {KeyKind::Char, static_cast<char>(c)};
    return {KeyKind::Other};
  }
  int introducer = next(escapeDelayMs);
  if (introducer < 0) return {KeyKind::Escape};
  if (introducer != '[' && introducer != 'O') return {KeyKind::Other}; // ALT+key
  // A control sequence: parameters, then a final byte 40h..7Eh.
  std::string params;
  for (;;) {
    int b = next(escapeDelayMs);
    if (b < 0) return {KeyKind::Other};
    if (b >= 0x40 && b <= 0x7E) {
      if (b == 'C') return {KeyKind::Right};
      if (b == 'D') return {KeyKind::Left};
      if (b == '~' && (params == "3" || params.starts_with("3;"))) return {KeyKind::Delete};
      return {KeyKind::Other};
    }
    if (params.size() < 16) params += static_cast<char>(b);
  }
}

} // namespace kestra
