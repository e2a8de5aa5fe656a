#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa {

// A file error the program cannot carry on from: the log, a rotation, a
// read of a file it depends on. It is the program's one way to stop on an
// error: the program's main catches it in one place, restores the terminal
// and stops with what(), which names the file and the reason (strerror),
// and exitCode(). Library code throws it instead of exiting, so tests can
// catch it. Errors the program carries on from are returned, not thrown.
class FatalError : public std::runtime_error {
public:
  FatalError(std::string path, int err);
  // With a reason of its own instead of strerror(err).
  FatalError(std::string path, int err, const std::string &reason);
  const std::string &path() const { return path_; }
  int error() const { return err_; }
  // The program's exit code for this stop.
  int exitCode() const { return exitCode_; }

protected:
  // A stop with a message of its own and its own exit code.
  struct WholeMessage {};
  FatalError(WholeMessage, const std::string &message, std::string path, int err, int exitCode);

private:
  std::string path_;
  int err_;
  int exitCode_ = 2;
};

[[noreturn]] void fatalFileError(const std::string &path, int err);

// Replaces path with bytes so that a crash at any moment leaves either the
// old or the new file complete under path:
//   1. bytes go to path + ".tmp" in the same directory, which is synced;
//   2. when bakPath is not empty and path exists, the old file becomes
//      bakPath (a hard link moved over any old bakPath, so path itself never
//      goes missing; where the file system has no hard links, a rename);
//   3. the temporary file is renamed over path and the directory synced.
// Names are looked up without regard to case. The new file keeps the old
// file's permissions. Returns false with errno set when a step failed;
// path is then still a complete file, old or new.
bool replaceFileSafely(const std::string &path, std::string_view bytes, const std::string &bakPath);

// The same, keeping the new file open: returns a read-write descriptor of
// the new path (position at 0), or -1 with errno set.
int replaceFileSafelyOpen(const std::string &path, std::string_view bytes,
                          const std::string &bakPath);

// Takes the exclusive advisory lock (flock) that keeps a second logger off
// a log file in use: two of them appending to one file would write over
// each other's QSOs. False only when another holder has it; a file system
// without locks counts as success.
bool lockLogFile(int fd);

// The points between the steps of a replacement. A hook set here is called
// at each (the crash test kills itself there); nullptr removes it.
enum class ReplaceStep { tempSynced, backupLinked, backupInPlace, renamed };
void setReplaceStepHook(void (*hook)(ReplaceStep));

// Whole-buffer I/O at an offset, retried on EINTR and short counts.
// Return false with errno set on failure (a short read sets errno 0).
bool writeAllAt(int fd, const void *data, std::size_t size, long long offset);
bool readAllAt(int fd, void *data, std::size_t size, long long offset);

} // namespace vexa
