#pragma once
// The records of a log file's bytes, for tests that check what was stored.
#include <cstdint>
#include <string>
#include <vector>

#include "log/record.h"

namespace vexa::test {

inline std::vector<QsoRecord> recordsOfLog(const std::string &bin) {
  std::vector<QsoRecord> v;
  for (std::size_t at = 0; at + qsoRecordSize <= bin.size(); at += qsoRecordSize)
    v.push_back(recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data() + at)));
  return v;
}

inline std::vector<std::string> callsOfLog(const std::string &bin) {
  std::vector<std::string> calls;
  for (const QsoRecord &r : recordsOfLog(bin)) calls.push_back(callWord(r));
  return calls;
}

} // namespace vexa::test
