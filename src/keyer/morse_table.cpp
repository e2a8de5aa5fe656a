#include <algorithm>
#include <string>

#include "keyer/keyer.h"

namespace vexa {

namespace {

MorseTable table;

// An ordinary character: each element followed by an element space, the last
// element space turned into a character space, then the end of character.
// I, M and N keep their last element space before the character space.
void ordinary(MorseTable &t, std::uint8_t ch, const char *elements, bool extraSpace = false) {
  MorseEntry &e = t.entries[ch];
  e.fill(code::end);
  int i = 0;
  for (const char *p = elements; *p; ++p) {
    e[i++] = *p == '.' ? code::dot : code::dash;
    e[i++] = code::elementSpace;
  }
  if (extraSpace)
    e[i++] = code::charSpace;
  else
    e[i - 1] = code::charSpace;
  e[i] = code::endOfChar;
}

void codes(MorseTable &t, std::uint8_t ch, std::initializer_list<std::uint8_t> list) {
  MorseEntry &e = t.entries[ch];
  e.fill(code::end);
  std::copy(list.begin(), list.end(), e.begin());
}

} // namespace

MorseTable &morseTable() { return table; }
MorseEntry &morseEntry(std::uint8_t ch) { return table.entries[ch]; }
bool morseDefined(std::uint8_t ch) { return table.entries[ch][0] != code::end; }

void fillBuiltInMorse(MorseTable &t) {
  static const char *const letters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                          "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                          "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                          "...-", ".--",  "-..-", "-.--", "--.."};
  static const char *const digits[10] = {"-----", ".----", "..---", "...--", "....-",
                                         ".....", "-....", "--...", "---..", "----."};
  for (int i = 0; i < 26; ++i) {
    const char c = static_cast<char>('A' + i);
    ordinary(t, static_cast<std::uint8_t>(c), letters[i], c == 'I' || c == 'M' || c == 'N');
  }
  for (int i = 0; i < 10; ++i) ordinary(t, static_cast<std::uint8_t>('0' + i), digits[i]);
  ordinary(t, '.', ".-.-.-");
  ordinary(t, ',', ".-.-.-");
  ordinary(t, '-', "-....-");
  ordinary(t, '/', "-..-.");
  ordinary(t, '=', "-...-");
  ordinary(t, '?', "..--..");
  // Prosigns: one character, no inner character spaces.
  ordinary(t, 'a', ".-.-.");
  ordinary(t, 'k', "-.--.");
  ordinary(t, 's', "...-.-");
  ordinary(t, '~', "-...-.-");
  codes(t, 'p', {code::dot, code::elementSpace, code::endOfChar});
  codes(t, 'q', {code::dash, code::elementSpace, code::endOfChar});
  codes(t, ' ', {code::elementSpace, code::charSpace, code::endOfChar});
  codes(t, '_', {code::elementSpace, code::endOfChar});
  // Control characters.
  codes(t, '(', {code::pttOn, code::pttDelay, code::endOfChar});
  codes(t, ')', {code::pttOff, code::endOfChar});
  codes(t, '#', {code::hold});
  t.entries['%'].fill(code::skipCall);
  codes(t, '@', {code::loopWait, code::cqRepeat});
  codes(t, '<', {code::voiceStart, code::shortWait, code::voiceWait, code::loopWait, code::repeat});
  codes(t, '|', {code::triggerLoopWait, code::repeat});
  // The pulse goes on to the next character; without the end-of-character
  // code the FFh after it would end "]|" before its loop.
  codes(t, ']', {code::triggerOn, code::triggerOff, code::endOfChar});
  t.entries['{'].fill(code::nothing16);
}

void setMorseCode(std::uint8_t ch, const std::string &dotsAndDashes) {
  KeyerLock lock(keyerMutex());
  MorseEntry &e = table.entries[ch];
  // Seven elements fill an entry: 14 slots, the character space, the end.
  const int n = std::min<int>(static_cast<int>(dotsAndDashes.size()), 7);
  for (int i = 1; i <= n; ++i) {
    const auto c = static_cast<std::uint8_t>(dotsAndDashes[static_cast<std::size_t>(i - 1)]);
    if (c == 0xA5) {
      e[2 * i - 2] = code::dot;
      e[2 * i - 1] = code::elementSpace;
    } else if (c == '-') {
      e[2 * i - 2] = code::dash;
      e[2 * i - 1] = code::elementSpace;
    }
  }
  if (n > 0) e[2 * n - 1] = code::charSpace;
  e[2 * n] = code::endOfChar;
}

} // namespace vexa
