#include "platform/wake.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vexa {

WakeSources::Id WakeSources::add(int fd, std::function<void()> run) {
  const Id id = nextId_++;
  sources_.push_back({id, fd, -1, std::move(run)});
  return id;
}

void WakeSources::remove(Id id) {
  std::erase_if(sources_, [id](const Source &s) { return s.id == id; });
}

void WakeSources::setDue(Id id, std::int64_t dueMs) {
  for (Source &s : sources_)
    if (s.id == id) s.dueMs = dueMs;
}

std::int64_t WakeSources::dueOf(Id id) const {
  for (const Source &s : sources_)
    if (s.id == id) return s.dueMs;
  return -1;
}

std::int64_t WakeSources::earliestDue() const {
  std::int64_t due = -1;
  if (dispatching_) return due;
  for (const Source &s : sources_)
    if (s.dueMs >= 0 && (due < 0 || s.dueMs < due)) due = s.dueMs;
  return due;
}

std::vector<int> WakeSources::descriptors() const {
  std::vector<int> fds;
  // Inside a run (a message box waiting for a key) the sources' own
  // descriptors would end every wait at once: they wait for the run's end.
  if (dispatching_) return fds;
  for (const Source &s : sources_)
    if (s.fd >= 0) fds.push_back(s.fd);
  return fds;
}

void WakeSources::dispatch(const std::vector<int> &ready, std::int64_t nowMs) {
  if (dispatching_) return;
  dispatching_ = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{dispatching_};
  // By id: a run may add or remove sources.
  std::vector<Id> due;
  for (const Source &s : sources_) {
    const bool readable = s.fd >= 0 && std::find(ready.begin(), ready.end(), s.fd) != ready.end();
    if (readable || (s.dueMs >= 0 && s.dueMs <= nowMs)) due.push_back(s.id);
  }
  for (Id id : due) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [id](const Source &s) { return s.id == id; });
    if (it == sources_.end()) continue;
    it->dueMs = -1;
    const std::function<void()> run = it->run; // the source may remove itself
    if (run) run();
  }
}

namespace {
// Made once and kept: threads may post at any time, even on the way out.
int postFd() {
  static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}
} // namespace

void postWake() {
  const int fd = postFd();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the wait; nothing to do about a failure.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

int wakePostFd() { return postFd(); }

void takeWakePosts() {
  const int fd = postFd();
  if (fd < 0) return;
  std::uint64_t n = 0;
  [[maybe_unused]] const ssize_t r = ::read(fd, &n, sizeof n);
}

} // namespace vexa
