#pragma once
#include "converter/inputs.h"
#include "converter/qso_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// What every line of one conversion shares.
struct LineSettings {
  std::string provText;        // own area number as sent
  bool kanaConversion = false; // "-RK": phone exchanges in katakana
  const OperatorNames *operators = nullptr;
};

// The first line of every text log.
inline constexpr std::string_view kHeader =
    "mon day time  callsign      sent         rcvd      multi   MHz mode pts memo";

// Appends one QSO's line, CR LF included. memo is the QSO's memo text, or
// nullopt when it has none (its number is 0 or past the memo file's end). Damaged values keep their
// columns: a field never grows past its width (except where the sent number or a converted exchange
// is longer as the format allows), and control bytes become spaces.
void appendTextLine(std::string &out, const QsoRecord &record, const LineSettings &settings,
                    std::optional<std::string_view> memo);

// Memo records (256 bytes, a length byte and the text) read by position;
// memory stays the same whatever the size of the file.
class MemoReader {
public:
  MemoReader() = default;
  ~MemoReader();
  MemoReader(const MemoReader &) = delete;
  MemoReader &operator=(const MemoReader &) = delete;

  // Opens the memo file; a file that does not exist or is not a regular
  // file gives no memos (false).
  bool open(const std::string &path);
  std::uint32_t count() const { return count_; }
  // The text of memo number (1-based); nullopt when out of range or on a
  // read error, which also sets error().
  std::optional<std::string_view> read(std::uint32_t number);
  int error() const { return error_; }

private:
  int fd_ = -1;
  std::uint32_t count_ = 0;
  std::string window_; // whole records from windowFirst_
  std::uint32_t windowFirst_ = 0;
  std::uint32_t windowRecords_ = 0;
  std::uint32_t lastNumber_ = 0;
  int error_ = 0;
};

struct ConvertResult {
  std::uint64_t records = 0;       // lines written
  std::uint32_t trailingBytes = 0; // bytes of a partial last record, left out
  int readError = 0;               // errno of a failed read of the log or memo file
  int writeError = 0;              // errno of a failed write of the text log
  bool memoError = false;          // the read error was on the memo file
};

// Streams the log from binFd to txtFd: the header, then one line per record
// in file order. progress() is called after every 10 records.
ConvertResult convertLog(int binFd, MemoReader &memos, int txtFd, const LineSettings &settings,
                         const std::function<void()> &progress);

} // namespace kestra
