// Station-link reply time: the real vexa in a pseudo-terminal, waiting for
// a key in its entry form, and this program as the other station on the
// link's pseudo-terminal. A GET SCORE's time runs from the moment its CR
// has been written to the moment the whole reply line has been read back.
// Requests come at random intervals of 2 to 25 ms, so they land anywhere
// in the form's idle wait.
//
// Target: a GET SCORE answered within 5 ms of its CR (judged on p99; the
// worst case is printed as well).
//
// Usage: bench_link [requests]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(int fd, const std::string &s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) {
      std::perror("write");
      std::exit(1);
    }
    done += static_cast<std::size_t>(n);
  }
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

} // namespace

int main(int argc, char **argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 500;
  char pattern[] = "/tmp/vexa-bench-link-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  {
    std::ofstream cfg(dir + "/vexa.cfg", std::ios::binary);
    cfg << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\n";
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(120);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execl(VEXA_BINARY, "vexa", "BENCH", static_cast<char *>(nullptr));
    _exit(121);
  }
  // The program's screen output is read all the time, so it never waits
  // on its terminal.
  std::atomic<bool> stop{false};
  std::mutex m;
  std::string screen;
  std::thread drain([&] {
    char buf[4096];
    while (!stop.load()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard<std::mutex> g(m);
      screen.append(buf, static_cast<std::size_t>(n));
      if (screen.size() > 65536) screen.erase(0, screen.size() - 65536);
    }
  });
  auto fail = [&](const char *what) {
    std::fprintf(stderr, "bench_link: %s\n", what);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    stop.store(true);
    drain.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 1;
  };
  auto waitFor = [&](auto pred, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  if (!waitFor(
          [&] {
            std::lock_guard<std::mutex> g(m);
            return screen.find("August 20, 1999") != std::string::npos; // the title box
          },
          15))
    return fail("the title box did not appear");
  writeAll(master, " ");
  std::string pty;
  if (!waitFor(
          [&] {
            pty = readFile(dir + "/BENCH.pty");
            return !pty.empty() && pty.back() == '\n';
          },
          15))
    return fail("no BENCH.pty");
  pty.pop_back();
  const int link = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
  if (link < 0) return fail("cannot open the link's pseudo-terminal");

  std::mt19937 rnd(5);
  std::vector<double> ms;
  std::string reply;
  const std::string request = "\\GET SCORE\r";
  for (int i = 0; i < requests + 20; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rnd() % 23000));
    writeAll(link, request);
    const auto t0 = Clock::now();
    reply.clear();
    while (reply.find('\r') == std::string::npos) {
      pollfd p{link, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return fail("no reply");
      char buf[256];
      const ssize_t n = ::read(link, buf, sizeof buf);
      if (n <= 0) return fail("the link is gone");
      reply.append(buf, static_cast<std::size_t>(n));
    }
    const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (i >= 20) ms.push_back(t); // the first ones warm up
  }
  if (reply != "SCORE 3.5MHz 0 0\r") std::fprintf(stderr, "bench_link: odd reply\n");

  const double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
  const double worst = *std::max_element(ms.begin(), ms.end());
  std::printf("GET SCORE reply, %d requests while the form waits: p50 %.3f ms, p99 %.3f ms, "
              "worst %.3f ms\n",
              requests, p50, p99, worst);
  const auto over = std::count_if(ms.begin(), ms.end(), [](double t) { return t > 5.0; });
  std::printf("over 5 ms: %ld of %zu\n", static_cast<long>(over), ms.size());
  std::printf("target: answered within 5 ms of its CR (p99): %s\n", p99 <= 5.0 ? "MET" : "MISSED");

  // GRPH+X and RETURN: the normal way out.
  writeAll(master, "\x1bx");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writeAll(master, "\r");
  int status = 0;
  for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  stop.store(true);
  drain.join();
  ::close(link);
  ::close(master);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
