#include <gtest/gtest.h>

#include "platform/safe_text.h"

namespace vexa::test {
namespace {

TEST(SafeText, TerminalLinesCarryNoControlOfAnyKind) {
  struct Case {
    std::string in, hex, question;
  };
  const Case cases[] = {
      {"plain.bin", "plain.bin", "plain.bin"},
      {"a\x1b[2Jb", "a\\x1b[2Jb", "a?[2Jb"},
      {"del\x7f", "del\\x7f", "del?"},
      // CSI as a raw C1 byte and in its UTF-8 form (U+009B).
      {"c1\x9b"
       "31m",
       "c1\\x9b31m", "c1?31m"},
      {"u\xc2\x9b"
       "31m",
       "u\\xc2\\x9b31m", "u??31m"},
      // Text stays text: Japanese, NBSP (U+00A0), the yen sign.
      {"ログ\xc2\xa0\xc2\xa5", "ログ\xc2\xa0\xc2\xa5", "ログ\xc2\xa0\xc2\xa5"},
      // Shift-JIS bytes are not UTF-8: shown as bytes, never passed on.
      {"\x83\x8d\x83\x4f", "\\x83\\x8d\\x83O", "??\?O"},
      // An overlong form of ESC is no way around it.
      {"\xc0\x9b", "\\xc0\\x9b", "??"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(terminalSafe(c.in), c.hex) << c.in;
    EXPECT_EQ(terminalSafe(c.in, UnsafeAs::question), c.question) << c.in;
  }
}

TEST(SafeText, CellsKeepShiftJisAndLoseControls) {
  EXPECT_EQ(cellSafe("\x83\x8d\x83O\x1b[0m\x07"), "\x83\x8d\x83O?[0m?");
}

} // namespace
} // namespace vexa::test
