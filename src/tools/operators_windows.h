#pragma once
#include "log/record.h"

namespace vexa {

// The pop-up list for the QSO being entered. On RETURN the record takes the
// selected operator and its power and the row-1 name is redrawn (through
// the hook the entry form installs); returns true. ESC changes nothing.
bool chooseOperator(QsoRecord &record);
using OperatorNameRedraw = void (*)(const QsoRecord &record);
void setOperatorNameRedraw(OperatorNameRedraw redraw);

} // namespace vexa
