#include "entry/entry_state.h"

namespace vexa {

namespace {
EntryState &stateStorage() {
  static EntryState state;
  return state;
}
} // namespace

EntryState &entryState() { return stateStorage(); }

void resetEntryState() {
  EntryState &s = stateStorage();
  s = EntryState{};
  s.previousCall.fill(' ');
  s.bandEnabled.fill(true);
}

} // namespace vexa
