#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/record.h"

namespace vexa {

// The memo file: logBaseName + ".mem", a plain sequence of 256-byte records
// (byte 0 the length, then the text). A QSO's memoNumber is the 1-based
// record of its note; a changed note is appended and the QSO points to the
// new record.
//
// A damaged file is read for what it holds: a torn last record (the size
// not a whole number of records) counts as a record, a length byte larger
// than the bytes that follow it gives the bytes that are there. New notes
// are written at their record's place (record count x 256), after the torn
// record has been written whole with what it held, so the file is whole
// again after the next note and the torn note still reads the same.
inline constexpr std::size_t memoRecordSize = 256;
inline constexpr int memoEditLength = 73;

struct MemoState {
  // Records in the memo file; the next note gets memoCount + 1.
  std::uint16_t memoCount = 0;
};
MemoState &memoState();
void resetMemoState();

// Creates the memo file empty when there is none; memoCount := its records.
void ensureMemoFile();
// The note of record n; empty when there is no memo file, n is 0 or the
// file holds fewer than n records.
std::string readMemo(std::uint16_t memoNumber);
// The memo window for one QSO: the note is edited and, when RETURN ends a
// change, appended; record.memoNumber then points to it. A memoNumber past
// the end of the file shows the memo-reset advice and changes nothing.
void editMemo(QsoRecord &record);
// Every stored QSO loses its note (the log rewritten through the crash-safe
// rotation, the old log kept as ".bak"), and the memo file starts empty.
void resetMemos();

} // namespace vexa
