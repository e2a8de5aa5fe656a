#include "converter/text_log.h"

#include "converter/romaji.h"
#include "converter/sjis.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra {
namespace {

constexpr size_t kMemoSize = 256;
constexpr std::uint32_t kMemoWindow = 256; // records read ahead on sequential access

const char *const kBandLabels[] = {"1.9", "3.5", "7",    "14",   "21",   "28", "50",
                                   "144", "430", "1200", "2400", "5600", "10G"};
const char *const kModeLabels[] = {"SSB", "CW ", "FM ", "AM "};

void appendRight(std::string &out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

void appendNumberRight(std::string &out, unsigned value, size_t width) {
  char digits[12];
  size_t n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  appendRight(out, {digits + sizeof digits - n, n}, width);
}

// Without a first byte of a double-byte character that lost its second
// byte to a cut (a 20-column name, a damaged memo).
std::string_view withoutDanglingLead(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (isSjisLead(static_cast<unsigned char>(text[i]))) {
      if (i + 1 >= text.size()) return text.substr(0, i);
      i += 2;
    } else {
      ++i;
    }
  }
  return text;
}

std::string_view trimName(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  text = withoutDanglingLead(text);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool readFully(int fd, char *buffer, size_t size, off_t offset, size_t &got, int &error) {
  got = 0;
  while (got < size) {
    ssize_t r = ::pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

int writeFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t r = ::write(fd, data.data(), data.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(r));
  }
  return 0;
}

} // namespace

void appendTextLine(std::string &out, const QsoRecord &r, const LineSettings &s,
                    std::optional<std::string_view> memo) {
  const size_t start = out.size();
  const bool cw = r.mode == kModeCw;

  appendNumberRight(out, r.month, 3);
  appendNumberRight(out, r.day, 4);
  out += ' ';
  if (r.time <= 9999) {
    const unsigned t = r.time;
    out += static_cast<char>('0' + t / 1000);
    out += static_cast<char>('0' + t / 100 % 10);
    out += static_cast<char>('0' + t / 10 % 10);
    out += static_cast<char>('0' + t % 10);
  } else {
    out += "????"; // no clock gives such a time; keep the columns
  }
  out += ' ';
  out.append(r.call.data(), r.call.size());
  out += ' ';

  out += cw ? "599" : " 59";
  {
    const size_t sentStart = out.size();
    out += s.provText;
    out += r.power <= 3 ? "PLMH"[r.power] : '?';
    const size_t sentLength = out.size() - sentStart;
    if (sentLength < 9) out.append(9 - sentLength, ' ');
  }
  out += ' ';

  unsigned report = r.report <= 8 ? r.report + 51u : r.report;
  char reportText[2] = {'?', '?'};
  if (report >= 10 && report <= 99) {
    reportText[0] = static_cast<char>('0' + report / 10);
    reportText[1] = static_cast<char>('0' + report % 10);
  }
  if (!cw) out += ' ';
  out.append(reportText, 2);
  if (cw) out += '9';
  std::string_view received(r.exchange.data(), 9);
  if (s.kanaConversion && !cw)
    out += kanaExchange(received);
  else
    out += received;
  out += ' ';

  if (r.newMultiplier != 0) {
    size_t end = 1;
    while (end < r.exchange.size() && r.exchange[end] != ' ') ++end;
    // Without the power letter; an area number has at most 3 digits, so a
    // longer text is damage and is cut to the column's width.
    size_t length = end - 1;
    if (length > 6) length = 6;
    appendRight(out, {r.exchange.data(), length}, 6);
  } else {
    out.append(6, ' ');
  }
  out += "  ";
  appendRight(out, r.band < std::size(kBandLabels) ? kBandLabels[r.band] : "?", 4);
  out += "  ";
  out += r.mode < std::size(kModeLabels) ? kModeLabels[r.mode] : "?  ";
  out += " 1  ";

  if (s.operators && r.operatorNumber >= 2 && r.operatorNumber <= s.operators->lastOperator) {
    out += " %%";
    out += trimName(s.operators->names[r.operatorNumber]);
    out += "%%";
  }
  if (r.cqMark != 0) out += " #CQ";
  if (memo) {
    out += ' ';
    out += withoutDanglingLead(*memo);
  }

  // No control byte from a damaged record or memo may break the line or
  // reach a terminal that shows the file.
  for (size_t i = start; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7F) out[i] = ' ';
  }
  out += "\r\n";
}

