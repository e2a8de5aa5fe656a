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

// Without a first byte of a double-byte character that lost its second
// byte to a cut (a 20-column name, a damaged memo).
std::string_view withoutDanglingLead(std::string_view text) {
  // Only a text that ends in a possible first byte needs the scan.
  if (text.empty() || !isSjisLead(static_cast<unsigned char>(text.back()))) return text;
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

// A fixed-width field whose last byte is the first half of a double-byte
// character (a damaged call or exchange) would take the next column as its
// second half in any Shift-JIS viewer; that byte becomes a space.
void blankDanglingLead(char *field, size_t width) {
  const std::string_view text(field, width);
  const size_t kept = withoutDanglingLead(text).size();
  if (kept < width) field[kept] = ' ';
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

namespace {

// Writes a line into room reserved beforehand.
struct Cursor {
  char *p;
  void put(char c) { *p++ = c; }
  void put(std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    p += t.size();
  }
  void spaces(size_t n) {
    std::memset(p, ' ', n);
    p += n;
  }
  void right(std::string_view t, size_t width) {
    if (t.size() < width) spaces(width - t.size());
    put(t);
  }
  void number(unsigned value, size_t width) {
    char digits[12];
    size_t n = 0;
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    right({digits + sizeof digits - n, n}, width);
  }
};

} // namespace

void appendTextLine(std::string &out, const QsoRecord &r, const LineSettings &s,
                    std::optional<std::string_view> memo) {
  const bool cw = r.mode == kModeCw;
  std::string kana;
  if (s.kanaConversion && !cw) kana = kanaExchange({r.exchange.data(), 9});
  const bool named =
      s.operators && r.operatorNumber >= 2 && r.operatorNumber <= s.operators->lastOperator;
  const std::string_view name = named ? trimName(s.operators->names[r.operatorNumber]) : "";

  const size_t start = out.size();
  out.resize(start + 80 + s.provText.size() + kana.size() + name.size() + 8 +
             (memo ? memo->size() + 1 : 0));
  Cursor c{out.data() + start};

  c.number(r.month, 3);
  c.number(r.day, 4);
  c.put(' ');
  if (r.time <= 9999) {
    const unsigned t = r.time;
    c.put(static_cast<char>('0' + t / 1000));
    c.put(static_cast<char>('0' + t / 100 % 10));
    c.put(static_cast<char>('0' + t / 10 % 10));
    c.put(static_cast<char>('0' + t % 10));
  } else {
    c.put("????"); // no clock gives such a time; keep the columns
  }
  c.put(' ');
  c.put({r.call.data(), r.call.size()});
  blankDanglingLead(c.p - r.call.size(), r.call.size());
  c.put(' ');

  c.put(cw ? "599" : " 59");
  c.put(s.provText);
  c.put(r.power <= 3 ? "PLMH"[r.power] : '?');
  if (s.provText.size() + 1 < 9) c.spaces(9 - s.provText.size() - 1);
  c.put(' ');

  const unsigned report = r.report <= 8 ? r.report + 51u : r.report;
  if (!cw) c.put(' ');
  if (report >= 10 && report <= 99) {
    c.put(static_cast<char>('0' + report / 10));
    c.put(static_cast<char>('0' + report % 10));
  } else {
    c.put("??");
  }
  if (cw) c.put('9');
  const std::string_view received =
      kana.empty() ? std::string_view(r.exchange.data(), 9) : std::string_view(kana);
  c.put(received);
  blankDanglingLead(c.p - received.size(), received.size());
  c.put(' ');

  if (r.newMultiplier != 0) {
    size_t end = 1;
    while (end < r.exchange.size() && r.exchange[end] != ' ') ++end;
    // Without the power letter; an area number has at most 3 digits, so a
    // longer text is damage and is cut to the column's width.
    c.right({r.exchange.data(), std::min<size_t>(end - 1, 6)}, 6);
    blankDanglingLead(c.p - 6, 6);
  } else {
    c.spaces(6);
  }
  c.spaces(2);
  c.right(r.band < std::size(kBandLabels) ? kBandLabels[r.band] : "?", 4);
  c.spaces(2);
  c.put(r.mode < std::size(kModeLabels) ? kModeLabels[r.mode] : "?  ");
  c.put(" 1  ");

  if (!name.empty() ||
      (s.operators && r.operatorNumber >= 2 && r.operatorNumber <= s.operators->lastOperator)) {
    c.put(" %%");
    c.put(name);
    c.put("%%");
  }
  if (r.cqMark != 0) c.put(" #CQ");
  if (memo) {
    c.put(' ');
    c.put(withoutDanglingLead(*memo));
  }

  // No control byte from a damaged record or memo may break the line or
  // reach a terminal that shows the file.
  auto *line = reinterpret_cast<unsigned char *>(out.data() + start);
  const size_t length = static_cast<size_t>(c.p - (out.data() + start));
  for (size_t i = 0; i < length; ++i) {
    const unsigned char b = line[i];
    line[i] = ((b < 0x20) | (b == 0x7F)) ? static_cast<unsigned char>(' ') : b; // no branch
  }
  c.put("\r\n");
  out.resize(static_cast<size_t>(c.p - out.data()));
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
