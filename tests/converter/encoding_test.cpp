#include "converter/console.h"
#include "converter/sjis.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

TEST(Encoding, Utf8Detection) {
  struct Case {
    const char *what;
    std::string bytes;
    bool utf8NonAscii;
  } cases[] = {
      {"ASCII only", "PROV 20\r\n", false},
      {"UTF-8 kanji", "山田\r\n", true},
      {"Shift-JIS kanji", "\x8E\x52\x93\x63", false},
      {"half-width katakana in Shift-JIS", "\xB6\xDE", false},
      {"overlong form", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"cut at the end", "\xE5\xB1", false},
  };
  for (const auto &c : cases) {
    Utf8Check check;
    // Fed in two pieces: a character split between reads still counts.
    check.feed(std::string_view(c.bytes).substr(0, 1));
    check.feed(std::string_view(c.bytes).substr(1));
    EXPECT_EQ(check.finishedAsUtf8NonAscii(), c.utf8NonAscii) << c.what;
  }
}

TEST(Encoding, ConversionAndUpperCase) {
  EXPECT_EQ(utf8ToSjis("匿名"), "\x93\xBD\x96\xBC");
  EXPECT_EQ(utf8ToSjis("ｶﾞ"), "\xB6\xDE");
  EXPECT_EQ(utf8ToSjis("A\xFFZ"), "A?Z"); // not UTF-8
  EXPECT_EQ(utf8ToSjis("a😀b"), "a?b");    // no Shift-JIS form
  EXPECT_EQ(sjisToUtf8("\x93\xBD\x96\xBC"), "匿名");
  // The second byte of ヘ (83h 77h) is "w" and must stay.
  EXPECT_EQ(upperAscii("ab" + utf8ToSjis("ヘ") + "z"), "AB" + utf8ToSjis("ヘ") + "Z");
}

} // namespace
} // namespace kestra

namespace kestra {
namespace {

TEST(Encoding, PrintableNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"LOG", "LOG"},
      {"ログ", "ログ"},
      {"A\x1b[2JB", "A?[2JB"},
      {"A\x9b"
       "2JB",
       "A?2JB"},            // a lone C1 byte
      {"A\xC2\x9B", "A??"}, // C1 control in UTF-8
      {"\xE3\x83", "??"},   // cut character
      {"\x7F\r\n", "???"},
  };
  for (const auto &c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

} // namespace
} // namespace kestra

namespace kestra {
namespace {

TEST(Encoding, ConsoleColours) {
  struct Case {
    int pc98, ansi;
  } cases[] = {{0, 30}, {1, 34}, {2, 32}, {3, 36}, {4, 31}, {6, 33}, {7, 37}, {14, 33}};
  for (const auto &c : cases) EXPECT_EQ(ansiForeground(c.pc98), c.ansi) << c.pc98;
}

} // namespace
} // namespace kestra
