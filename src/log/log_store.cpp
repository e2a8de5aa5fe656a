#include "log/log_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log_windows.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace vexa {

namespace {

constexpr std::size_t nodesPerChunk = 1024;
constexpr long long recordBytes = static_cast<long long>(qsoRecordSize);

// The file name part of a path ("\" counts as a separator).
std::string lastComponent(const std::string &path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fileExists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// True when both names are one file (a backup directory that is the log's
// own): replacing it would cut the open log off from its name.
bool sameFile(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// True when the open file is the one the name leads to now.
bool sameFile(const std::string &path, int fd) {
  struct stat sp {
  }, sf{};
  return ::stat(path.c_str(), &sp) == 0 && ::fstat(fd, &sf) == 0 && sp.st_dev == sf.st_dev &&
         sp.st_ino == sf.st_ino;
}

void syncOrDie(int fd, const std::string &path) {
  if (::fdatasync(fd) != 0) fatalFileError(path, errno);
}

} // namespace

LogStore::LogStore() = default;

LogStore::~LogStore() {
  if (fd_ >= 0) ::close(fd_);
}

std::string LogStore::logFileNameFor(const std::string &baseName) {
  if (lastComponent(baseName).find('.') != std::string::npos) return baseName;
  return baseName + ".bin";
}

// --- the list ---------------------------------------------------------------

LogNode *LogStore::allocNode(const QsoRecord &r) {
  LogNode *n;
  if (freeList_ != nullptr) {
    n = freeList_;
    freeList_ = n->next;
  } else {
    if (chunks_.empty() || chunkUsed_ == nodesPerChunk) {
      chunks_.push_back(std::unique_ptr<LogNode[]>(new LogNode[nodesPerChunk]));
      chunkUsed_ = 0;
    }
    n = &chunks_.back()[chunkUsed_++];
  }
  *n = makeNode(r);
  return n;
}

void LogStore::freeNode(LogNode *n) {
  n->next = freeList_;
  freeList_ = n;
}

void LogStore::appendToList(const QsoRecord &r) {
  LogNode *n = allocNode(r);
  tail_->next = n;
  tail_ = n;
  ++count_;
}

LogNode *LogStore::nodeAt(std::uint32_t pos) {
  LogNode *n = head_.next;
  while (n != nullptr && pos > 0) {
    n = n->next;
    --pos;
  }
  return n;
}

const LogNode *LogStore::nodeAt(std::uint32_t pos) const {
  return const_cast<LogStore *>(this)->nodeAt(pos);
}

std::string LogStore::listBytes() const {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count_) * qsoRecordSize);
  for (const LogNode &n : *this)
    bytes.append(reinterpret_cast<const char *>(&n.record), qsoRecordSize);
  return bytes;
}

void LogStore::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileName_.clear();
  fileRecords_ = 0;
  tornBytes_ = 0;
  tornFile_.clear();
  head_ = LogNode{};
  tail_ = &head_;
  count_ = 0;
  chunks_.clear();
  chunkUsed_ = 0;
  freeList_ = nullptr;
}

// --- open and load ------------------------------------------------------------

bool LogStore::openLogFile() {
  fileName_ = resolveFileName(logFileNameFor(logBaseName));
  int fd = -1;
  // A logger that holds the lock may rotate the file between our open and
  // our lock; the file we locked must still be the one under the name.
  for (int attempt = 0;; ++attempt) {
    fd = ::open(fileName_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) break;
    if (!lockLogFile(fd)) {
      ::close(fd);
      throw FatalError(fileName_, EWOULDBLOCK,
                       "in use by another program (is the logger already running on this log?)");
    }
    if (attempt == 4 || sameFile(fileName_, fd)) break;
    ::close(fd);
  }
  const bool existed = fd >= 0;
  // Only a file that is not there is made anew: one that exists but cannot
  // be opened (permissions, a directory) must never be replaced by an
  // empty log.
  if (!existed && errno != ENOENT) fatalFileError(fileName_, errno);
  showOpenMessage(existed);
  if (!existed) {
    fd = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fatalFileError(fileName_, errno);
    (void)lockLogFile(fd); // made just now under O_EXCL: ours alone
    if (!syncDirectoryOf(fileName_)) fatalFileError(fileName_, errno);
  }
  fd_ = fd;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fatalFileError(fileName_, errno);
  fileRecords_ = static_cast<std::uint32_t>(st.st_size / recordBytes);
  return existed;
}

