#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "log/log_store.h"

namespace vexa {

// The two walks of the call checks over the stored QSOs, both in list
// order (the order of entry). visit(const LogNode &) returns false to stop
// the walk. Every check reads the log through these two, so a faster way
// to find one station's QSOs replaces only the second.

template <class Visit> void forEachStoredQso(Visit &&visit) {
  for (const LogNode *n = logStore().first(); n; n = n->next)
    if (!visit(*n)) return;
}

// A dupe key laid out as a node holds it, with a mask of its length, so a
// node compares with two loads and one branch: the walk runs after every
// key of the call field and nearly every node differs.
struct StationProbe {
  std::uint8_t length = 0;
  std::uint64_t word = 0, wordMask = 0;
  std::uint16_t tail = 0, tailMask = 0;

  explicit StationProbe(std::string_view dupeKey) {
    const CallString key(dupeKey);
    unsigned char mask[callFieldSize] = {};
    std::memset(mask, 0xFF, key.length);
    length = key.length;
    std::memcpy(&word, key.text.data(), 8);
    std::memcpy(&tail, key.text.data() + 8, 2);
    std::memcpy(&wordMask, mask, 8);
    std::memcpy(&tailMask, mask + 8, 2);
    word &= wordMask;
    tail = static_cast<std::uint16_t>(tail & tailMask);
  }
  bool matches(const CallString &k) const {
    static_assert(callFieldSize == 10);
    std::uint64_t w;
    std::uint16_t t;
    std::memcpy(&w, k.text.data(), 8);
    std::memcpy(&t, k.text.data() + 8, 2);
    return (static_cast<std::uint64_t>(k.length ^ length) | ((w & wordMask) ^ word) |
            static_cast<std::uint64_t>((t & tailMask) ^ tail)) == 0;
  }
};

// The QSOs whose dupe key is the given one (the same station, its
// portable suffix cut). An empty key matches nothing.
template <class Visit> void forEachQsoOfStation(std::string_view dupeKey, Visit &&visit) {
  if (dupeKey.empty()) return;
  const StationProbe probe(dupeKey);
  for (const LogNode *n = logStore().first(); n; n = n->next)
    if (probe.matches(n->dupeKey) && !visit(*n)) return;
}

} // namespace vexa
