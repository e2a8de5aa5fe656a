/*
 * Checks the readers that take the converter's side inputs from disk: the PROV text of the
 * configuration, the operator list, and the file lookup that ignores case. Each test writes small
 * files into a temporary directory, calls a reader on a path there and compares what comes back.
 * Operator names come out as Shift-JIS in fields of 20 bytes, also from a UTF-8 file.
 */
#include "converter/inputs.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::sjis;
using test::TempDir;
using test::writeFile;

TEST(Inputs, ProvTextFromConfigurationLines) {
  struct Case {
    const char *what;
    std::string file;
    std::string prov;
  } cases[] = {
      {"plain", "PROV 20\r\n", "20"},
      {"keyword in any case, value upper-cased", "prov\t101h\r\n", "101H"},
      {"the last line wins", "PROV 20\r\nMYCALL QQ1ABC\r\nPROV 13\r\n", "13"},
      {"comment line", "; PROV 20\r\n", ""},
      {"comment after the value keeps the blank", "PROV 20 ; home\r\n", "20 "},
      {"comment right after the value", "PROV 20;home\r\n", "20"},
      {"several blanks before the value", "PROV  \t 45\r\n", "45"},
      {"a leading blank matches no keyword", " PROV 20\r\n", ""},
      {"a longer keyword is another key", "PROVINCE 20\r\n", ""},
      {"cut to 10 characters", "PROV 123456789012\r\n", "1234567890"},
      {"LF line ends and no end at all", "PROV 7\nPROV 8", "8"},
      {"ZONE is the logger's, not ours", "ZONE 25\r\n", ""},
      {"empty value", "PROV\r\n", ""},
      {"byte order mark of a UTF-8 editor", "\xEF\xBB\xBFPROV 20\r\n", "20"},
      {"CTRL+Z ends the file", "PROV 20\r\n\x1A\r\nPROV 13\r\n", "20"},
      {"not cut inside a double-byte character", "PROV 123456789" + sjis("東") + "\r\n",
       "123456789"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), c.file);
    EXPECT_EQ(readProvText(dir.file("vexa.cfg")), c.prov) << c.what;
  }
  // A missing file gives the same empty text as a file without PROV, so a caller cannot tell the
  // two apart by this value.
  TempDir dir;
  EXPECT_EQ(readProvText(dir.file("vexa.cfg")), "") << "no file";
}

TEST(Inputs, ConfigurationFoundInAnyCase) {
  TempDir dir;
  writeFile(dir.file("VEXA.CFG"), "PROV 20\r\n");
  EXPECT_EQ(readProvText(dir.file("vexa.cfg")), "20");
}

TEST(Inputs, OperatorNames) {
  TempDir dir;
  std::string file = "; operators of the club station\r\n"
                     "QQ2KLM              m        phone text          cw text\r\n"
                     ";\r\n"
                     "SHORT\r\n"
                     "\r\n" +
                     sjis("鈴木　一郎") + "            H\r\n";
  writeFile(dir.file("vexa.op"), file);
  const OperatorNames ops = readOperatorNames(dir.file("vexa.op"));
  EXPECT_EQ(ops.lastOperator, 5);
  // Operator 1 does not come from the file. Its two double-byte characters take 4 bytes, so 16
  // blanks fill the 20.
  EXPECT_EQ(ops.names[1], sjis("匿名") + std::string(16, ' '));
  EXPECT_EQ(ops.names[2], "QQ2KLM              ");
  EXPECT_EQ(ops.names[3], "SHORT               ");
  EXPECT_EQ(ops.names[4], std::string(20, ' ')); // an empty line is an operator too
  EXPECT_EQ(ops.names[5], sjis("鈴木　一郎") + std::string(10, ' '));
}

