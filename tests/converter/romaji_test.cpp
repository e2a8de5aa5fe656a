#include "converter/romaji.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::sjis;

class Romaji : public ::testing::Test {
protected:
  void SetUp() override { buildRomajiTable(); }
};

TEST_F(Romaji, TableHoldsEveryEntryOnceAsSingleByteKana) {
  const auto &entries = romajiTable().entries;
  ASSERT_EQ(entries.size(), 108u);
  for (const auto &e : entries) {
    EXPECT_LE(e.romaji.size(), 4u) << e.romaji;
    EXPECT_LE(e.kana.size(), 4u) << e.romaji;
    for (unsigned char c : e.kana) EXPECT_TRUE(c >= 0xA1 && c <= 0xDF) << e.romaji;
  }
}

TEST_F(Romaji, ConvertsLongestMatchFirst) {
  struct Case {
    const char *romaji;
    const char *kana; // UTF-8
  } cases[] = {
      {"HOKKAIDO", "ﾎｯｶｲﾄﾞ"},       // doubled K
      {"KANDA", "ｶﾝﾀﾞ"},            // lone N
      {"SHINJUKU", "ｼﾝｼﾞｭｸ"},       // SHI over SI..., JU
      {"HANA", "ﾊﾅ"},               // HA and NA beat H and N
      {"OHTSU", "ｵｰﾂ"},             // lone H lengthens, TSU over TU
      {"KYOTO TOWER", "ｷｮﾄ TOWER"}, // the space stops the conversion
      {"CHIBA", "ﾁﾊﾞ"},
      {"NAGANO", "ﾅｶﾞﾉ"},
      {"GYOZA", "ｷﾞｮｻﾞ"},
      {"SAPPORO", "ｻｯﾎﾟﾛ"},
      {"TOKYO-", "ﾄｷｮｰ"},
      {"M", "M"},      // nothing takes M: copied
      {"MMX", "ｯMX"},  // doubling, then a stop
      {"KAX1", "ｶX1"}, // everything after the stop is unchanged
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(romajiToKana(c.romaji), sjis(c.kana)) << c.romaji;
}

TEST_F(Romaji, ExchangeKeepsItsNumberAndLength) {
  struct Case {
    const char *exchange; // 9 characters as cut from the record
    const char *result;   // UTF-8
  } cases[] = {
      {"20H      ", "20ｰ      "}, {"20M      ", "20M      "},
      {"1KWTOKYO ", "1KWﾄｷｮ   "}, {"#20M     ", "M        "}, // "#" is no number: the head is empty
      {"101      ", "101      "},                             // no letters: unchanged
      {"1KW      ", "1KW      "},                             // 1KW is not a letter
      {"12 KANDA ", "12ｶﾝﾀﾞ   "},                             // the blank between is dropped
      {"%1/HOKKAI", "%1ﾎｯｶｲ   "}, {"20JAJAJA ", "20ｼﾞｬｼﾞｬｼﾞｬ"}, // a longer result stays longer
  };
  for (const auto &c : cases) EXPECT_EQ(kanaExchange(c.exchange), sjis(c.result)) << c.exchange;
}

} // namespace
} // namespace kestra
