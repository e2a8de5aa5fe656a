#include "entry/joins.h"

#include "entry/entry_form.h"
#include "entry/entry_state.h"
#include "keyer/keyer.h"
#include "link/link_settings.h"
#include "log/log_store.h"
#include "rules/dupe.h"
#include "rules/multipliers.h"
#include "rules/score.h"
#include "screen/editor.h"
#include "tools/memo.h"
#include "tools/operators.h"

namespace vexa {

std::vector<QsoRecord> lastStoredRecords(int n) {
  const LogStore &log = logStore();
  std::vector<QsoRecord> out;
  const std::uint32_t count = log.count();
  const std::uint32_t take = count < static_cast<std::uint32_t>(n) ? count : n;
  out.reserve(take);
  // Read from the file as the log window always shows what is on disk.
  for (std::uint32_t pos = count - take; pos < count; ++pos) out.push_back(log.readRecord(pos));
  return out;
}

// --- Side tools ----------------------------------------------------------

std::string operatorNameOf(int operatorNumber) { return operatorNameFor(operatorNumber); }
std::string memoTextOf(int memoNumber) {
  return memoNumber > 0 && memoNumber <= 0xFFFF ? readMemo(static_cast<std::uint16_t>(memoNumber))
                                                : std::string();
}
void editMemoOf(QsoRecord &r) { editMemo(r); }
void chooseOperatorFor(QsoRecord &r) { chooseOperator(r); }
void loadOperators() {
  resetOperatorList();
  setOperatorNameRedraw(&drawOperatorName);
  loadOperatorList();
}
void ensureMemo() {
  resetMemoState();
  ensureMemoFile();
}

// --- Contest rules -------------------------------------------------------

bool isValidExchangeOf(const QsoRecord &r) { return isValidExchange(r); }
bool findDupeOf(const QsoRecord &r) {
  if (editModeActive) return findDupeInEdit(r, entryState().editPosition);
  return findDupe(r);
}
bool workedOtherBandNow() { return dupeState().workedOtherBand; }
void showDupeOf(const QsoRecord &r) {
  showDupe(r, entryState().entryRow, [&r] { drawCallField(r); });
}
void fillExchangeFrom(QsoRecord &r) { fillExchangeFromEarlier(r); }
void showMultipliersLeftFor(const QsoRecord &r) { showMultipliersLeft(r); }
void checkNumberFor(const QsoRecord &r) { checkNumber(r); }
void showInfoWindow() { showInfo(); }
void showMultiMapWindow() { showMultiMap(); }
void clearAllTotals() {
  clearMultipliers();
  clearBandTotals();
}
void rebuildAllTotals() { rebuildTotals(); }
void countQsoOf(const QsoRecord &r) { countQso(r); }
void resetRateRing() { resetRate(); }
void recordRateNow() { recordRate(); }
void drawDataWindowFrame() { drawDataWindow(keyer().wpm); }
void drawScoreTableNow() { drawScoreTable(); }

// --- CW and voice messages -----------------------------------------------
// The message layer (macro expansion, the fixed answer messages, call
// correction, the function-key labels, voice messages) is a piece of work
// of its own; these are the entry form's calls into it and send nothing
// until it exists.

void drawFunctionKeyLabelsFor(const QsoRecord &r) { (void)r; }
void startTabAnswer(const QsoRecord &r, bool dupe) {
  (void)r;
  (void)dupe;
}
void recompileAnswer(const QsoRecord &r, bool dupe) {
  (void)r;
  (void)dupe;
}
void recompileTabMessage(const QsoRecord &r) { (void)r; }
void sendFixedMessage(int n, const QsoRecord &r) {
  (void)n;
  (void)r;
}
void correctCallInKeyer(const QsoRecord &r) { (void)r; }

void sendQrl() { sendText("QRL?"); }

bool keyerHoldsCall() {
  KeyerLock lock(keyerMutex());
  return keyer().callFieldStart > 0;
}

bool keyerSending() {
  KeyerLock lock(keyerMutex());
  return keyer().sending;
}

void stopInterruptibleCq() {
  {
    KeyerLock lock(keyerMutex());
    if (!keyer().interruptible) return;
    keyer().interruptible = false;
  }
  stopSending();
  entryState().tabPending = false;
}

// --- Paddle characters (the paddle decoder joins here) -------------------

bool paddleCharacter(KeyCode &key) {
  (void)key;
  return false;
}
void clearPaddleCharacter() {}
void discardPaddleCharacter() {}

// --- Check panels (SuperCheck2 and CheckCall join here) ------------------

void updateCheckPanels(const QsoRecord &r) { (void)r; }
void reopenCheckPanels(QsoRecord &r) { (void)r; }
void loadSuperCheck() {}

// --- Station link (the serial port and its command lines join here) ------

void processLinkLine() {}
void openSerialLink() { (void)linkSettings().serialLinkEnabled; }
void restoreSerialLink() {}

} // namespace vexa
