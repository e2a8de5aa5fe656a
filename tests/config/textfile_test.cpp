/*
 * Pins down how the bytes of a text file become lines. A table of byte strings goes through
 * splitTextLines, covering line ends, the DOS end mark and the choice between UTF-8 and Shift-JIS,
 * and a second test gives readTextFile a path that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/textfile.h"

namespace vexa {
namespace {

TEST(TextFile, LinesOfAnOperatorsFile) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char *name;
    // A std::string, since the NUL case needs an explicit length: the four bytes A, NUL, B, LF
    // must give one line of three bytes.
    std::string bytes;
    Lines want;
  } cases[] = {
      {"empty", "", {}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"LF", "A\nB\n", {"A", "B"}},
      {"no line end at the end", "A\r\nB", {"A", "B"}},
      {"a CR at the very end", "A\r", {"A"}},
      {"empty lines are lines", "\r\n\r\nA\r\n", {"", "", "A"}},
      {"a CR inside a line stays", "A\rB\n", {"A\rB"}},
      {"DOS end-of-file mark", "A\r\n\x1A\r\nB\r\n", {"A"}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFMYCALL\r\n", {"MYCALL"}},
      {"a UTF-8 line becomes Shift-JIS", "\xE5\xB1\xB1 A\n", {utf8ToSjis("山") + " A"}},
      {"a Shift-JIS line stays", "\x8E\x52 A\n", {"\x8E\x52 A"}},
      {"neither: byte for byte", "\xFF\x80\xE5\n", {"\xFF\x80\xE5"}},
      // Half-width katakana pairs that are also valid UTF-8 ("ﾏｻ", "ﾃｽﾄｱ").
      {"half-width katakana stays Shift-JIS",
       "\xCF\xBB M\r\n\xC3\xBD\xC4\xB1\n",
       {"\xCF\xBB M", "\xC3\xBD\xC4\xB1"}},
      {"UTF-8 half-width katakana becomes Shift-JIS", "\xEF\xBE\x8F\xEF\xBD\xBB\n", {"\xCF\xBB"}},
      {"NUL bytes are kept", std::string("A\0B\n", 4), {std::string("A\0B", 3)}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitTextLines(c.bytes), c.want) << c.name;
}

TEST(TextFile, AMissingFile) {
  // The old entry proves that a failed read empties the caller's vector, so lines from an earlier
  // file cannot pass for new ones.
  std::vector<std::string> lines{"stale"};
  const TextFileStatus st = readTextFile("/nonexistent-vexa-dir/vexa.cfg", lines);
  EXPECT_FALSE(st.opened);
  EXPECT_FALSE(st.ok());
  EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace vexa
