#pragma once
#include <string_view>

#include "log/log_store.h"

namespace vexa {

// The two walks of the call checks over the stored QSOs, both in list
// order (the order of entry). visit(const LogNode &) returns false to stop
// the walk. Every check reads the log through these two, so a faster way
// to find one station's QSOs replaces only the second.

template <class Visit> void forEachStoredQso(Visit &&visit) {
  for (const LogNode *n = logStore().first(); n; n = n->next)
    if (!visit(*n)) return;
}

// The QSOs whose dupe key is the given one (the same station, its
// portable suffix cut), through the log list's index: only that station's
// QSOs are visited, in list order. An empty key matches nothing.
template <class Visit> void forEachQsoOfStation(std::string_view dupeKey, Visit &&visit) {
  if (dupeKey.empty()) return;
  logStore().forEachWithDupeKey(dupeKey, visit);
}

} // namespace vexa
