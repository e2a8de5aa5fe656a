#include "rules/dupe.h"

#include <cstring>
#include <string>

#include "log/log_store.h"
#include "rules/multipliers.h"
#include "rules/score.h"
#include "rules/settings_view.h"
#include "screen/cells.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/windows.h"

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

const char *modeLabel(std::uint8_t mode) {
  static constexpr const char *labels[] = {"SSB", "CW ", "FM ", "AM "};
  return mode < 4 ? labels[mode] : "?  ";
}

// Text bytes one per cell, spaces skipped so the cells under them stay.
void putNonSpaces(int col, int row, ScreenAttr attr, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ')
      putCell(col + static_cast<int>(i), row, attr, static_cast<std::uint8_t>(text[i]));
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

void showDupe(const QsoRecord &, int entryRow, const std::function<void()> &redrawCallField) {
  const int screenRow = outputWindow().top + entryRow - 1;
  putText(7, screenRow, attrMagenta, "DUPE!!!   ");
  if (dupeBeepOn()) {
    beeperOn(750);
    waitMs(400);
    beeperOff();
  } else {
    waitMs(400);
  }
  moveCursor(6, entryRow);
  hideCursor();
  if (redrawCallField) redrawCallField();

  saveRow(24);
  const LogNode *n = dupe.dupeNode;
  if (n && n != &logStore().head()) {
    const QsoRecord &q = n->record;
    const ScreenAttr yellow = colourToAttr(6);
    std::string time = std::to_string(static_cast<unsigned>(q.time));
    if (time.size() < 4) time.insert(0, 4 - time.size(), '0');
    putText(2, 24, yellow, time);
    putNonSpaces(7, 24, yellow, std::string_view(q.call.data(), q.call.size()));
    putText(17, 24, yellow, reportText(q));
    putNonSpaces(20, 24, yellow, std::string_view(q.exchange.data(), q.exchange.size()));
    putText(25, 24, yellow, q.band < bandCount ? bandLabels[q.band] : "?");
    putText(29, 24, yellow, modeLabel(q.mode));
  }
  waitAnyKey();
  restoreRow(24);
  showCursor();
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
  drawScoreTable();
}

} // namespace vexa
