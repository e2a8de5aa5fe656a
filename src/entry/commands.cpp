#include "entry/commands.h"

#include "entry/entry_form.h"
#include "entry/entry_state.h"
#include "keyer/cw_messages.h"
#include "keyer/keyer.h"
#include "keyer/keyer_windows.h"
#include "keyer/switches_windows.h"
#include "log/log_store.h"
#include "platform/encoding.h"
#include "platform/keymap.h"
#include "rules/dupe.h"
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
  // A voice message playing is stopped first once the voice player is in.
  if (keyerSending()) {
    stopAllSending();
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

// The keys that open a window or start other output: a TAB answer still
// going out gets its final form first, for the call as it stands (the
// window may take long, the call field's own settling would come late).
bool settlesTabFirst(KeyCode key) {
  switch (key) {
  case keyUp:         // the log edit mode
  case keyF(9):       // number check
  case keyF(10):      // partial check
  case keyShiftF(10): // partial check, all bands
  case 0x1A40:        // partial check by position
  case 0x1A7E:        // the same over all bands
  case 0x0C5E:        // ^: super check partial
  case keyNfer:
  case keyCtrlF(10):
  case 0x16F0: // GRPH+U
  case 0x2980: // GRPH+Z: Multi Map
  case 0x2D84: // GRPH+B: backup
  case 0x119D: // GRPH+W: a copy of the log
  case 0x2A81: // GRPH+X: exit
  case 0x1769: // i: keyboard sending
  case 0x24EB: // GRPH+K: keyboard sending
  case 0x2E85: // GRPH+N: memo
  case 0x18E9: // GRPH+O: operator list
  case 0x1E9F: // GRPH+S: scratch sheet
  case 0x258E: // GRPH+L: memory left
  case 0x2F86: // GRPH+M: memory left
  case 0x335F: // _: sub screen
  case 0x2268: // h: help
  case 0x22ED: // GRPH+H: help
  case keyHelp:
  case 0x302C: // ,: main menu
  case 0x2B82: // GRPH+C: CW settings
    return true;
  default:
    break;
  }
  const std::uint8_t scan = keyScan(key);
  return keyChar(key) == 0 && scan >= 0x82 && scan <= 0x89; // SHIFT+f1..f8: message editor
}

// f1..f8: message n of the current set. The voice messages join here with
// the voice player.
void functionKeyMessage(QsoRecord &r, int n) {
  if (!voiceInUse(r)) sendMessage(n, r);
}

} // namespace

CommandResult runCommandKey(QsoRecord &r, KeyCode key, bool callField) {
  (void)callField;
  if (settlesTabFirst(key))
    recompileTabMessage(r, entryState().tabPending, [](const QsoRecord &q) { return findDupe(q); });
  const std::uint8_t scan = keyScan(key);
  if (keyChar(key) == 0 && scan >= 0x62 && scan <= 0x69) {
    functionKeyMessage(r, scan - 0x61);
    return CommandResult::handled;
  }
  if (keyChar(key) == 0 && scan >= 0x82 && scan <= 0x89) {
    // The message editor of the current CW set; nothing on the other modes.
    if (r.mode == modeCw) editMessage(scan - 0x81, r);
    return CommandResult::handled;
  }
  switch (key) {
  case keyEsc:
    return escapeKey();
  case 0x2066: // f: the other message set
    switchMessageSet(r);
    drawFunctionKeyLabels(r);
    return CommandResult::handled;
  case 0x297A: // z: CQ loop
    startCqLoop(r, false);
    return CommandResult::handled;
  case 0x291A: // CTRL+Z: CQ loop that a call character stops
    startCqLoop(r, true);
    return CommandResult::handled;
  case 0x1769: // i
  case 0x24EB: // GRPH+K
    runKeyboardSending(r);
    return CommandResult::handled;
  case 0x2B82: // GRPH+C
    openCwMenu(r);
    return CommandResult::handled;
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
