#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace vexa {

// What the main thread's idle wait wakes for besides a key.
//
// While the program waits for a key it sleeps in the kernel: the terminal
// front end polls the terminal and the descriptors below, with a timeout
// at the earliest due time, and nothing else wakes it. A service that has
// work for the main thread says so in one of three ways:
//   - a descriptor that becomes readable (a device, a pipe, an eventfd of
//     another thread): add(fd, run); run must read it, or the next wait
//     ends at once again;
//   - a due time on the monotonic clock (Platform::monotonicMs): setDue;
//     a due time is used once, so a service on a timetable sets the next
//     one from its run (the -CL clock at the next second);
//   - postWake() from any thread: the wait ends and the idle turn runs (a
//     thread that stored something for the main thread, the cells of
//     postCell).
// run is called on the main thread inside the platform's idle(), that is
// at a key wait, never from a run already under way.
class WakeSources {
public:
  using Id = int;

  // fd -1: a source with a due time only.
  Id add(int fd, std::function<void()> run);
  void remove(Id id);
  // monotonicMs at which run is due; -1 for none.
  void setDue(Id id, std::int64_t dueMs);
  std::int64_t dueOf(Id id) const;
  bool empty() const { return sources_.empty(); }
  void clear() { sources_.clear(); }

  // For the platforms' idle waits.
  // The earliest due time, -1 when none.
  std::int64_t earliestDue() const;
  // The descriptors to poll (none while a run is under way).
  std::vector<int> descriptors() const;
  // Runs the sources whose descriptor is in `ready` or whose due time has
  // come (due <= nowMs); each run's due time is cleared first.
  void dispatch(const std::vector<int> &ready, std::int64_t nowMs);

private:
  struct Source {
    Id id;
    int fd;
    std::int64_t dueMs;
    std::function<void()> run;
  };
  std::vector<Source> sources_;
  static inline Id nextId_ = 1; // ids are never reused, not even by another platform
  bool dispatching_ = false;
};

// Ends the main thread's idle wait as soon as possible. Safe from any
// thread and from a signal handler.
void postWake();
// The descriptor that postWake makes readable (an eventfd), -1 when none
// could be made; the idle wait polls it and takes the posts.
int wakePostFd();
void takeWakePosts();

} // namespace vexa
