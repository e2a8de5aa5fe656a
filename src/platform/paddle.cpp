/*
 * Reads a two-contact paddle from the modem status lines of a serial port. openPaddle checks the
 * path and the device, switches on DTR and RTS and hands the descriptor to a SerialPaddle, which
 * polls the lines on each read and drops both outputs before closing.
 */
#include "platform/paddle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace vexa {

namespace {

class SerialPaddle : public PaddleInput {
public:
  explicit SerialPaddle(int fd) : fd_(fd) {}
  ~SerialPaddle() override {
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIC, &bits);
    ::close(fd_);
  }
  bool read(bool &left, bool &right) override {
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) < 0) {
      // Both contacts read as open on failure, so a lost device cannot leave one looking closed.
      left = right = false;
      return false;
    }
    left = (bits & TIOCM_CTS) != 0;
    right = (bits & TIOCM_DSR) != 0;
    return true;
  }

private:
  int fd_;
};

} // namespace

PaddleOpen openPaddle(const std::string &setting) {
  std::string path = setting;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.erase(0, 1);
  if (path.empty() || path == "NONE" || path == "none" || path == "OFF") return {};
  PaddleOpen r;
  if (const std::string role = ownFileRole(path); !role.empty()) {
    r.error = "PADDLE " + path + ": is " + role + ", one of the logger's own files; not used";
    return r;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.error = "PADDLE " + path + ": " + std::strerror(errno);
    return r;
  }
  int bits = 0;
  // A path without modem lines is refused here.
  if (ioctl(fd, TIOCMGET, &bits) < 0) {
    r.error = "PADDLE " + path + ": no modem lines: " + std::strerror(errno);
    ::close(fd);
    return r;
  }
  bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &bits);
  r.paddle = std::make_unique<SerialPaddle>(fd);
  return r;
}

} // namespace vexa
