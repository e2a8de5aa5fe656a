#include "check/super_check.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first place at or after begin where key (no longer than the rest)
// occurs, or nullptr. The list is searched on every key of the call field:
// 16 places are tested at a time for the key's first and last byte, and
// only where both agree are the bytes compared.
const char *findKey(const char *begin, const char *end, std::string_view key) {
  const std::size_t n = key.size();
  if (n == 1) return static_cast<const char *>(std::memchr(begin, key[0], end - begin));
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(key[0]);
  const __m128i last = _mm_set1_epi8(key[n - 1]);
  const char *p = begin;
  for (; end - p >= static_cast<std::ptrdiff_t>(16 + n - 1); p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      if (std::memcmp(p + k + 1, key.data() + 1, n - 2) == 0) return p + k;
      mask &= mask - 1;
    }
  }
  begin = p;
#endif
  return static_cast<const char *>(::memmem(begin, end - begin, key.data(), n));
}

// A pattern with "?" as masks over the first 16 bytes of an entry, so an
// entry is tested with two loads wherever the 16 bytes lie in the buffer.
struct PrefixProbe {
  std::uint64_t value[2] = {0, 0}, mask[2] = {0, 0};
  explicit PrefixProbe(std::string_view pattern) {
    unsigned char v[16] = {}, m[16] = {};
    for (std::size_t i = 0; i < pattern.size() && i < 16; ++i)
      if (pattern[i] != '?') {
        v[i] = static_cast<unsigned char>(pattern[i]);
        m[i] = 0xFF;
      }
    std::memcpy(value, v, 16);
    std::memcpy(mask, m, 16);
  }
  bool matches(const char *at) const {
    std::uint64_t w[2];
    std::memcpy(w, at, 16);
    return (((w[0] & mask[0]) ^ value[0]) | ((w[1] & mask[1]) ^ value[1])) == 0;
  }
};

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
  if (key.size() > list.text.size() - at) return noMatch;
  const char *hit = findKey(base + at, base + list.text.size(), key);
  if (hit == nullptr) return noMatch;
  return entryAt(list, static_cast<std::size_t>(hit - base));
}

std::size_t nextWildcardMatch(const SuperCheckList &list, std::string_view pattern,
                              std::size_t from) {
  if (pattern.find('?') == std::string_view::npos) return nextSubstringMatch(list, pattern, from);
  // Anchored at the start of each entry. Entries are tested without a
  // branch on their length (which varies from entry to entry and would
  // mispredict) while 16 bytes from their start lie inside the buffer.
  const PrefixProbe probe(pattern);
  const std::size_t n = list.size();
  const char *base = list.text.data();
  const std::size_t size = list.text.size();
  const std::uint32_t need = static_cast<std::uint32_t>(pattern.size());
  std::size_t i = from;
  if (pattern.size() <= 16)
    for (; i < n && list.starts[i] + 16 <= size; ++i) {
      const std::uint32_t start = list.starts[i];
      const bool longEnough = list.starts[i + 1] - start > need; // length + 1 > need
      if (longEnough & probe.matches(base + start)) return i;
    }
  for (; i < n; ++i)
    if (prefixMatch(pattern, list.entry(i))) return i;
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
