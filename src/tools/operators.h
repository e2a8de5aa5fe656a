#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/record.h"

namespace vexa {

// The operator list "vexa.op": who made each QSO (the record's
// operatorNumber), the power that follows the operator, and the texts of
// the "$O" macro. Operator 1 is the anonymous operator; 2..51 come from the
// file's lines in fixed columns (1-20 name, 21 power letter, 31-50 phone
// text, 51-70 CW text; columns counted in Shift-JIS bytes).
inline constexpr int operatorTableSize = 52;
inline constexpr std::size_t operatorNameWidth = 20;

struct OperatorEntry {
  // Always 20 bytes, space padded; a double-byte character cut by column 20
  // leaves a space in its place.
  std::string name = std::string(operatorNameWidth, ' ');
  std::uint8_t power = powerH;
  std::string phoneText; // trailing spaces removed
  std::string cwText;    // trailing spaces removed
};

struct OperatorList {
  std::array<OperatorEntry, operatorTableSize> entries{};
  // The highest operator number in use; 0 when there is no list.
  int operatorCount = 0;
};

OperatorList &operatorList();
void resetOperatorList();

// Read access for the log line, the row-1 name and the "$O" macro. Numbers
// outside the table give an entry with a blank name and empty texts.
int operatorCount();
const OperatorEntry &operatorEntry(int number);
// The name to show for a QSO's operator: empty for 0 and 1 (no particular
// operator) and for numbers the list does not hold.
std::string operatorNameFor(int number);
// "$O": the operator's CW text when the QSO is CW, its phone text otherwise.
std::string operatorMacroText(const QsoRecord &record);

// Start-up: reads "vexa.op" from the current directory. Without the file
// the list stays empty.
void loadOperatorList();
// The list from the lines of an opened file (Shift-JIS, line ends removed).
void loadOperatorLines(const std::vector<std::string> &lines);

} // namespace vexa
