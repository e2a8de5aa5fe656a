/*
 * Holds the shipped example files to what the program reads and to what the manual prints. The
 * example configuration is taken from the source tree, written into the fixture's working
 * directory and loaded as at start-up, and the settings it fills are then compared with fixed
 * values. The operator and call lists are searched as raw bytes.
 */
#include <fstream>
#include <iterator>

#include "config/config_fixture.h"

namespace vexa {
namespace {

std::string sourceFile(const std::string &path) {
  // Binary mode keeps the CR LF pairs that the list searches below match on. A file that cannot be
  // opened gives an empty string, not an error.
  std::ifstream f(std::string(VEXA_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string exampleFile(const std::string &name) { return sourceFile("examples/" + name); }

std::string withoutCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST_F(ConfigTest, TheShippedExampleConfigurationReads) {
  const std::string text = exampleFile("vexa.cfg");
  ASSERT_FALSE(text.empty());
  // A start with the example is not held up by a "!" line's pause.
  const auto start = hp.monotonicMs();
  load(text);
  EXPECT_EQ(hp.monotonicMs(), start);
  const MessageSettings &m = messageSettings();
  EXPECT_EQ(m.myCall, "QQ1XYZ");
  EXPECT_EQ(m.provText, "10");
  EXPECT_EQ(m.cwMessages[1][1], "CQ TEST QQ1XYZ QQ1XYZ TEST");
  EXPECT_EQ(m.cwMessages[1][2], "$C $R$Q$P");
  EXPECT_EQ(m.cqMessages[2], "CQ TEST QQ1XYZ TEST");
  EXPECT_EQ(m.cutZero, 'T');
  EXPECT_EQ(m.voiceMessages[1][2].label, "ANSWER");
  EXPECT_EQ(m.voiceMessages[1][2].file, "answer.wav");
  EXPECT_EQ(keyer().wpm, 32);
  EXPECT_FALSE(keyer().pttControl);
  EXPECT_EQ(linkSettings().baudIndex, 7);
  // The whole array is compared, so order counts: indexes 0 to 5 hold 3, index 6 holds 2 and 7 to
  // 12 hold 9.
  const std::array<std::uint8_t, 13> power{3, 3, 3, 3, 3, 3, 2, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(entrySettings().bandPower, power);
  EXPECT_EQ(keyerDevices().keyPort, "NONE");
  EXPECT_EQ(rigSettings().model, 0);
  EXPECT_TRUE(rigSettings().error.empty());
}

TEST_F(ConfigTest, TheShippedExampleOperatorListAndCallListAreThere) {
  const std::string op = exampleFile("vexa.op");
  // The line ends on both sides make this match a whole line, column spacing included.
  EXPECT_NE(op.find("\r\nQQ1XYZ              H         ICHIRO              QQ1XYZ\r\n"),
            std::string::npos);
  EXPECT_NE(exampleFile("VEXA.SPC").find("\r\nQQ1ABC\r\n"), std::string::npos);
}

// The manual shows the shipped examples whole; they must not drift apart.
TEST(ConfigurationManual, ShowsTheShippedExamples) {
  const std::string manual = sourceFile("docs/configuration.md");
  for (const char *name : {"vexa.cfg", "vexa.op"}) {
    const std::string text = withoutCr(exampleFile(name));
    // Empty text would reduce the search below to an empty fenced block.
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_NE(manual.find("```\n" + text + "```\n"), std::string::npos) << name;
  }
}

} // namespace
} // namespace vexa
