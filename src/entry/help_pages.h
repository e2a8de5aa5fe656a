#pragma once
#include <array>
#include <string_view>

namespace vexa {

// The texts of the main menu and of the three-page help screen, and the
// help page the screen reopens on. Texts are UTF-8 here; the windows show
// them in Shift-JIS.

inline constexpr int mainMenuItemCount = 6;
// Each 18 characters wide on screen; the blanks of item 3 include
// ideographic spaces (U+3000), which are part of the text.
const std::array<std::string_view, mainMenuItemCount> &mainMenuItems();
inline constexpr int menuChoiceBackup = 1;
inline constexpr int menuChoiceCwSettings = 2;
inline constexpr int menuChoiceMemo = 3;
inline constexpr int menuChoiceMemoReset = 4;
inline constexpr int menuChoiceMultiMap = 5;
inline constexpr int menuChoiceExit = 6;

inline constexpr int helpPageCount = 3;
inline constexpr int helpPageLines = 21;
using HelpPage = std::array<std::string_view, helpPageLines>;
// Page 1..3 (anything else gives page 1).
const HelpPage &helpPage(int page);

// The page the help screen shows next time: 1 at start-up.
int currentHelpPage();
void setCurrentHelpPage(int page);
void resetHelpPage();
// ROLL UP: the next page (after 3 comes 1); ROLL DOWN: the previous one.
int nextHelpPage(int page);
int previousHelpPage(int page);

} // namespace vexa
