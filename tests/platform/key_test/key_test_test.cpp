#include "entry/key_test.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "screen/cells.h"

namespace vexa {
namespace {

std::string shownRow(const HeadlessPlatform &p, int row) {
  std::string s;
  const TextPage &page = p.lastShown.pages[p.lastShown.shownPage];
  for (int c = 1; c <= screenColumns; ++c) s += static_cast<char>(page.code[cellIndex(c, row)]);
  return s;
}

TEST(KeyTest, ShowsEachKeyUntilEscTwice) {
  HeadlessPlatform p;
  ScopedPlatform use(p);
  resetScreen();
  // A single ESC does not end it; two in a row do.
  p.pushKeys({0x6200, 0x001B, 0x2D62, 0x9200, 0x001B, 0x001B});
  runKeyTest();
  EXPECT_EQ(p.keysLeft(), 0u);
  EXPECT_EQ(shownRow(p, 18).substr(0, 39), "6200  f1               send message 1 (");
  EXPECT_EQ(shownRow(p, 19).substr(0, 24), "001B  ESC              s");
  EXPECT_EQ(shownRow(p, 20).substr(0, 38), "2D62  b                band up; in the");
  EXPECT_EQ(shownRow(p, 21).substr(0, 33), "9200  CTRL+f1          band down ");
  EXPECT_EQ(shownRow(p, 23).substr(0, 10), "001B  ESC ");
  EXPECT_EQ(p.lastShown.pages[0].attr[cellIndex(1, 23)], attrYellow);
  EXPECT_EQ(p.lastShown.pages[0].attr[cellIndex(1, 22)], attrWhite);
  EXPECT_NE(shownRow(p, 25).find("CAPS lock: on"), std::string::npos);
}

TEST(KeyTest, ShiftReportedKeysHaveTheirOwnName) {
  HeadlessPlatform p;
  ScopedPlatform use(p);
  resetScreen();
  p.shift = true;
  p.pushKeys({0x1C0D, 0x001B, 0x001B});
  runKeyTest();
  EXPECT_EQ(shownRow(p, 21).substr(0, 44), "1C0D  SHIFT+RETURN     commit as a #-marked ");
}

// A headless platform whose terminal sent a sequence the map does not know
// before the first key.
class UnknownInputPlatform : public HeadlessPlatform {
public:
  std::string takeUnknownInput() override {
    std::string u;
    u.swap(pending);
    return u;
  }
  std::string pending = "ESC[99~";
};

TEST(KeyTest, ShowsInputThatIsNoKey) {
  UnknownInputPlatform p;
  ScopedPlatform use(p);
  resetScreen();
  p.pushKeys({0x001B, 0x001B});
  runKeyTest();
  EXPECT_EQ(shownRow(p, 21).substr(0, 48), "----  (no key)         the terminal sent ESC[99~");
  EXPECT_EQ(shownRow(p, 22).substr(0, 9), "001B  ESC");
}

} // namespace
} // namespace vexa
