// Placeholder bodies so the headers link while the screen layer is written.
#include "screen/cells.h"
#include "screen/console.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/text.h"
#include "screen/windows.h"

namespace vexa {
namespace {
TextScreen screen;
OutputWindow window;
WindowStack stack;
} // namespace
bool editModeActive = false;
TextScreen &textScreen() { return screen; }
TextPage &drawPage() { return screen.pages[static_cast<std::size_t>(screen.shownPage)]; }
void resetScreen() { screen = TextScreen{}; }
void putCell(int, int, ScreenAttr, std::uint16_t) {}
void putText(int, int, ScreenAttr, std::string_view) {}
void centreText(std::string_view) {}
void saveRow(int) {}
void restoreRow(int) {}
void scrollRegionUp(int, int, int, int) {}
int kanjiByteKind(std::string_view, int) { return 0; }
std::string cutKanjiSafe(std::string_view t, int) { return std::string(t); }
std::uint16_t sjisToJis(std::uint8_t, std::uint8_t) { return 0; }
std::uint16_t jisToSjis(std::uint16_t) { return 0; }
void writeKanjiText(int, int, ColourWord, std::string_view) {}
void selectVideoPlanes() {}
bool highResolutionPlanes() { return false; }
void postCell(int, int, ScreenAttr, std::uint16_t) {}
void postText(int, int, ScreenAttr, std::string_view) {}
void applyPostedCells() {}
std::uint16_t cellCode(int, int) { return 0; }
ScreenAttr cellAttr(int, int) { return 0; }
std::string rowText(int, int, int) { return {}; }
void resetConsole() {}
void moveCursor(int, int) {}
int cursorColumn() { return 1; }
int cursorRow() { return 1; }
void setOutputWindow(int, int, int, int) {}
const OutputWindow &outputWindow() { return window; }
void assignOutputWindow(const OutputWindow &) {}
void clearWindow() {}
void insertWindowRow() {}
void deleteWindowRow() {}
void writeConsole(std::string_view) {}
void setScreenMode(int) {}
int screenMode() { return 2; }
int startMode() { return 2; }
ColourWord consoleColour() { return 7; }
void setConsoleColour(ColourWord) {}
void setTextColour(int) {}
void restoreTextColour() {}
void setReverseVideo(bool) {}
void showTextPage(int) {}
int shownTextPage() { return 0; }
void setCursorForm(std::uint8_t) {}
std::uint8_t cursorForm() { return 3; }
bool keyWaiting() { return false; }
std::uint8_t readKeyChar() { return 0; }
void waitMs(int) {}
void beeperOn(int) {}
void beeperOff() {}
bool kanjiMode() { return true; }
void setKanjiMode(bool) {}
bool breakCheck() { return false; }
void setBreakCheck(bool) {}
void consoleStart() {}
void consoleExit() {}
WindowStack &windowStack() { return stack; }
const WindowRecord *topWindow() { return stack.topWindow.get(); }
int windowDepth() { return stack.windowDepth; }
void resetWindows() {}
void openWindow(int, int, int, int, std::string_view, FrameColour, FrameColour) {}
void closeWindow() {}
void refreshTopFrame(bool) {}
void drawFrame(std::string_view, const FrameSet &, FrameColour, FrameColour) {}
void expandToFrame() {}
void saveConsoleState(ConsoleState &) {}
void restoreConsoleState(const ConsoleState &) {}
void putTextInWindow(int, int, std::string_view, FrameColour) {}
void fillRunInWindow(int, int, int, std::uint8_t, FrameColour) {}
void saveWindowArea(std::vector<std::uint8_t> &) {}
void restoreWindowArea(const std::vector<std::uint8_t> &) {}
std::size_t windowAreaSize() { return 0; }
void hideCursor() {}
void showCursor() {}
KeyCode readKeyCode() { return 0; }
bool keyAvailable() { return false; }
bool keyAvailableIdle() { return false; }
KeyCode waitKeyCode() { return 0; }
KeyCode waitAnyKey(bool &e) {
  e = false;
  return 0;
}
KeyCode waitAnyKey() { return 0; }
bool shiftHeld() { return false; }
bool capsLockOn() { return true; }
bool escHeld() { return false; }
void prepareKeyboard() {}
void idleService() {}
void setIdleHook(std::function<void()>) {}
void editField(int, int, int, bool, bool, bool, std::string_view i, std::string &t, bool &e) {
  t = std::string(i);
  e = false;
}
void editLongField(std::string &r, int, int, int, int, std::string_view i) { r = std::string(i); }
void editInlineField(std::string &r, int, int, int, int, std::string_view i) { r = std::string(i); }
std::string padLeft(std::string_view t, int) { return std::string(t); }
std::string intText(int n) { return std::to_string(n); }
std::string longText(long long n) { return std::to_string(n); }
std::string byteText(std::uint8_t b) { return std::to_string(b); }
std::string decimalText(double) { return "0.0"; }
std::string onOffText(bool f) { return f ? "On" : "Off"; }
int textToInt(std::string_view) { return 0; }
void replaceChar(std::string_view, std::string_view, std::string &) {}
std::string upperCase(std::string_view t) { return std::string(t); }
std::string repeatChar(char c, int n) {
  return std::string(static_cast<std::size_t>(n < 0 ? 0 : n), c);
}
std::string reportText(std::uint8_t, std::uint8_t) { return {}; }
std::string menuTitle(int) { return {}; }
int rememberedChoice(int) { return 1; }
void resetMenus() {}
int selectFromMenu(int, const MenuList &, int, int) { return 0; }
} // namespace vexa