void LogStore::loadLog() {
  head_.next = nullptr;
  tail_ = &head_;
  count_ = 0;
  chunks_.clear();
  chunkUsed_ = 0;
  freeList_ = nullptr;
  tornBytes_ = 0;
  tornFile_.clear();
  if (fd_ < 0) fatalFileError(fileName_, EBADF);

  struct stat st {};
  if (::fstat(fd_, &st) != 0) fatalFileError(fileName_, errno);
  const long long size = st.st_size;
  const long long whole = size / recordBytes;
  fileRecords_ = static_cast<std::uint32_t>(whole);
  if (size == 0) return;
  if (whole > 0) showLoadingMessage();

  constexpr std::size_t block = 4096 * qsoRecordSize;
  std::vector<std::uint8_t> buffer(block);
  long long offset = 0;
  const long long end = whole * recordBytes;
  while (offset < end) {
    const std::size_t n = static_cast<std::size_t>(std::min<long long>(block, end - offset));
    if (!readAllAt(fd_, buffer.data(), n, offset)) fatalFileError(fileName_, errno);
    for (std::size_t i = 0; i < n; i += qsoRecordSize) appendToList(recordFromBytes(&buffer[i]));
    offset += static_cast<long long>(n);
  }
  if (size != end) setAsideTornTail(size);
}

// The bytes after the last whole record were a write that a crash cut
// short. They go to a side file of their own, synced, before the log file
// is cut back to its whole records, so new QSOs line up again and nothing
// is lost.
void LogStore::setAsideTornTail(long long size) {
  const long long end = static_cast<long long>(fileRecords_) * recordBytes;
  std::string tail(static_cast<std::size_t>(size - end), '\0');
  if (!readAllAt(fd_, tail.data(), tail.size(), end)) fatalFileError(fileName_, errno);

  std::string name = fileName_ + ".torn";
  for (int i = 2; fileExists(resolveFileName(name)); ++i)
    name = fileName_ + ".torn" + std::to_string(i);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fatalFileError(name, errno);
  if (!writeAllAt(fd, tail.data(), tail.size(), 0) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fatalFileError(name, err);
  }
  ::close(fd);
  if (!syncDirectoryOf(name)) fatalFileError(name, errno);

  if (::ftruncate(fd_, end) != 0) fatalFileError(fileName_, errno);
  syncOrDie(fd_, fileName_);
  tornBytes_ = tail.size();
  tornFile_ = name;
  showTornTailMessage(tornBytes_, tornFile_);
}

// --- writing ------------------------------------------------------------------

void LogStore::writeQso(const QsoRecord &r) {
  if (fd_ < 0) fatalFileError(fileName_, EBADF);
  if (!writeAllAt(fd_, &r, qsoRecordSize, fileRecords_ * recordBytes))
    fatalFileError(fileName_, errno);
  ++fileRecords_;
  if (flushSwitch && ++flushCounter >= flushInterval) {
    syncOrDie(fd_, fileName_);
    flushCounter = 0;
  }
}

void LogStore::rotate(bool showSaving) {
  if (fd_ < 0) fatalFileError(fileName_, EBADF);
  if (showSaving) openSavingWindow();
  const int fd = replaceFileSafelyOpen(fileName_, listBytes(), backupFileName());
  if (fd < 0) fatalFileError(fileName_, errno);
  ::close(fd_);
  fd_ = fd;
  fileRecords_ = count_;
  if (showSaving) closeSavingWindow();
}

void LogStore::rotateLog() { rotate(false); }

void LogStore::rewriteLog() {
  if (rebuildTotals) rebuildTotals();
  rotate(false);
}

void LogStore::backupLog() {
  if (rebuildTotals) rebuildTotals();
  rotate(true);
}

void LogStore::closeLog() {
  if (fd_ < 0) return;
  rotate(true);
  if (::close(fd_) != 0) {
    fd_ = -1;
    fatalFileError(fileName_, errno);
  }
  fd_ = -1;
}

