#include "tools/operators.h"

#include <algorithm>

#include "platform/encoding.h"
#include "platform/textfile.h"
#include "screen/cells.h"
#include "screen/console.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/windows.h"

namespace vexa {

namespace {

OperatorList list;
OperatorNameRedraw nameRedraw = nullptr;
const OperatorEntry noOperator{};

constexpr int maxShown = 22;

// Columns from..to (1-based, inclusive) of the line, fewer when it is short.
std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < from) return {};
  return line.substr(from - 1, to - from + 1);
}

std::string trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string nameOf(std::string_view line) {
  std::string name(columns(line, 1, operatorNameWidth));
  // A lead byte at column 20 lost its second byte to column 21.
  if (name.size() == operatorNameWidth &&
      kanjiByteKind(name, static_cast<int>(operatorNameWidth)) == 1)
    name.back() = ' ';
  name.resize(operatorNameWidth, ' ');
  return name;
}

std::uint8_t powerOf(std::string_view line) {
  const std::string_view c = columns(line, 21, 21);
  switch (c.empty() ? '\0' : c.front()) {
  case 'H':
  case 'h':
    return powerH;
  case 'M':
  case 'm':
    return powerM;
  case 'L':
  case 'l':
    return powerL;
  case 'P':
  case 'p':
    return powerP;
  default:
    return powerH;
  }
}

// The list line of operator i: name, then two spaces and the power letter
// (three spaces for the anonymous operator).
std::string listLine(int i) {
  const OperatorEntry &e = list.entries[static_cast<std::size_t>(i)];
  std::string line = e.name;
  if (i == 1)
    line += "   ";
  else
    line += std::string("  ") + powerLetter(e.power);
  return line;
}

// Written cell by cell (no console controls), so bytes of the file show as
// what they are.
void drawLine(int i, int top, bool selected) {
  const OutputWindow &w = outputWindow();
  writeKanjiText(w.left + 1, w.top + i - top - 1, selected ? 0x0207 : 0x0007, listLine(i));
}

void drawList(int top, int selected) {
  const int last = std::min(list.operatorCount, top + maxShown);
  for (int i = top + 1; i <= last; ++i) drawLine(i, top, i == selected);
}

} // namespace

OperatorList &operatorList() { return list; }
void resetOperatorList() { list = OperatorList{}; }

int operatorCount() { return list.operatorCount; }

const OperatorEntry &operatorEntry(int number) {
  if (number < 0 || number >= operatorTableSize) return noOperator;
  return list.entries[static_cast<std::size_t>(number)];
}

std::string operatorNameFor(int number) {
  if (number < 2 || number > list.operatorCount) return {};
  return operatorEntry(number).name;
}

std::string operatorMacroText(const QsoRecord &record) {
  const OperatorEntry &e = operatorEntry(record.operatorNumber);
  return record.mode == modeCw ? e.cwText : e.phoneText;
}

void loadOperatorLines(const std::vector<std::string> &lines) {
  resetOperatorList();
  list.entries[1].name = utf8ToSjis("匿名");
  list.entries[1].name.resize(operatorNameWidth, ' ');
  int k = 2;
  auto next = lines.begin();
  for (;;) {
    ++list.operatorCount;
    while (next != lines.end() && !next->empty() && next->front() == ';') ++next;
    if (next == lines.end() || k >= operatorTableSize) return;
    const std::string_view line = *next++;
    OperatorEntry &e = list.entries[static_cast<std::size_t>(k)];
    e.name = nameOf(line);
    e.power = powerOf(line);
    e.phoneText = trimRight(columns(line, 31, 50));
    e.cwText = trimRight(columns(line, 51, 70));
    ++k;
  }
}

void loadOperatorList() {
  std::vector<std::string> lines;
  // A list that cannot be read counts as no list.
  if (!readTextFile("vexa.op", lines).ok()) {
    resetOperatorList();
    return;
  }
  loadOperatorLines(lines);
}

void setOperatorNameRedraw(OperatorNameRedraw redraw) { nameRedraw = redraw; }

bool chooseOperator(QsoRecord &record) {
  const int count = list.operatorCount;
  if (count == 0) return false;
  setReverseVideo(false);
  hideCursor();
  const int h = count <= maxShown ? count + 2 : 24;
  openWindow(40, 1, 66, h, "Operators", 4, 4);
  const bool kanji = kanjiMode();
  setKanjiMode(true);
  clearWindow();
  // A record from elsewhere may name an operator this list does not have.
  int selected = std::clamp<int>(record.operatorNumber == 0 ? 1 : record.operatorNumber, 1, count);
  int top = selected > maxShown ? selected - maxShown : 0;
  drawList(top, selected);
  bool chosen = false;
  for (;;) {
    const KeyCode k = waitKeyCode();
    if (k == keyUp) {
      if (selected > 1) {
        // A scrolled list is drawn with only the new selection reversed.
        const bool scroll = selected - top == 1;
        if (scroll)
          --top;
        else
          drawLine(selected, top, false);
        --selected;
        if (scroll)
          drawList(top, selected);
        else
          drawLine(selected, top, true);
      }
    } else if (k == keyDown) {
      if (selected < count) {
        const bool scroll = selected - top >= maxShown;
        if (scroll)
          ++top;
        else
          drawLine(selected, top, false);
        ++selected;
        if (scroll)
          drawList(top, selected);
        else
          drawLine(selected, top, true);
      }
    } else if (keyChar(k) == 0x1B) {
      break;
    } else if (keyChar(k) == 0x0D) {
      record.operatorNumber = static_cast<std::uint8_t>(selected);
      record.power = list.entries[static_cast<std::size_t>(selected)].power;
      if (nameRedraw != nullptr) nameRedraw(record);
      chosen = true;
      break;
    }
  }
  closeWindow();
  setKanjiMode(kanji);
  showCursor();
  if (editModeActive) setReverseVideo(true);
  return chosen;
}

} // namespace vexa