MemoReader::~MemoReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemoReader::open(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  const auto records = static_cast<std::uint64_t>(st.st_size) / kMemoSize;
  // memoNumber is 16 bits; records past that can never be referred to.
  count_ = records > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(records);
  return true;
}

std::optional<std::string_view> MemoReader::read(std::uint32_t number) {
  if (fd_ < 0 || number == 0 || number > count_) return std::nullopt;
  const std::uint32_t index = number - 1;
  if (index < windowFirst_ || index >= windowFirst_ + windowRecords_) {
    // Read ahead when the memos come in order, as they do when notes were
    // written while logging; otherwise one record.
    const bool sequential = number >= lastNumber_ && number - lastNumber_ <= 64;
    std::uint32_t want = sequential ? kMemoWindow : 1;
    if (want > count_ - index) want = count_ - index;
    window_.resize(static_cast<size_t>(want) * kMemoSize);
    size_t got = 0;
    if (!readFully(fd_, window_.data(), window_.size(), static_cast<off_t>(index) * kMemoSize, got,
                   error_)) {
      windowRecords_ = 0;
      return std::nullopt;
    }
    windowFirst_ = index;
    windowRecords_ = static_cast<std::uint32_t>(got / kMemoSize);
    if (windowRecords_ == 0) return std::nullopt; // the file shrank under us
  }
  lastNumber_ = number;
  const char *record = window_.data() + static_cast<size_t>(index - windowFirst_) * kMemoSize;
  const auto length = static_cast<unsigned char>(record[0]); // at most 255: always inside
  return std::string_view(record + 1, length);
}

ConvertResult convertLog(int binFd, MemoReader &memos, int txtFd, const LineSettings &settings,
                         const std::function<void()> &progress) {
  ConvertResult result;
  constexpr size_t kChunkRecords = 1024;
  constexpr size_t kFlushAt = 60 * 1024;
  std::string out;
  out.reserve(kFlushAt + 2048);
  out += kHeader;
  out += "\r\n";

  unsigned char chunk[kChunkRecords * kRecordSize];
  size_t filled = 0; // bytes in chunk, including a partial record carried over
  unsigned sinceMark = 0;
  for (;;) {
    ssize_t r = ::read(binFd, chunk + filled, sizeof chunk - filled);
    if (r < 0) {
      if (errno == EINTR) continue;
      result.readError = errno;
      break;
    }
    if (r == 0) break;
    filled += static_cast<size_t>(r);
    const size_t whole = filled / kRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      const QsoRecord record = decodeRecord(chunk + i * kRecordSize);
      std::optional<std::string_view> memo;
      if (record.memoNumber > 0) {
        memo = memos.read(record.memoNumber);
        if (memos.error() != 0) {
          result.readError = memos.error();
          result.memoError = true;
          return result;
        }
      }
      appendTextLine(out, record, settings, memo);
      ++result.records;
      if (++sinceMark == 10) {
        sinceMark = 0;
        if (progress) progress();
      }
      if (out.size() >= kFlushAt) {
        if ((result.writeError = writeFully(txtFd, out)) != 0) return result;
        out.clear();
      }
    }
    const size_t rest = filled - whole * kRecordSize;
    if (rest > 0 && whole > 0) std::memmove(chunk, chunk + whole * kRecordSize, rest);
    filled = rest;
  }
  result.trailingBytes = static_cast<std::uint32_t>(filled);
  if (result.readError == 0) result.writeError = writeFully(txtFd, out);
  return result;
}

} // namespace kestra
