#include "log/background_copy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vexa {

namespace {

// 256 KB slices 2 ms apart: a copy of a 1M-QSO log (54 MB) takes about
// half a second and leaves the disk free most of that time.
constexpr long long sliceBytes = 256 * 1024;
constexpr auto slicePause = std::chrono::milliseconds(2);

// Below the commits' own syncs where the I/O scheduler knows priorities:
// best effort, lowest level.
void lowerIoPriority() {
  constexpr int whoProcess = 1, classBestEffort = 2, classShift = 13;
  (void)::syscall(SYS_ioprio_set, whoProcess, 0, (classBestEffort << classShift) | 7);
}

// In slices, each written out before the next, with a breath between
// them: a whole log's worth of dirty pages, or a copy that keeps the disk
// busy, would make the commits' own syncs wait behind it.
bool copyInSlices(const CopyPart &p) {
  const long long slice = sliceBytes;
  for (long long at = 0; at < p.size; at += slice) {
    const long long n = std::min(slice, p.size - at);
    if (!copyBytes(p.from, at, n, p.to, at) || !syncRange(p.to, at, n)) return false;
    if (at + n < p.size) std::this_thread::sleep_for(slicePause);
  }
  return true;
}

FileStatus copyAll(std::vector<CopyPart> &parts) {
  for (CopyPart &p : parts) {
    if (p.from >= 0 && !copyInSlices(p)) return FileStatus::failed(p.tmp, errno);
    if (!syncFile(p.to)) return FileStatus::failed(p.tmp, errno);
  }
  for (CopyPart &p : parts) {
    closeFile(p.to);
    p.to = -1;
    if (!renameFile(p.tmp, p.dest)) return FileStatus::failed(p.dest, errno);
    p.tmp.clear();
  }
  if (!parts.empty() && !syncDirectoryOf(parts.front().dest))
    return FileStatus::failed(parts.front().dest, errno);
  return {};
}

} // namespace

BackgroundCopy::~BackgroundCopy() {
  {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return !pending_ && !running_; });
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundCopy::start(std::vector<CopyPart> parts) {
  {
    std::lock_guard<std::mutex> lock(m_);
    job_ = std::move(parts);
    pending_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  cv_.notify_all();
}

bool BackgroundCopy::busy() {
  std::lock_guard<std::mutex> lock(m_);
  return pending_ || running_;
}

void BackgroundCopy::wait() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return !pending_ && !running_; });
}

FileStatus BackgroundCopy::takeResult() {
  std::lock_guard<std::mutex> lock(m_);
  FileStatus r = result_;
  result_ = {};
  return r;
}

void BackgroundCopy::run() {
  lowerIoPriority();
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return pending_ || stop_; });
    if (!pending_ && stop_) return;
    std::vector<CopyPart> parts = std::move(job_);
    job_.clear();
    pending_ = false;
    running_ = true;
    lock.unlock();

    FileStatus status = copyAll(parts);
    const int err = errno;
    for (CopyPart &p : parts) {
      if (p.from >= 0) closeFile(p.from);
      if (p.to >= 0) closeFile(p.to);
      if (!p.tmp.empty()) removeFile(p.tmp);
    }
    errno = err;

    lock.lock();
    running_ = false;
    if (!status.ok()) result_ = status;
    cv_.notify_all();
  }
}

} // namespace vexa
