#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/record.h"
#include "platform/file_io.h"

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
// Records in the memo file (opened, or created when missing).
std::uint16_t memoRecordCount();
// A new note appended as record memoCount + 1, record.memoNumber pointing
// to it; full when no 16-bit number is left (nothing written), status the
// write's failure (the file cut back as it was, the record unchanged).
struct MemoStore {
  bool full = false;
  FileStatus status;
};
MemoStore storeNewMemo(QsoRecord &record, std::string_view note);
// Every stored QSO loses its note (the log rewritten through the crash-safe
// rotation, the old log kept as ".bak"), then the memo file starts empty.
// log: the rotation's failure (then nothing is reset); memo: the memo
// file's (the log's memo numbers are 0 already).
struct MemoReset {
  FileStatus log, memo;
};
MemoReset resetMemoFiles();

} // namespace vexa
