#include "converter/record_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kestra {

RecordReader::RecordReader(int fd) : fd_(fd), buffer_(kChunkRecords * kRecordSize) {}

bool RecordReader::next(QsoRecord &record) {
  while (filled_ - at_ < kRecordSize) {
    if (ended_ || error_ != 0) return false;
    // Keep the partial record and read on after it.
    const size_t rest = filled_ - at_;
    if (rest > 0) std::memmove(buffer_.data(), buffer_.data() + at_, rest);
    filled_ = rest;
    at_ = 0;
    const ssize_t r = ::pread(fd_, buffer_.data() + filled_, buffer_.size() - filled_,
                              static_cast<off_t>(offset_));
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (r == 0) {
      ended_ = true;
      trailing_ = static_cast<std::uint32_t>(filled_);
      return false;
    }
    offset_ += static_cast<std::uint64_t>(r);
    filled_ += static_cast<size_t>(r);
  }
  record = decodeRecord(buffer_.data() + at_);
  at_ += kRecordSize;
  ++count_;
  return true;
}

void OutputBuffer::flush() {
  std::string_view data = text;
  while (error_ == 0 && !data.empty()) {
    const ssize_t r = ::write(fd_, data.data(), data.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    data.remove_prefix(static_cast<size_t>(r));
  }
  text.clear();
}

} // namespace kestra
