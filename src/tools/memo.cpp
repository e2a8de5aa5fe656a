#include "tools/memo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/durable.h"
#include "log/log_store.h"
#include "platform/encoding.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace vexa {

namespace {

MemoState state;

constexpr std::uint16_t memoCountMax = 0xFFFF;

std::string memoPath() { return resolveFileName(logStore().memoFileName()); }

// Records in a file of this size; a torn last record counts.
std::uint16_t recordsIn(long long size) {
  const long long n =
      (size + static_cast<long long>(memoRecordSize) - 1) / static_cast<long long>(memoRecordSize);
  return static_cast<std::uint16_t>(n > memoCountMax ? memoCountMax : n);
}

// The memo file, opened for reading and writing; created when missing.
// A file that cannot be opened is a FatalError: without it no note can be
// shown or kept.
class MemoFile {
public:
  MemoFile() {
    path_ = memoPath();
    fd_ = openFile(path_, O_RDWR | O_CREAT, 0644);
    if (fd_ < 0) fatalFileError(path_, errno);
    size_ = fileSize(fd_);
    if (size_ < 0) fatalFileError(path_, errno);
  }
  ~MemoFile() { closeFile(fd_); }
  MemoFile(const MemoFile &) = delete;
  MemoFile &operator=(const MemoFile &) = delete;

  std::uint16_t records() const { return recordsIn(size_); }

  std::string read(std::uint16_t n) const { return readRecord(fd_, path_, size_, n); }

  // Record n written whole. A torn record before it is first made whole
  // with what it holds, so that the bytes the new record's place leaves
  // between them do not become part of that note. A write that fails (a
  // full disk) is cut back: the file is as it was.
  FileStatus write(std::uint16_t n, std::string_view note) {
    if (size_ % static_cast<long long>(memoRecordSize) != 0) {
      const std::uint16_t torn = records();
      if (torn < n) {
        if (FileStatus st = writeWhole(torn, read(torn)); !st.ok()) return st;
      }
    }
    return writeWhole(n, note);
  }

  static std::string readRecord(int fd, const std::string &path, long long size, std::uint16_t n) {
    if (n == 0 || n > recordsIn(size)) return {};
    const long long at = static_cast<long long>(n - 1) * static_cast<long long>(memoRecordSize);
    const auto avail = static_cast<std::size_t>(std::min<long long>(size - at, memoRecordSize));
    std::string rec(avail, '\0');
    if (!readAllAt(fd, rec.data(), avail, at)) fatalFileError(path, errno);
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(rec[0]), avail - 1);
    return rec.substr(1, len);
  }

private:
  FileStatus writeWhole(std::uint16_t n, std::string_view note) {
    std::string rec(memoRecordSize, '\0');
    const std::size_t len = std::min(note.size(), memoRecordSize - 1);
    rec[0] = static_cast<char>(len);
    rec.replace(1, len, note.substr(0, len));
    const long long at = static_cast<long long>(n - 1) * static_cast<long long>(memoRecordSize);
    if (!writeAllAt(fd_, rec.data(), rec.size(), at) || !syncData(fd_)) {
      const FileStatus st = FileStatus::failed(path_, errno);
      if (truncateFile(fd_, size_)) (void)syncData(fd_);
      return st;
    }
    size_ = std::max(size_, at + static_cast<long long>(memoRecordSize));
    return {};
  }

  std::string path_;
  int fd_ = -1;
  long long size_ = 0;
};

} // namespace

MemoState &memoState() { return state; }
void resetMemoState() { state = MemoState{}; }

void ensureMemoFile() {
  const std::string path = memoPath();
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  MemoFile file;
  if (!existed) syncDirectoryOf(path);
  state.memoCount = file.records();
}

std::string readMemo(std::uint16_t memoNumber) {
  if (memoNumber == 0) return {};
  const std::string path = memoPath();
  const int fd = openFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    fatalFileError(path, errno);
  }
  const long long size = fileSize(fd);
  if (size < 0) {
    const int err = errno;
    closeFile(fd);
    fatalFileError(path, err);
  }
  std::string note;
  try {
    note = MemoFile::readRecord(fd, path, size, memoNumber);
  } catch (...) {
    closeFile(fd);
    throw;
  }
  closeFile(fd);
  return note;
}

std::uint16_t memoRecordCount() {
  MemoFile file;
  return file.records();
}

MemoStore storeNewMemo(QsoRecord &record, std::string_view note) {
  MemoStore out;
  // A 16-bit memo number cannot point past record 65535: the file is full,
  // and the note would overwrite another. The remedy is the reset.
  if (state.memoCount >= memoCountMax) {
    out.full = true;
    return out;
  }
  MemoFile file;
  const auto number = static_cast<std::uint16_t>(state.memoCount + 1);
  out.status = file.write(number, note);
  if (out.status.ok()) {
    state.memoCount = number;
    record.memoNumber = number;
  }
  return out;
}

MemoReset resetMemoFiles() {
  MemoReset out;
  LogStore &log = logStore();
  std::vector<std::uint16_t> numbers;
  numbers.reserve(log.count());
  for (LogNode &node : log) {
    numbers.push_back(node.record.memoNumber);
    node.record.memoNumber = 0;
  }
  // The log first: a crash in between leaves QSOs without notes, never
  // QSOs pointing at notes that are gone. When the log cannot be rewritten
  // nothing is reset.
  out.log = log.rotateLog();
  if (!out.log.ok()) {
    std::size_t i = 0;
    for (LogNode &node : log) node.record.memoNumber = numbers[i++];
    return out;
  }
  out.memo = replaceFileSafely(memoPath(), "", "");
  ensureMemoFile();
  return out;
}

} // namespace vexa
