#pragma once
#include "log/record.h"

namespace vexa {

// The memo window for one QSO: the note is edited and, when RETURN ends a
// change, appended; record.memoNumber then points to it. A memoNumber past
// the end of the file shows the memo-reset advice and changes nothing.
void editMemo(QsoRecord &record);
// Every stored QSO loses its note (the log rewritten through the crash-safe
// rotation, the old log kept as ".bak"), and the memo file starts empty.
void resetMemos();

} // namespace vexa