void LogStore::saveCopy() {
  if (backupDirectory.empty()) return;
  const std::string dir = normaliseDirectory(backupDirectory);
  const std::string name = lastComponent(logBaseName);
  const std::string copy = dir + name + ".bin";
  const std::string memoCopy = dir + name + ".mem";

  // The copy is written beside its final name and renamed into place, so
  // a failure or a crash never leaves a half copy where a whole one was.
  const std::string bytes = listBytes();
  const std::string memoName = resolveFileName(memoFileName());
  openSavingWindow();
  if (!sameFile(resolveFileName(copy), fileName_) &&
      !replaceFileSafely(copy, bytes, std::string())) {
    const int err = errno;
    closeSavingWindow();
    showCopyError(err);
    return;
  }

  if (sameFile(resolveFileName(memoCopy), memoName)) {
    closeSavingWindow();
    return;
  }
  std::string memo;
  const int mfd = ::open(memoName.c_str(), O_RDONLY | O_CLOEXEC);
  int err = 0;
  if (mfd >= 0) {
    struct stat st {};
    if (::fstat(mfd, &st) != 0) {
      err = errno;
    } else {
      memo.resize(static_cast<std::size_t>(st.st_size));
      if (!readAllAt(mfd, memo.data(), memo.size(), 0)) err = errno ? errno : EIO;
    }
    ::close(mfd);
  } else if (errno != ENOENT) {
    err = errno;
  }
  if (err == 0 && !replaceFileSafely(memoCopy, memo, std::string())) err = errno;
  closeSavingWindow();
  if (err != 0) showCopyError(err);
}

// --- edit-mode primitives -----------------------------------------------------

QsoRecord LogStore::readRecord(std::uint32_t pos) const {
  std::uint8_t b[qsoRecordSize];
  if (fd_ < 0 || !readAllAt(fd_, b, qsoRecordSize, pos * recordBytes))
    fatalFileError(fileName_, fd_ < 0 ? EBADF : errno);
  return recordFromBytes(b);
}

void LogStore::writeRecordAt(std::uint32_t pos, const QsoRecord &r) {
  if (fd_ < 0) fatalFileError(fileName_, EBADF);
  if (!writeAllAt(fd_, &r, qsoRecordSize, pos * recordBytes)) fatalFileError(fileName_, errno);
  if (pos >= fileRecords_) fileRecords_ = pos + 1;
  syncOrDie(fd_, fileName_);
}

void LogStore::replaceAt(std::uint32_t pos, const QsoRecord &r) {
  LogNode *n = nodeAt(pos);
  if (n == nullptr) return;
  LogNode *next = n->next;
  *n = makeNode(r);
  n->next = next;
}

void LogStore::insertBefore(std::uint32_t pos, const QsoRecord &r) {
  if (pos >= count_) {
    appendToList(r);
    return;
  }
  LogNode *prev = &head_;
  for (std::uint32_t i = 0; i < pos; ++i) prev = prev->next;
  LogNode *n = allocNode(r);
  n->next = prev->next;
  prev->next = n;
  ++count_;
}

void LogStore::insertBefore(const LogNode *node, const QsoRecord &r) {
  std::uint32_t pos = 0;
  for (const LogNode *n = head_.next; n != nullptr && n != node; n = n->next) ++pos;
  insertBefore(pos, r);
}

void LogStore::deleteAt(std::uint32_t pos) {
  if (pos >= count_ || fd_ < 0) return;
  LogNode *prev = &head_;
  for (std::uint32_t i = 0; i < pos; ++i) prev = prev->next;
  LogNode *gone = prev->next;

  if (gone->next == nullptr) {
    // The last QSO (of several, or the only one): cutting the file back is
    // one step, so a crash leaves the old or the new file.
    if (::ftruncate(fd_, pos * recordBytes) != 0) fatalFileError(fileName_, errno);
    syncOrDie(fd_, fileName_);
    prev->next = nullptr;
    tail_ = prev;
  } else {
    // First of several or one in between: the records before pos stay as
    // the file has them, the rest follow from the list. Written whole and
    // renamed into place rather than truncated and rewritten, which would
    // leave a short log after a crash in between.
    std::string bytes(static_cast<std::size_t>(pos) * qsoRecordSize, '\0');
    if (!readAllAt(fd_, bytes.data(), bytes.size(), 0)) fatalFileError(fileName_, errno);
    for (const LogNode *n = gone->next; n != nullptr; n = n->next)
      bytes.append(reinterpret_cast<const char *>(&n->record), qsoRecordSize);
    const int fd = replaceFileSafelyOpen(fileName_, bytes, std::string());
    if (fd < 0) fatalFileError(fileName_, errno);
    ::close(fd_);
    fd_ = fd;
    prev->next = gone->next;
  }
  freeNode(gone);
  --count_;
  fileRecords_ = count_;
}

// --- the one store ------------------------------------------------------------

namespace {
std::unique_ptr<LogStore> &theStore() {
  static std::unique_ptr<LogStore> store = std::make_unique<LogStore>();
  return store;
}
} // namespace

LogStore &logStore() { return *theStore(); }

void resetLogStore() { theStore() = std::make_unique<LogStore>(); }

} // namespace vexa