TEST(Inputs, OperatorFileInUtf8IsReadAsShiftJis) {
  TempDir dir;
  // The name takes 12 bytes in UTF-8 but 8 in Shift-JIS, so the expected field has 12 blanks after
  // it and the L stays outside.
  writeFile(dir.file("VEXA.OP"), "佐藤花子            L\n");
  const OperatorNames ops = readOperatorNames(dir.file("vexa.op"));
  EXPECT_EQ(ops.lastOperator, 2);
  EXPECT_EQ(ops.names[2], sjis("佐藤花子") + std::string(12, ' '));
}

// The logger numbers the operator lines of the same file; a byte order mark
// or a CTRL+Z at the end must not shift or add an operator.
TEST(Inputs, OperatorFileFromEditors) {
  // If the byte order mark stayed in front of the semicolon, the comment would count as operator 2
  // and push the real one to 3. A CTRL+Z inside a line keeps the text before it.
  struct Case {
    const char *what;
    std::string file;
    int lastOperator;
    std::string second; // operator 2's name
  } cases[] = {
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF; club\r\n佐藤\r\n", 2,
       sjis("佐藤") + std::string(16, ' ')},
      {"ASCII with a byte order mark", "\xEF\xBB\xBF;\r\nQQ2KLM\r\n", 2,
       "QQ2KLM" + std::string(14, ' ')},
      {"CTRL+Z after the last line", "QQ2KLM\r\n\x1A", 2, "QQ2KLM" + std::string(14, ' ')},
      {"CTRL+Z ends the list", "QQ2KLM\x1AQQ3XYZ\r\nQQ4ABC\r\n", 2,
       "QQ2KLM" + std::string(14, ' ')},
      {"Shift-JIS", ";\r\n" + sjis("佐藤") + "\r\n\x1A", 2, sjis("佐藤") + std::string(16, ' ')},
  };
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir.file("vexa.op"), c.file);
    const OperatorNames ops = readOperatorNames(dir.file("vexa.op"));
    EXPECT_EQ(ops.lastOperator, c.lastOperator) << c.what;
    EXPECT_EQ(ops.names[2], c.second) << c.what;
  }
}

TEST(Inputs, OperatorListLimits) {
  TempDir dir;
  std::string many;
  // The names carry the number they should get, OP2 to OP61. The list stops at 51, that is
  // operator 1 and the first 50 lines.
  for (int i = 0; i < 60; ++i) many += "OP" + std::to_string(i + 2) + "\r\n";
  writeFile(dir.file("vexa.op"), many);
  OperatorNames ops = readOperatorNames(dir.file("vexa.op"));
  EXPECT_EQ(ops.lastOperator, 51);
  EXPECT_EQ(ops.names[51].substr(0, 4), "OP51");

  // With a file but no names, operator 1 still exists and the count is 1; without a file it is 0
  // and even name 1 is blank.
  writeFile(dir.file("vexa.op"), "; only comments\r\n");
  EXPECT_EQ(readOperatorNames(dir.file("vexa.op")).lastOperator, 1);

  TempDir empty;
  ops = readOperatorNames(empty.file("vexa.op"));
  EXPECT_EQ(ops.lastOperator, 0);
  EXPECT_EQ(ops.names[1], std::string(20, ' '));
}

TEST(Inputs, FindFileIgnoresCase) {
  TempDir dir;
  writeFile(dir.file("log.bin"), "");
  struct Case {
    const char *asked;
    std::optional<std::string> found;
  } cases[] = {
      {"log.bin", "log.bin"},   {"LOG.BIN", "log.bin"},    {"Log.Bin", "log.bin"},
      {"LOG.BI", std::nullopt}, {"LOG.TXT", std::nullopt},
  };
  for (const auto &c : cases) {
    // The path returned has the spelling on disk, not the one asked for. LOG.BI shows that the
    // beginning of a name is no match.
    auto found = findFile(dir.file(c.asked));
    EXPECT_EQ(found, c.found ? std::optional(dir.file(*c.found)) : std::nullopt) << c.asked;
  }
}

} // namespace
} // namespace kestra
