#include "log/durable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace vexa {

FatalError::FatalError(std::string path, int err)
    : std::runtime_error(path + ": " + (err ? std::strerror(err) : "unexpected end of file")),
      path_(std::move(path)), err_(err) {}

FatalError::FatalError(std::string path, int err, const std::string &reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), err_(err) {}

FatalError::FatalError(WholeMessage, const std::string &message, std::string path, int err,
                       int exitCode)
    : std::runtime_error(message), path_(std::move(path)), err_(err), exitCode_(exitCode) {}

void fatalFileError(const std::string &path, int err) { throw FatalError(path, err); }

bool writeAllAt(int fd, const void *data, std::size_t size, long long offset) {
  auto p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool readAllAt(int fd, void *data, std::size_t size, long long offset) {
  auto p = static_cast<char *>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = 0;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

namespace {

void (*stepHook)(ReplaceStep) = nullptr;

void reached(ReplaceStep step) {
  if (stepHook != nullptr) stepHook(step);
}

// Keeps errno of the first failure across the clean-up calls.
int failWith(int fd, const std::string &tmp) {
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (!tmp.empty()) ::unlink(tmp.c_str());
  errno = err;
  return -1;
}

bool linkUnsupported(int err) {
  return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK ||
         err == ENOSYS;
}

} // namespace

bool lockLogFile(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

void setReplaceStepHook(void (*hook)(ReplaceStep)) { stepHook = hook; }

int replaceFileSafelyOpen(const std::string &pathIn, std::string_view bytes,
                          const std::string &bakIn) {
  const std::string path = resolveFileName(pathIn);
  const std::string bak = bakIn.empty() ? std::string() : resolveFileName(bakIn);
  const std::string tmp = path + ".tmp";

  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  const mode_t mode = exists ? (old.st_mode & 07777) : 0644;

  const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (exists) (void)::fchmod(fd, mode); // the umask may have cut it
  (void)lockLogFile(fd);                // a fresh name nobody else holds
  if (!writeAllAt(fd, bytes.data(), bytes.size(), 0) || ::fsync(fd) != 0) return failWith(fd, tmp);
  reached(ReplaceStep::tempSynced);

  if (!bak.empty() && exists) {
    // The old file takes the backup name while keeping its own: path is
    // never missing, whatever moment a crash picks.
    const std::string bakTmp = bak + ".tmp";
    ::unlink(bakTmp.c_str());
    if (::link(path.c_str(), bakTmp.c_str()) == 0) {
      reached(ReplaceStep::backupLinked);
      if (::rename(bakTmp.c_str(), bak.c_str()) != 0) {
        const int err = errno;
        ::unlink(bakTmp.c_str());
        errno = err;
        return failWith(fd, tmp);
      }
    } else if (linkUnsupported(errno)) {
      if (::rename(path.c_str(), bak.c_str()) != 0) return failWith(fd, tmp);
    } else {
      return failWith(fd, tmp);
    }
    reached(ReplaceStep::backupInPlace);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) return failWith(fd, tmp);
  reached(ReplaceStep::renamed);
  if (!syncDirectoryOf(path)) return failWith(fd, std::string());
  return fd;
}

bool replaceFileSafely(const std::string &path, std::string_view bytes,
                       const std::string &bakPath) {
  const int fd = replaceFileSafelyOpen(path, bytes, bakPath);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

} // namespace vexa
