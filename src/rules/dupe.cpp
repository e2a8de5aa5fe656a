#include "rules/dupe.h"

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

std::string keyOf(const QsoRecord &r) { return dupeKeyOf(callWord(r)); }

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
  const std::string key = keyOf(r);
  dupe.workedOtherBand = false;
  dupe.dupeNode = &log.head();
  for (const LogNode *n = log.first(); n; n = n->next) {
    dupe.dupeNode = n;
    if (n->dupeKey == key) {
      if (n->record.band == r.band) return true;
      dupe.workedOtherBand = true;
    }
  }
  return false;
}

bool findDupeInEdit(const QsoRecord &r, std::uint32_t editPosition) {
  const LogStore &log = logStore();
  const std::string key = keyOf(r);
  dupe.workedOtherBand = false;
  dupe.dupeNode = &log.head();
  std::uint32_t pos = 0;
  for (const LogNode *n = log.first(); n; n = n->next) {
    ++pos;
    dupe.dupeNode = n;
    if (pos != editPosition && n->record.band == r.band && n->dupeKey == key) return true;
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
  const std::string key = keyOf(r);
  for (const LogNode *n = logStore().first(); n; n = n->next) {
    if (n->dupeKey == key) {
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
