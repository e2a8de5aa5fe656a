#include "log/log_windows.h"

#include <cerrno>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "screen/cells.h"
#include "screen/console.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/windows.h"

namespace vexa {

namespace {

const std::string &sjis(const char *utf8, std::string &slot) {
  if (slot.empty()) slot = utf8ToSjis(utf8);
  return slot;
}

// Japanese text always in kanji cells, whatever the caller left the
// console's kanji mode at.
void writeJapanese(const std::string &sjisText) {
  const bool kanji = kanjiMode();
  setKanjiMode(true);
  writeConsole(sjisText);
  setKanjiMode(kanji);
}

// A file name from outside goes on the screen as plain cells only.
std::string printable(const std::string &s) { return cellSafe(s); }

} // namespace

void showOpenMessage(bool existed) {
  static std::string found, created;
  moveCursor(2, 8);
  if (existed)
    writeJapanese(sjis("このファイルはすでに存在します。データを追加します。", found));
  else
    writeJapanese(sjis("このファイルは存在しません。新しくファイルをオープンします。", created));
  writeConsole("\r\n");
  // Long enough to be read: a new log and a continued one must be told apart.
  waitMs(800);
}

void showLoadingMessage() {
  static std::string text;
  writeJapanese(sjis("データ読み込み中・・・", text));
  writeConsole("\r\n");
  presentScreen();
}

void showTornTailMessage(std::size_t bytes, const std::string &sideFile) {
  static std::string head, tail;
  writeJapanese(sjis("ログファイル末尾の書きかけのデータ ", head));
  writeConsole(std::to_string(bytes));
  writeJapanese(sjis(" バイトを別のファイルに移しました:", tail));
  writeConsole("\r\n  ");
  writeConsole(printable(sideFile));
  writeConsole("\r\nHit any key\r\n");
  waitNoticeKey();
}

// Pop-ups are drawn without the edit mode's reverse video, which comes
// back when they close (the periodic copy can be asked for while a stored
// QSO is being edited).
void openSavingWindow() {
  setReverseVideo(false);
  openWindow(33, 7, 47, 9, "", 4, 4);
  hideCursor();
  clearWindow();
  moveCursor(2, 1);
  writeConsole("Saving...");
  // Rewrites of a long log take a moment: let the operator see why.
  platform().present(textScreen());
}

void closeSavingWindow() {
  closeWindow();
  if (editModeActive) setReverseVideo(true);
  showCursor();
}

void showCopyError(int err) {
  static std::string protectedText, diskText;
  const bool writeProtected = err == EROFS || err == EACCES || err == EPERM;
  setReverseVideo(false);
  openWindow(20, 7, 60, 14, "Error", 4, 4);
  clearWindow();
  moveCursor(1, 2);
  writeJapanese(writeProtected ? sjis("ライトプロテクトがかかっています", protectedText)
                               : sjis("ディスクエラーです", diskText));
  moveCursor(1, 5);
  writeConsole("Hit any key");
  waitNoticeKey();
  closeWindow();
  if (editModeActive) setReverseVideo(true);
}

} // namespace vexa
