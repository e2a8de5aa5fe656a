#include "rules/dupe.h"

#include <cstring>
#include <string>

#include "log/log_store.h"
#include "rules/multipliers.h"

namespace vexa {

namespace {

DupeState dupe;
BandTotals totals;

// The dupe key of a record prepared for a fast scan: the key's bytes and a
// mask of its length, laid out as they lie in memory, so a node compares
// with a few loads and one branch (most nodes differ, and a byte-wise loop
// mispredicts on nearly every one). Bytes of a node's key past its length
// never take part.
struct KeyProbe {
  std::uint8_t length = 0;
  std::uint64_t word = 0, wordMask = 0;
  std::uint16_t tail = 0, tailMask = 0;
};
static_assert(callFieldSize == 10);

KeyProbe probeOf(const QsoRecord &r) {
  const CallString key(dupeKeyOf(callWord(r)));
  std::array<std::uint8_t, callFieldSize> mask{};
  for (std::size_t i = 0; i < key.length; ++i) mask[i] = 0xFF;
  KeyProbe p;
  p.length = key.length;
  std::memcpy(&p.word, key.text.data(), 8);
  std::memcpy(&p.tail, key.text.data() + 8, 2);
  std::memcpy(&p.wordMask, mask.data(), 8);
  std::memcpy(&p.tailMask, mask.data() + 8, 2);
  p.word &= p.wordMask;
  p.tail = static_cast<std::uint16_t>(p.tail & p.tailMask);
  return p;
}

inline bool sameKey(const CallString &k, const KeyProbe &p) {
  std::uint64_t w;
  std::uint16_t t;
  std::memcpy(&w, k.text.data(), 8);
  std::memcpy(&t, k.text.data() + 8, 2);
  return (static_cast<std::uint64_t>(k.length ^ p.length) | ((w & p.wordMask) ^ p.word) |
          static_cast<std::uint64_t>((t & p.tailMask) ^ p.tail)) == 0;
}

} // namespace

DupeState &dupeState() { return dupe; }
void resetDupeState() { dupe = DupeState{}; }
BandTotals &bandTotals() { return totals; }

bool findDupe(const QsoRecord &r) {
  const LogStore &log = logStore();
  const KeyProbe key = probeOf(r);
  dupe.workedOtherBand = false;
  dupe.dupeNode = &log.head();
  for (const LogNode *n = log.first(); n; n = n->next) {
    dupe.dupeNode = n;
    if (sameKey(n->dupeKey, key)) {
      if (n->record.band == r.band) return true;
      dupe.workedOtherBand = true;
    }
  }
  return false;
}

bool findDupeInEdit(const QsoRecord &r, std::uint32_t editPosition) {
  const LogStore &log = logStore();
  const KeyProbe key = probeOf(r);
  dupe.workedOtherBand = false;
  dupe.dupeNode = &log.head();
  std::uint32_t pos = 0;
  for (const LogNode *n = log.first(); n; n = n->next) {
    ++pos;
    dupe.dupeNode = n;
    if (pos != editPosition && n->record.band == r.band && sameKey(n->dupeKey, key)) return true;
  }
  return false;
}

bool fillExchangeFromEarlier(QsoRecord &r) {
  const KeyProbe key = probeOf(r);
  for (const LogNode *n = logStore().first(); n; n = n->next) {
    if (sameKey(n->dupeKey, key)) {
      r.exchange = n->record.exchange;
      return true;
    }
  }
  return false;
}

void countQso(const QsoRecord &r) {
  if (!isContestBand(r.band)) return;
  ++totals.qsoCount[r.band];
  if (r.mode == modeCw) ++totals.cwCount[r.band];
}

void clearBandTotals() { totals = BandTotals{}; }

void rebuildTotals() {
  clearMultipliers();
  clearBandTotals();
  for (LogNode *n = logStore().first(); n; n = n->next) {
    markMultiplier(n->record);
    countQso(n->record);
  }
}

} // namespace vexa
