#include "platform/encoding.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(Encoding, RoundTripsJapaneseText) {
  const std::string sjis = utf8ToSjis("北海道");
  EXPECT_EQ(sjis, "\x96\x6B\x8A\x43\x93\xB9");
  EXPECT_EQ(sjisToUtf8(sjis), "北海道");
  EXPECT_EQ(utf8ToSjis("ｱ"), "\xB1"); // half-width katakana is one byte
}

TEST(Encoding, FileLinesAreConvertedOnlyWhenUtf8) {
  EXPECT_EQ(textLineToSjis("MYCALL JA1ZZZ"), "MYCALL JA1ZZZ");
  EXPECT_EQ(textLineToSjis("東京"), "\x93\x8C\x8B\x9E");
  // Already Shift-JIS (not valid UTF-8): byte for byte.
  EXPECT_EQ(textLineToSjis("\x93\x8C\x8B\x9E"), "\x93\x8C\x8B\x9E");
  EXPECT_FALSE(isUtf8NonAscii("\xE6\x9D"));
}

TEST(Encoding, JisCodesToUnicode) {
  EXPECT_EQ(jisToUnicode(0x30, 0x21), U'亜');
  EXPECT_EQ(jisToUnicode(0x24, 0x22), U'あ');
  EXPECT_EQ(jisToUnicode(0x2D, 0x21), U'①'); // NEC row 13
  EXPECT_EQ(jisToUnicode(0x21, 0x21), U'\u3000');
  EXPECT_EQ(jisToUnicode(0x10, 0x21), 0u);
}

} // namespace
} // namespace vexa
