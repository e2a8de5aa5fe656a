#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexa {

// The sync of a second file on a thread of its own while the caller syncs
// the first: the file system then commits both in one go, and a commit
// with a frequency costs about one sync, not two.
class PairedSync {
public:
  PairedSync() = default;
  ~PairedSync();
  PairedSync(const PairedSync &) = delete;
  PairedSync &operator=(const PairedSync &) = delete;

  // syncData(fd) begins on the thread.
  void start(int fd);
  // Waits for it: false with errno set when it failed.
  bool finish();

private:
  void run();

  std::mutex m_;
  std::condition_variable cv_;
  int fd_ = -1;
  bool requested_ = false;
  bool done_ = true;
  bool ok_ = true;
  int error_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

} // namespace vexa
