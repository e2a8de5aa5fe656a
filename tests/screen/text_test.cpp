#include "screen/text.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(TextHelpers, PadLeft) {
  struct {
    std::string text;
    int width;
    std::string out;
  } cases[] = {{"7", 4, "   7"},        {"1234", 4, "1234"},
               {"12345", 4, "12345"},   {"7", 9, "        7"},
               {"7", 12, "         7"}, {"abcdefghijkl", 4, "abcdefghij"},
               {"", 3, "   "},          {"x", 0, "x"}};
  for (const auto &c : cases)
    EXPECT_EQ(padLeft(c.text, c.width), c.out) << c.text << "/" << c.width;
}

TEST(TextHelpers, TextToInt) {
  struct {
    std::string text;
    int value;
  } cases[] = {{" 12", 12},  {"12a", 0},         {"", 0},          {"   ", 0},
               {"-5", -5},   {"+7", 7},          {"32767", 32767}, {"-32768", -32768},
               {"32768", 0}, {"99999999999", 0}, {"1 2", 0},       {"-", 0},
               {"0012", 12}};
  for (const auto &c : cases) EXPECT_EQ(textToInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(TextHelpers, Numbers) {
  struct {
    double x;
    std::string out;
  } decimals[] = {{12.99, "12.9"}, {2.75, "2.7"},  {2.3, "2.3"},
                  {0.0, "0.0"},    {60.0, "60.0"}, {0.05, "0.0"},
                  {-2.75, "-2.7"}, {-0.04, "0.0"}, {1.0 / 0.0, "0.0"}};
  for (const auto &d : decimals) EXPECT_EQ(decimalText(d.x), d.out) << d.x;
  EXPECT_EQ(intText(-32768), "-32768");
  EXPECT_EQ(intText(40000), "-25536"); // 16-bit, as the record fields are
  EXPECT_EQ(longText(-2147483648LL), "-2147483648");
  EXPECT_EQ(byteText(255), "255");
  EXPECT_EQ(onOffText(true), "On");
  EXPECT_EQ(onOffText(false), "Off");
}

TEST(TextHelpers, Strings) {
  std::string t = "a/b/c";
  replaceChar("/", "--", t);
  EXPECT_EQ(t, "a--b--c");
  replaceChar("a", "a", t);
  EXPECT_EQ(t, "a--b--c");
  replaceChar("-", "-x-", t); // the replacement holds the character: one pass, no loop
  EXPECT_EQ(t, "a-x--x-b-x--x-c");
  std::string big(200, '.');
  replaceChar(".", "..", big);
  EXPECT_EQ(big.size(), 255u);
  EXPECT_EQ(upperCase("jA1z{\x82\xa0"), "JA1Z{\x82\xa0");
  EXPECT_EQ(repeatChar('-', 3), "---");
  EXPECT_EQ(repeatChar('-', -1), "");
  EXPECT_EQ(repeatChar('-', 300).size(), 255u);
}

TEST(TextHelpers, ReportText) {
  struct Rec {
    int report;
    int mode;
  };
  struct {
    Rec r;
    std::string out;
  } cases[] = {
      {{59, 1}, "599"}, {{59, 0}, " 59"}, {{57, 2}, " 57"}, {{5, 1}, "59"}, {{100, 0}, " 10"}};
  for (const auto &c : cases) EXPECT_EQ(reportText(c.r), c.out);
}

} // namespace
} // namespace vexa
