/*
 * Checks the two halves of the raw-key prompt without a terminal. One test gives lists of keys to
 * applyKey and compares the text, the cursor and the step it ends in; the other gives bytes to
 * readTerminalKey through a callback and compares the key it makes of them. Key joins the halves:
 * the decoder makes it and the editor takes it.
 */
#include "converter/prompt.h"

#include <deque>
#include <gtest/gtest.h>

namespace kestra {
namespace {

Key ch(char c) { return {KeyKind::Char, c}; }
const Key kBs{KeyKind::Backspace}, kLeft{KeyKind::Left}, kRight{KeyKind::Right},
    kDel{KeyKind::Delete}, kRet{KeyKind::Return}, kEsc{KeyKind::Escape};

TEST(PromptEditor, Keys) {
  struct Case {
    const char *what;
    size_t maxLength;
    // The classes of characters the field takes. A blank counts as a symbol, so the digits-only
    // row drops it along with the letter and the slash and keeps 10.
    bool letters, digits, symbols;
    std::vector<Key> keys;
    // An insert in a full field drops the last character: ABC with the cursor at 1 and an X gives
    // AXB. Delete on the last character leaves a blank in its place, so AB becomes A and a blank,
    // still two long.
    std::string text;
    size_t cursor;
    PromptStep step;
  } cases[] = {
      {"typing",
       8,
       true,
       true,
       true,
       {ch('l'), ch('O'), ch('g'), kRet},
       "lOg",
       3,
       PromptStep::Done},
      {"cut at the maximum",
       3,
       true,
       true,
       true,
       {ch('A'), ch('B'), ch('C'), ch('D')},
       "ABC",
       3,
       PromptStep::Editing},
      {"insert pushes the last character out",
       3,
       true,
       true,
       true,
       {ch('A'), ch('B'), ch('C'), kLeft, kLeft, ch('X')},
       "AXB",
       2,
       PromptStep::Editing},
      {"digits only",
       6,
       false,
       true,
       false,
       {ch('1'), ch('A'), ch(' '), ch('0'), ch('/')},
       "10",
       2,
       PromptStep::Editing},
      {"symbols allowed (the logger's name characters among them)",
       12,
       true,
       true,
       true,
       {ch(' '), ch('$'), ch('.'), ch('/'), ch(':'), ch('?'), ch('\\'), ch('_'), ch('-'), ch('~'),
        ch('>'), ch('@')},
       " $./:?\\_-~>@",
       12,
       PromptStep::Editing},
      {"symbols refused",
       8,
       true,
       true,
       true,
       {ch('*'), ch('#'), ch('<'), ch('|')},
       "",
       0,
       PromptStep::Editing},
      {"backspace", 8, true, true, true, {ch('A'), ch('B'), kBs}, "A", 1, PromptStep::Editing},
      {"backspace at the start",
       8,
       true,
       true,
       true,
       {ch('A'), kLeft, kBs},
       "A",
       0,
       PromptStep::Editing},
      {"cursor stays inside",
       8,
       true,
       true,
       true,
       {ch('A'), kRight, kRight, kLeft, kLeft, kLeft},
       "A",
       0,
       PromptStep::Editing},
      {"delete under the cursor",
       8,
       true,
       true,
       true,
       {ch('A'), ch('B'), ch('C'), kLeft, kLeft, kDel},
       "AC",
       1,
       PromptStep::Editing},
      {"delete on the last character",
       8,
       true,
       true,
       true,
       {ch('A'), ch('B'), kLeft, kDel},
       "A ",
       1,
       PromptStep::Editing},
      {"delete after the end", 8, true, true, true, {ch('A'), kDel}, "A", 1, PromptStep::Editing},
      {"escape", 8, true, true, true, {ch('A'), kEsc}, "A", 1, PromptStep::Escaped},
  };
  for (const auto &c : cases) {
    PromptField f;
    f.maxLength = c.maxLength;
    f.letters = c.letters;
    f.digits = c.digits;
    f.symbols = c.symbols;
    PromptStep step = PromptStep::Editing;
    // Keys after RETURN or ESC would not be applied, so the step that ended the input is the one
    // compared.
    for (Key k : c.keys)
      if (step == PromptStep::Editing) step = applyKey(f, k);
    EXPECT_EQ(f.text, c.text) << c.what;
    EXPECT_EQ(f.cursor, c.cursor) << c.what;
    // ESC leaves the typed text in the field, so a caller has to look at the step to see a cancel.
    EXPECT_EQ(step, c.step) << c.what;
  }
}

TEST(PromptEditor, TerminalBytesToKeys) {
  constexpr int kPause = -1;
  struct Case {
    const char *what;
    // Held as int so that E3h stays positive and negative values are free for a pause and the end.
    std::vector<int> bytes;
    KeyKind kind;
    char c;
  } cases[] = {
      {"letter", {'a'}, KeyKind::Char, 'a'},
      {"return", {'\r'}, KeyKind::Return, 0},
      {"line feed", {'\n'}, KeyKind::Return, 0},
      {"backspace 7Fh", {0x7F}, KeyKind::Backspace, 0},
      {"backspace 08h", {0x08}, KeyKind::Backspace, 0},
      {"ESC alone", {0x1B, kPause}, KeyKind::Escape, 0},
      {"CTRL+C", {0x03}, KeyKind::Escape, 0},
      {"left", {0x1B, '[', 'D'}, KeyKind::Left, 0},
      {"right in application mode", {0x1B, 'O', 'C'}, KeyKind::Right, 0},
      {"delete", {0x1B, '[', '3', '~'}, KeyKind::Delete, 0},
      {"delete with modifier", {0x1B, '[', '3', ';', '5', '~'}, KeyKind::Delete, 0},
      {"other sequence", {0x1B, '[', '1', '5', '~'}, KeyKind::Other, 0},
      {"ALT+key", {0x1B, 'x'}, KeyKind::Other, 0},
      {"UTF-8 byte", {0xE3}, KeyKind::Other, 0},
      {"end of input", {}, KeyKind::EndOfInput, 0},
  };
  for (const auto &c : cases) {
    std::deque<int> q(c.bytes.begin(), c.bytes.end());
    auto next = [&](int) {
      // -2 is the end of input and differs from kPause: after ESC a pause means the key itself,
      // while another byte continues a sequence.
      if (q.empty()) return -2;
      int b = q.front();
      q.pop_front();
      return b;
    };
    Key k = readTerminalKey(next);
    EXPECT_EQ(k.kind, c.kind) << c.what;
    if (c.kind == KeyKind::Char) {
      EXPECT_EQ(k.ch, c.c) << c.what;
    }
    // A sequence must be read to its last byte. If the ~ of ESC [ 1 5 ~ stayed in the queue, the
    // next call would return it as a typed character.
    EXPECT_TRUE(q.empty()) << c.what;
  }
}

} // namespace
} // namespace kestra
