#pragma once

#include "rules/dupe.h"
#include "rules/multipliers.h"
#include "rules/score.h"

namespace vexa {

// Every piece of the rules' state back to its start values: multiplier
// table, band totals, dupe search results and the rate ring.
void resetRulesState();

} // namespace vexa
