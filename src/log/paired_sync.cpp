/*
 * Runs one sync at a time on a worker thread created by the first start(). The descriptor and the
 * result have one slot each, so every start() needs its finish() before the next.
 */
#include "log/paired_sync.h"

#include <cerrno>

#include "platform/file_io.h"

namespace vexa {

PairedSync::~PairedSync() {
  {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return done_; });
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PairedSync::start(int fd) {
  {
    std::lock_guard<std::mutex> lock(m_);
    fd_ = fd;
    requested_ = true;
    done_ = false;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  cv_.notify_all();
}

bool PairedSync::finish() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return done_; });
  errno = error_;
  return ok_;
}

void PairedSync::run() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return requested_ || stop_; });
    // A request still pending is served before a stop.
    if (!requested_) return;
    requested_ = false;
    const int fd = fd_;
    lock.unlock();
    const bool ok = syncData(fd);
    // errno belongs to this thread, so finish() sets it again in the caller's.
    const int err = errno;
    lock.lock();
    ok_ = ok;
    error_ = ok ? 0 : err;
    done_ = true;
    cv_.notify_all();
  }
}

} // namespace vexa
