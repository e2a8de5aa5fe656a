#include "check/super_check.h"

#include <algorithm>
#include <cstring>

#include "platform/textfile.h"

namespace vexa {

namespace {

SuperCheckList theList;

// Shift-JIS lead bytes (the second byte of a pair can be anything).
constexpr bool isLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// At most n bytes of text, never ending on the first byte of a pair.
std::string_view cutPairSafe(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t step = isLeadByte(static_cast<std::uint8_t>(text[i])) ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return text.substr(0, i);
}

// The entry that holds byte offset pos of the text.
std::size_t entryAt(const SuperCheckList &list, std::size_t pos) {
  const auto it =
      std::upper_bound(list.starts.begin(), list.starts.end(), static_cast<std::uint32_t>(pos));
  return static_cast<std::size_t>(it - list.starts.begin()) - 1;
}

bool prefixMatch(std::string_view pattern, std::string_view text) {
  if (pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != text[i]) return false;
  return true;
}

template <class Next> std::vector<std::size_t> collect(std::size_t limit, Next next) {
  std::vector<std::size_t> out;
  for (std::size_t i = limit > 0 ? next(0) : noMatch; i != noMatch; i = next(i + 1)) {
    out.push_back(i);
    if (out.size() == limit) break;
  }
  return out;
}

} // namespace

void SuperCheckList::append(std::string_view entry) {
  text.append(entry);
  text.push_back('\n');
  starts.push_back(static_cast<std::uint32_t>(text.size()));
}

std::size_t SuperCheckList::memoryBytes() const {
  return sizeof(*this) + text.capacity() + starts.capacity() * sizeof(std::uint32_t);
}

SuperCheckList &superCheckList() { return theList; }
void resetSuperCheckList() { theList = SuperCheckList{}; }

bool isSuperCheckComment(std::string_view line) {
  return !line.empty() && (line.front() == ';' || line.front() == '#' || line.front() == '!');
}

void superCheckListFromLines(SuperCheckList &list, const std::vector<std::string> &lines) {
  list = SuperCheckList{};
  std::size_t bytes = 0;
  for (const std::string &line : lines) bytes += std::min(line.size(), superCheckEntryMax) + 1;
  // Offsets are 32-bit: a file beyond 4 GB of entries keeps what fits.
  list.text.reserve(std::min<std::size_t>(bytes, 0xFFFFFFF0u));
  list.starts.reserve(lines.size() + 1);
  for (const std::string &line : lines) {
    if (isSuperCheckComment(line)) continue;
    const std::string_view entry = cutPairSafe(line, superCheckEntryMax);
    if (list.text.size() + entry.size() + 1 > 0xFFFFFFF0u) break;
    list.append(entry);
  }
  list.text.shrink_to_fit();
  list.starts.shrink_to_fit();
}

bool loadSuperCheckList(SuperCheckList &list, const std::string &fileName) {
  std::vector<std::string> lines;
  if (!readTextFile(fileName, lines).ok()) {
    list = SuperCheckList{};
    return false;
  }
  superCheckListFromLines(list, lines);
  return true;
}

std::string typedCallKey(const QsoRecord &r) {
  std::string key(1, r.call[0]);
  for (std::size_t i = 1; i < callFieldSize && r.call[i] != ' '; ++i) key.push_back(r.call[i]);
  return key;
}

bool wildcardMatch(std::string_view pattern, std::string_view text) {
  if (pattern.find('?') == std::string_view::npos)
    return text.find(pattern) != std::string_view::npos;
  return prefixMatch(pattern, text);
}

std::size_t nextSubstringMatch(const SuperCheckList &list, std::string_view key, std::size_t from) {
  if (from >= list.size()) return noMatch;
  if (key.empty()) return from;
  // No entry holds a line feed, so such a key is in none, and any other
  // hit in the buffer lies inside one entry.
  if (key.find('\n') != std::string_view::npos) return noMatch;
  const char *base = list.text.data();
  const std::size_t at = list.starts[from];
  const void *hit = ::memmem(base + at, list.text.size() - at, key.data(), key.size());
  if (hit == nullptr) return noMatch;
  return entryAt(list, static_cast<std::size_t>(static_cast<const char *>(hit) - base));
}

std::size_t nextWildcardMatch(const SuperCheckList &list, std::string_view pattern,
                              std::size_t from) {
  if (pattern.find('?') == std::string_view::npos) return nextSubstringMatch(list, pattern, from);
  // Anchored at the start of each entry: the first fixed character of the
  // pattern rules out most entries with one compare.
  const std::size_t fixed = pattern.find_first_not_of('?');
  const std::size_t n = list.size();
  const char *base = list.text.data();
  for (std::size_t i = from; i < n; ++i) {
    const std::size_t start = list.starts[i];
    const std::size_t length = list.starts[i + 1] - start - 1;
    if (length < pattern.size()) continue;
    if (fixed != std::string_view::npos && base[start + fixed] != pattern[fixed]) continue;
    if (prefixMatch(pattern, std::string_view(base + start, length))) return i;
  }
  return noMatch;
}

std::vector<std::size_t> substringMatches(const SuperCheckList &list, std::string_view key,
                                          std::size_t limit) {
  return collect(limit, [&](std::size_t from) { return nextSubstringMatch(list, key, from); });
}

std::vector<std::size_t> wildcardMatches(const SuperCheckList &list, std::string_view pattern,
                                         std::size_t limit) {
  return collect(limit, [&](std::size_t from) { return nextWildcardMatch(list, pattern, from); });
}

} // namespace vexa
