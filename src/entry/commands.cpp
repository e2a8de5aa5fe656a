#include "entry/commands.h"

#include "entry/entry_form.h"
#include "entry/entry_state.h"
#include "keyer/keyer.h"
#include "keyer/switches_windows.h"
#include "log/log_store.h"
#include "platform/encoding.h"
#include "platform/keymap.h"
#include "rules/rules_windows.h"
#include "screen/console.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/windows.h"
#include "tools/memo.h"
#include "tools/operators.h"

namespace vexa {

namespace {

// A key whose action is not built yet says so on row 24 until the next
// key, instead of doing nothing in silence. CTRL+f3..f6 are bound to
// nothing by design and stay silent.
bool notBuiltKey(KeyCode key) {
  if (key == keyCtrlF(3) || key == keyCtrlF(4) || key == keyCtrlF(5) || key == keyCtrlF(6))
    return true;
  if (!keyNotBuilt(DecodedKey{key, false})) return false;
  showKeyNotice(keyName(DecodedKey{key, false}) + ": not built yet");
  return true;
}

void backupFromForm() {
  logStore().backupLog();
  redrawLogWindow();
  setOutputWindow(2, 3, 39, 23);
}

bool keyerSending() {
  KeyerLock lock(keyerMutex());
  return keyer().sending;
}

CommandResult escapeKey() {
  EntryState &s = entryState();
  if (keyerSending()) {
    stopSending();
    setPtt(false);
    s.tabPending = false;
    return CommandResult::handled;
  }
  if (editModeActive) {
    s.leave = true;
    s.commit = true;
    return CommandResult::leaveField;
  }
  // The main menu joins here once it is built.
  return CommandResult::handled;
}

} // namespace

CommandResult runCommandKey(QsoRecord &r, KeyCode key, bool callField) {
  (void)callField;
  switch (key) {
  case keyEsc:
    return escapeKey();
  case keyF(9):
    checkNumber(r);
    return CommandResult::handled;
  case 0x17E8: // GRPH+I
    showInfo();
    return CommandResult::handled;
  case 0x2980: // GRPH+Z
    showMultiMap();
    return CommandResult::handled;
  case 0x2D84: // GRPH+B
    if (!editModeActive) backupFromForm();
    return CommandResult::handled;
  case 0x119D: // GRPH+W
    logStore().saveCopy();
    return CommandResult::handled;
  case 0x2A81: // GRPH+X
    exitProgram();
    return CommandResult::handled;
  case 0x2E85: // GRPH+N
    editMemo(r);
    return CommandResult::handled;
  case 0x18E9: // GRPH+O
    chooseOperator(r);
    drawOperatorName(r);
    drawEntrySettings(r);
    return CommandResult::handled;
  // The keyer's switches.
  case 0x1579: // y
  case 0x1519: // CTRL+Y
    speedUpKey();
    return CommandResult::handled;
  case 0x1675: // u
  case 0x1615: // CTRL+U
    speedDownKey();
    return CommandResult::handled;
  case 0x312E: // .
    switchSpeedKey();
    return CommandResult::handled;
  case 0x1414: // CTRL+T
    sideToneKey();
    return CommandResult::handled;
  case 0x1312: // CTRL+R
    swapPaddle();
    return CommandResult::handled;
  case 0x0D5C: // the yen key
  case keyXfer:
    togglePtt();
    return CommandResult::handled;
  case 0x2A78: // x
    pulseTrigger();
    return CommandResult::handled;
  default:
    break;
  }
  return notBuiltKey(key) ? CommandResult::handled : CommandResult::notBound;
}

void exitProgram() {
  if (editModeActive) setReverseVideo(false);
  hideCursor();
  openWindow(20, 7, 60, 14, "", 4, 4);
  clearWindow();
  const bool kanji = kanjiMode();
  setKanjiMode(true);
  moveCursor(3, 2);
  writeConsole(utf8ToSjis("Vexa を終了します。よろしいですか？"));
  moveCursor(12, 5);
  writeConsole("Hit ESC to cancel");
  setKanjiMode(kanji);
  bool escaped = false;
  waitAnyKey(escaped);
  if (escaped) {
    closeWindow();
    showCursor();
    if (editModeActive) setReverseVideo(true);
    return;
  }
  clearWindow();
  shutdownKeyer();
  closeKeyerDevices();
  closeWindow();
  rebuildTotalsAndScore();
  logStore().closeLog();
  setOutputWindow(1, 1, 80, 25);
  consoleExit();
  throw LoggerExit{1};
}

} // namespace vexa
