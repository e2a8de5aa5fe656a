#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace kestra {

// The keys the prompt line editor knows.
enum class KeyKind { Char, Backspace, Left, Right, Delete, Return, Escape, EndOfInput, Other };

struct Key {
  KeyKind kind = KeyKind::Other;
  char ch = 0; // for KeyKind::Char
};

// One field of the prompt line editor: the text, the cursor (0 = on the
// first character; at most the text's length) and what may be typed.
struct PromptField {
  std::string text;
  size_t cursor = 0;
  size_t maxLength = 8;
  bool letters = true;
  bool digits = true;
  bool symbols = true;
};

enum class PromptStep { Editing, Done, Escaped };

bool acceptsChar(const PromptField &field, char c);
PromptStep applyKey(PromptField &field, Key key);

// Reads one key from a terminal in raw mode. next(timeoutMs) gives the
// next byte, -1 when none came in time, -2 at the end of input. ESC alone
// is the escape key when nothing follows it within escapeDelayMs.
Key readTerminalKey(const std::function<int(int timeoutMs)> &next, int escapeDelayMs = 25);

} // namespace kestra
