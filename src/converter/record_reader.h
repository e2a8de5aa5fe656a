#pragma once
#include "converter/qso_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

// The whole records of a log file, read by position from its start (so one
// log can be read twice, as the Cabrillo header needs the score first).
class RecordReader {
public:
  explicit RecordReader(int fd);
  // The next whole record; false at the end of the file or on a read error.
  bool next(QsoRecord &record);
  // Records returned so far (the index of the next one).
  std::uint64_t count() const { return count_; }
  int error() const { return error_; }
  // Bytes of a partial record at the end of the file (once next() said no).
  std::uint32_t trailingBytes() const { return trailing_; }

private:
  static constexpr size_t kChunkRecords = 1024;
  int fd_;
  std::uint64_t offset_ = 0; // file position of buffer_'s end
  std::vector<unsigned char> buffer_;
  size_t filled_ = 0;
  size_t at_ = 0;
  std::uint64_t count_ = 0;
  std::uint32_t trailing_ = 0;
  int error_ = 0;
  bool ended_ = false;
};

// Output written in large pieces; the first write error is kept and later
// writes are skipped.
class OutputBuffer {
public:
  explicit OutputBuffer(int fd) : fd_(fd) { text.reserve(kFlushAt + 4096); }
  std::string text;
  // Writes out the text when it has grown past the flush size.
  void maybeFlush() {
    if (text.size() >= kFlushAt) flush();
  }
  void flush();
  int error() const { return error_; }

private:
  static constexpr size_t kFlushAt = 60 * 1024;
  int fd_;
  int error_ = 0;
};

} // namespace kestra
