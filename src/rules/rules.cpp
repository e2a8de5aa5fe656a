#include "rules/rules.h"

namespace vexa {

void resetRulesState() {
  clearMultipliers();
  clearBandTotals();
  resetDupeState();
  resetRate();
}

} // namespace vexa
