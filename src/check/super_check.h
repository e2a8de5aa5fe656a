#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/record.h"

namespace vexa {

// The super-check-partial list: calls known to be active, in file order,
// read once at start-up. Each entry is at most superCheckEntryMax bytes.
//
// Public lists hold up to 100,000 calls and are searched on every key of
// the call field, so the entries lie end to end in one buffer, each
// followed by a line feed (which no entry can hold): a substring search
// runs over the whole buffer at once and a hit names its entry through the
// table of starts. About 11 bytes per call for a typical list.
inline constexpr std::size_t superCheckEntryMax = 20;

struct SuperCheckList {
  // Entry bytes, each entry followed by '\n'.
  std::string text;
  // Where entry i begins in text; one more element than entries, the last
  // being text.size(), so entry i ends at starts[i + 1] - 1.
  std::vector<std::uint32_t> starts{0};

  std::size_t size() const { return starts.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view entry(std::size_t i) const {
    return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i] - 1);
  }
  void append(std::string_view entry);
  // Bytes the list keeps (for the memory figure of the benchmark).
  std::size_t memoryBytes() const;
};

// The program's one list and its reset (tests; start-up).
SuperCheckList &superCheckList();
void resetSuperCheckList();

// A line of the list file is a comment when it begins with ";" (as the
// original file format has it), or with "#" or "!" (the comment and
// "!!Order" header lines of public super-check-partial files; no call
// begins with either).
bool isSuperCheckComment(std::string_view line);

// The list from the lines of a file (Shift-JIS, line ends removed): every
// line that is not a comment becomes an entry of its first 20 bytes as
// they stand (an empty line gives an empty entry, which matches nothing).
// A double-byte character that the cut would split is left out whole.
void superCheckListFromLines(SuperCheckList &list, const std::vector<std::string> &lines);

// Reads the file (name looked up without regard to case; UTF-8 lines are
// converted to Shift-JIS) into the list. False, with an empty list, when
// the file cannot be read.
bool loadSuperCheckList(SuperCheckList &list, const std::string &fileName);

// The typed key of the super check views (and of the partial check by
// call): the first character of the call and those after it up to the
// first space, at most 10. The first character is taken even when it is a
// space.
std::string typedCallKey(const QsoRecord &r);

// The SuperCheck2 match: without "?" in the pattern, the pattern occurs in
// the text; with one, the text begins with the pattern, "?" standing for
// any one character.
bool wildcardMatch(std::string_view pattern, std::string_view text);

inline constexpr std::size_t noMatch = static_cast<std::size_t>(-1);

// The first entry at index from or later in which the key occurs as a
// substring (the Super Check Partial window; "?" is itself), or noMatch.
std::size_t nextSubstringMatch(const SuperCheckList &list, std::string_view key, std::size_t from);
// The first entry at index from or later that wildcardMatch accepts, or
// noMatch.
std::size_t nextWildcardMatch(const SuperCheckList &list, std::string_view pattern,
                              std::size_t from);

// Indices of the first `limit` matches in list order.
std::vector<std::size_t> substringMatches(const SuperCheckList &list, std::string_view key,
                                          std::size_t limit);
std::vector<std::size_t> wildcardMatches(const SuperCheckList &list, std::string_view pattern,
                                         std::size_t limit);

} // namespace vexa
