#include "entry/commands.h"

#include "entry/entry_form.h"
#include "entry/entry_state.h"
#include "keyer/keyer.h"
#include "log/log_store.h"
#include "platform/encoding.h"
#include "rules/rules_windows.h"
#include "screen/console.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/windows.h"
#include "tools/memo.h"
#include "tools/operators.h"

namespace vexa {

namespace {

// Keys of other pieces of work (CW messages and their editor, the CQ loop,
// keyboard sending, partial and super checks, the log edit mode, the main
// menu and help, scratch sheet, graph, memory, sub screen, terminal). They
// are reserved here so that none of them falls through to the call field
// as a character; until their parts are built they do nothing.
bool reservedKey(KeyCode key) {
  switch (key) {
  case keyUp:         // log edit mode
  case 0x2066:        // f: message set
  case 0x297A:        // z: CQ loop
  case 0x291A:        // CTRL+Z: CQ loop that typing stops
  case 0x1769:        // i: keyboard sending
  case 0x24EB:        // GRPH+K: keyboard sending
  case keyF(10):      // partial check
  case keyShiftF(10): // partial check, all bands
  case 0x1A40:        // partial check by position
  case 0x1A7E:        // the same over all bands
  case 0x0C5E:        // ^: super check partial
  case keyNfer:       // super check partial
  case keyCtrlF(10):  // super check partial
  case 0x16F0:        // GRPH+U: super check partial
  case keyShiftNfer:  // SuperCheck2 panel
  case 0x12E4:        // GRPH+E: SuperCheck2 panel
  case 0x198D:        // GRPH+P: CheckCall panel
  case 0x1E9F:        // GRPH+S: scratch sheet
  case 0x21EC:        // GRPH+G: QSO graph
  case 0x258E:        // GRPH+L: memory left
  case 0x2F86:        // GRPH+M: memory left
  case 0x335F:        // _: sub screen
  case 0x14EE:        // GRPH+T: terminal window
  case 0x2268:        // h: help
  case 0x22ED:        // GRPH+H: help
  case keyHelp:       // help
  case 0x302C:        // ,: main menu
  case 0x2B82:        // GRPH+C: CW settings
  case keyCtrlF(3):   // listed in the help, bound to nothing
  case keyCtrlF(4):
  case keyCtrlF(5):
  case keyCtrlF(6):
    return true;
  default:
    break;
  }
  // f1..f8 (messages) and SHIFT+f1..f8 (message editor).
  const std::uint8_t scan = keyScan(key);
  if (keyChar(key) == 0 && ((scan >= 0x62 && scan <= 0x69) || (scan >= 0x82 && scan <= 0x89)))
    return true;
  return false;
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
    speedUp();
    return CommandResult::handled;
  case 0x1675: // u
  case 0x1615: // CTRL+U
    speedDown();
    return CommandResult::handled;
  case 0x312E: // .
    switchSpeed();
    return CommandResult::handled;
  case 0x1414: // CTRL+T
    toggleSideTone(43, 3);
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
  return reservedKey(key) ? CommandResult::handled : CommandResult::notBound;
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
