#include <functional>

#include "config/command_line.h"
#include "config/config_fixture.h"

namespace vexa {
namespace {

struct ArgsCase {
  std::vector<std::string> args;
  std::function<void()> check;
};

std::string joined(const std::vector<std::string> &args) {
  std::string s;
  for (const std::string &a : args) s += a + " ";
  return s;
}

TEST_F(ConfigTest, CommandLineOptions) {
  LocalTime now;
  now.year = 2026;
  now.month = 11;
  now.day = 20;
  now.hour = 9;
  hp.setLocalTime(now);
  const ArgsCase cases[] = {
      {{},
       [] {
         EXPECT_EQ(logStore().logBaseName, "");
         EXPECT_TRUE(linkSettings().serialLinkEnabled);
         EXPECT_EQ(linkSettings().baudIndex, 8); // as the configuration set it
         EXPECT_FALSE(linkSettings().clockDisplay);
         EXPECT_TRUE(logStore().flushSwitch);
         EXPECT_EQ(logStore().flushInterval, 1);
         EXPECT_EQ(entrySettings().frameColour, 5);
         EXPECT_TRUE(entrySettings().dupeBeep);
         EXPECT_FALSE(entrySettings().typedTimeMode);
         EXPECT_EQ(entrySettings().typedTime, 2100);
         EXPECT_FALSE(entrySettings().jMode);
         EXPECT_FALSE(entrySettings().reverseDisplay);
         EXPECT_FALSE(entrySettings().timePrompt);
       }},
      {{"contest", "-rs96", "-j"},
       [] {
         EXPECT_EQ(logStore().logBaseName, "CONTEST");
         EXPECT_TRUE(linkSettings().serialLinkEnabled);
         EXPECT_EQ(linkSettings().baudIndex, 7);
         EXPECT_TRUE(entrySettings().jMode);
       }},
      {{"first", "second"}, [] { EXPECT_EQ(logStore().logBaseName, "SECOND"); }},
      // Linux directories keep their case; the name itself is upper-cased.
      {{"logs/field"}, [] { EXPECT_EQ(logStore().logBaseName, "logs/FIELD"); }},
      // A name longer than the design's field is kept whole, for the log
      // store to refuse, never cut to the name of another file.
      {{std::string(300, 'q')}, [] { EXPECT_EQ(logStore().logBaseName, std::string(300, 'Q')); }},
      {{"-SPlists/ja"}, [] { EXPECT_EQ(checkSettings().superCheckFileName, "lists/JA.SPC"); }},
      {{"-sb../v.1/sub"}, [] { EXPECT_EQ(toolSettings().subScreenFileName, "../v.1/SUB.SUB"); }},
      {{"-PC1310"},
       [] {
         EXPECT_TRUE(entrySettings().typedTimeMode);
         EXPECT_EQ(entrySettings().typedMonth, 11);
         EXPECT_EQ(entrySettings().typedDay, 10);
         EXPECT_EQ(entrySettings().typedTime, 2100);
       }},
      {{"/pc05"},
       [] {
         EXPECT_EQ(entrySettings().typedMonth, 5);
         EXPECT_EQ(entrySettings().typedDay, 20);
       }},
      {{"-PC0232"},
       [] {
         EXPECT_EQ(entrySettings().typedMonth, 2);
         EXPECT_EQ(entrySettings().typedDay, 20);
       }},
      {{"-PX0101"}, [] { EXPECT_FALSE(entrySettings().typedTimeMode); }},
      {{"-L0"}, [] { EXPECT_DOUBLE_EQ(keyer().cqInterval, 0.0); }},
      {{"-L255"}, [] { EXPECT_DOUBLE_EQ(keyer().cqInterval, 2.5); }},
      {{"-L5"}, [] { EXPECT_DOUBLE_EQ(keyer().cqInterval, 0.5); }},
      {{"-LX"}, [] { EXPECT_DOUBLE_EQ(keyer().cqInterval, 0.0); }},
      {{"-L"}, [] { EXPECT_DOUBLE_EQ(keyer().cqInterval, 0.0); }},
      {{"-SPJA"}, [] { EXPECT_EQ(checkSettings().superCheckFileName, "JA.SPC"); }},
      {{"-spja.txt"}, [] { EXPECT_EQ(checkSettings().superCheckFileName, "JA.TXT"); }},
      {{"-SCabcdefghijklmn"},
       [] { EXPECT_EQ(checkSettings().superCheckFileName, "ABCDEFGHIJKL.SPC"); }},
      {{"-SBnotes"}, [] { EXPECT_EQ(toolSettings().subScreenFileName, "NOTES.SUB"); }},
      {{"-C9"}, [] { EXPECT_EQ(entrySettings().frameColour, 5); }},
      {{"-CX"}, [] { EXPECT_EQ(entrySettings().frameColour, 0); }},
      {{"-C3"}, [] { EXPECT_EQ(entrySettings().frameColour, 3); }},
      {{"-CW", "-CP"}, [] { EXPECT_EQ(entrySettings().frameColour, 5); }},
      {{"-CL"},
       [] {
         EXPECT_TRUE(linkSettings().clockDisplay);
         EXPECT_TRUE(linkSettings().serialLinkEnabled);
         EXPECT_EQ(entrySettings().frameColour, 5);
       }},
      {{"-B-"}, [] { EXPECT_FALSE(entrySettings().dupeBeep); }},
      {{"/b0"}, [] { EXPECT_FALSE(entrySettings().dupeBeep); }},
      {{"-B1", "-B"}, [] { EXPECT_TRUE(entrySettings().dupeBeep); }},
      {{"-RS3"}, [] { EXPECT_EQ(linkSettings().baudIndex, 2); }},
      {{"-RS30"}, [] { EXPECT_EQ(linkSettings().baudIndex, 2); }},
      {{"-RS6"}, [] { EXPECT_EQ(linkSettings().baudIndex, 3); }},
      {{"-RS12"}, [] { EXPECT_EQ(linkSettings().baudIndex, 4); }},
      {{"-RS24"}, [] { EXPECT_EQ(linkSettings().baudIndex, 5); }},
      {{"-RS48"}, [] { EXPECT_EQ(linkSettings().baudIndex, 6); }},
      {{"-RS9600"}, [] { EXPECT_EQ(linkSettings().baudIndex, 7); }},
      {{"-RS19"},
       [] {
         EXPECT_EQ(linkSettings().baudIndex, 8);
         EXPECT_FALSE(entrySettings().reverseDisplay);
       }},
      {{"-R"}, [] { EXPECT_TRUE(entrySettings().reverseDisplay); }},
      {{"-RX"}, [] { EXPECT_TRUE(entrySettings().reverseDisplay); }},
      {{"-S5"},
       [] {
         EXPECT_TRUE(logStore().flushSwitch);
         EXPECT_EQ(logStore().flushInterval, 5);
       }},
      {{"-S5", "-S3"}, [] { EXPECT_EQ(logStore().flushInterval, 5); }},
      {{"-S5", "-S1"}, [] { EXPECT_EQ(logStore().flushInterval, 1); }},
      {{"-TI"}, [] { EXPECT_TRUE(entrySettings().timePrompt); }},
      {{"-T"}, [] { EXPECT_FALSE(entrySettings().timePrompt); }},
      {{"-", "/", "-Z", "-Q", "-gcontest"},
       [] {
         EXPECT_EQ(logStore().logBaseName, "");
         EXPECT_EQ(entrySettings().frameColour, 5);
       }},
  };
  for (const ArgsCase &c : cases) {
    SCOPED_TRACE(joined(c.args));
    // What the configuration file left: 19200 baud and a 2-second loop.
    linkSettings().baudIndex = 8;
    keyer().cqInterval = 2.0;
    applyCommandLine({"-J", "-R", "-S5", "-B-", "-C1", "-TI", "-PC0101", "-CL", "old"});
    applyCommandLine(c.args);
    c.check();
  }
}

} // namespace
} // namespace vexa
