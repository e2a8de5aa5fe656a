#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace vexa {

// A file error the program cannot carry on from: an outside program
// writing the open log, a read of a file it depends on. It is the
// program's one way to stop on an error: the program's main catches it in
// one place, restores the terminal and stops with what(), which names the
// file and the reason (strerror), and exitCode(). Library code throws it
// instead of exiting, so tests can catch it. Errors the program carries on
// from are returned (FileStatus), not thrown.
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
[[noreturn]] inline void fatalFileError(const FileStatus &s) { fatalFileError(s.path, s.error); }

// "path: reason" for a message to the operator.
std::string describe(const FileStatus &s);

// Replaces path with bytes so that a crash at any moment leaves a complete
// file under path, old or new:
//   1. bytes go to path + ".tmp" in the same directory, which is synced;
//   2. when bakPath is not empty and path exists, bakPath becomes the old
//      file: a hard link made beside it and renamed over the old backup, or,
//      where the file system has no hard links (FAT, exFAT), a synced copy
//      renamed the same way, so path itself is never missing;
//   3. the temporary file is renamed over path and the directories synced.
// Names are looked up without regard to case. The new file keeps the old
// file's permissions and holds the log lock (lockLogFile). On failure path
// is untouched and the status names the file that failed (the temporary
// file, the backup, the directory); no temporary file is left behind.
// With keepOpen the new file stays open read-write there (position 0); it is
// set (>= 0) whenever path has become the new file, also when the directory
// sync after the rename failed, and -1 otherwise.
FileStatus replaceFileSafely(const std::string &path, std::string_view bytes,
                             const std::string &bakPath, int *keepOpen = nullptr);

// Writes bytes as a new file under path the same way (temporary file,
// synced, renamed into place), the first size bytes of the open file from.
FileStatus copyFileSafely(int from, long long size, const std::string &path);

// Takes the exclusive advisory lock (flock) that keeps a second logger off
// a log file in use: two of them appending to one file would write over
// each other's QSOs. False only when another holder has it; a file system
// without locks counts as success.
bool lockLogFile(int fd);

// True for the errors link() gives where a file system has no hard links.
bool linkUnsupported(int err);

// The points between the steps of a replacement. A hook set here is called
// at each (the crash test kills itself there); nullptr removes it.
enum class ReplaceStep { tempSynced, backupMade, backupInPlace, renamed };
void setReplaceStepHook(void (*hook)(ReplaceStep));

} // namespace vexa
