#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"

namespace vexa {

// One file of the periodic copy: the first size bytes of from go to the
// temporary file to (both descriptors owned by the copy from start on),
// which is then synced and renamed to dest.
struct CopyPart {
  int from = -1; // -1: an empty file
  long long size = 0;
  int to = -1;
  std::string tmp;
  std::string dest;
};

// The periodic copy's own thread, so the entry form never waits for a copy
// to a slow medium. The parts are filled and synced, then renamed in the
// order given, then the directory is synced: each destination is always a
// complete file of some moment. The sources are descriptors of files that
// only grow while a copy runs (the store waits for it before it changes
// bytes in place).
class BackgroundCopy {
public:
  BackgroundCopy() = default;
  ~BackgroundCopy();
  BackgroundCopy(const BackgroundCopy &) = delete;
  BackgroundCopy &operator=(const BackgroundCopy &) = delete;

  // Only when !busy().
  void start(std::vector<CopyPart> parts);
  bool busy();
  void wait();
  // The failure of the last copy since the last call, once; ok otherwise.
  FileStatus takeResult();

private:
  void run();

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<CopyPart> job_;
  bool pending_ = false;
  bool running_ = false;
  bool stop_ = false;
  FileStatus result_;
  std::thread thread_;
};

} // namespace vexa
