#pragma once
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vexa::test {

// Polls `done` until it holds or `timeoutMs` has passed; the poll interval
// is only how often it looks, never what makes a test pass.
inline bool eventually(const std::function<bool()> &done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// hamlib's rigctld with the dummy rig (model 1) on 127.0.0.1 and a free
// port, started and stopped by the test. command() talks to it as any
// rigctld client does.
class Rigctld {
public:
  Rigctld() : port_(freePort()) { start(); }
  ~Rigctld() { stop(); }
  Rigctld(const Rigctld &) = delete;
  Rigctld &operator=(const Rigctld &) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool running() const { return pid_ > 0; }

  // Starts it on the same port, waiting until it takes connections (the
  // port may still be held for a moment after a stop).
  void start() {
    if (pid_ > 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      spawn();
      if (waitListening()) return;
      reap();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("rigctld did not start on port " + std::to_string(port_));
  }

  void stop() {
    closeControl();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // One rigctld command line ("F 7012000", "M CW 500") on the test's own
  // connection, as another program sharing the radio would send it; the
  // first line of the reply ("RPRT 0" for a set command). rigctld now and
  // then resets a connection taken just as another client comes or goes;
  // the command is then sent again on a new one.
  std::string command(const std::string &line) {
    std::string reply;
    for (int attempt = 0; attempt < 20 && reply.empty(); ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply = commandOnce(line);
    }
    return reply;
  }

  // The dummy's frequency and mode, as a radio's dial and mode key would.
  bool tune(long hz, const std::string &mode = {}) {
    const std::string f = command("F " + std::to_string(hz));
    if (f.find("RPRT 0") == std::string::npos) {
      lastReply_ = f;
      return false;
    }
    if (mode.empty()) return true;
    lastReply_ = command("M " + mode + " 0");
    return lastReply_.find("RPRT 0") != std::string::npos;
  }
  const std::string &lastReply() const { return lastReply_; }

private:
  std::string commandOnce(const std::string &line) {
    if (control_ < 0) control_ = connectTo();
    if (control_ < 0) return {};
    const std::string out = line + "\n";
    if (::send(control_, out.data(), out.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(out.size())) {
      closeControl();
      return {};
    }
    std::string reply;
    pollfd p{control_, POLLIN, 0};
    while (reply.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (::read(control_, &c, 1) != 1) {
        closeControl();
        break;
      }
      reply += c;
    }
    return reply;
  }

  static int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
      ::close(fd);
      throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(a.sin_port);
  }

  void spawn() {
    const std::string port = std::to_string(port_);
    const char *argv[] = {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Its chatter would mix with the test's output.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "rigctld", &fa, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot run rigctld (libhamlib-utils)");
    pid_ = pid;
  }

  // True once it accepts a connection; false when it has exited.
  bool waitListening() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const int fd = connectTo();
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void reap() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  void closeControl() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
  }

  int connectTo() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int port_;
  pid_t pid_ = -1;
  int control_ = -1;
  std::string lastReply_;
};

} // namespace vexa::test
