#include "platform/idle_wake.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vexa {

namespace {

// One counter for the whole run; a wake that no one takes just stays set.
int wakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

} // namespace

void wakeIdleWait() {
  const int fd = wakeFd();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // A full counter already means "woken".
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

int idleWakeFd() { return wakeFd(); }

void clearIdleWake() {
  const int fd = wakeFd();
  if (fd < 0) return;
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

} // namespace vexa
