// Rig control against hamlib's dummy rig behind a real rigctld:
//  - the CPU the rig thread takes while it polls (target: under 0.5 % of a
//    core): the process's CPU time less the main thread's;
//  - how long a change of the dummy's frequency takes to reach the main
//    thread (p50, p99).
//
// Usage: bench_rig [--seconds N] [--changes N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/rig.h"
#include "support/rigctld.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU of every thread but this one: the rig thread (and any thread hamlib
// starts for it).
double otherThreadsCpu() {
  return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

const char *verdict(bool met) { return met ? "MET" : "MISSED"; }

// Takes changes until the reported frequency is `hz`; false on timeout.
bool waitFor(vexa::RigService &r, std::uint64_t hz, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  vexa::RigStatus s;
  while (Clock::now() < end) {
    pollfd p{r.wakeFd(), POLLIN, 0};
    ::poll(&p, 1, 50);
    while (r.takeChange(s))
      if (s.link == vexa::RigLink::connected && s.frequencyHz == hz) return true;
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  int seconds = 10;
  int changes = 100;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::clamp(std::atoi(argv[++i]), 1, 3600);
    if (!std::strcmp(argv[i], "--changes")) changes = std::clamp(std::atoi(argv[++i]), 1, 100000);
  }

  vexa::test::Rigctld rigctld;
  rigctld.tune(7012000, "CW");
  auto rig = vexa::openRig(vexa::parseRigSetting(rigctld.address()));
  if (!waitFor(*rig, 7012000, 20000)) {
    std::printf("rig did not connect to rigctld at %s\n", rigctld.address().c_str());
    return 1;
  }

  // CPU while polling an unchanging radio.
  const double cpu0 = otherThreadsCpu();
  const auto wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = otherThreadsCpu() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double percent = 100.0 * cpu / wall;

  // Frequency changes to the main thread.
  std::vector<double> ms;
  int lost = 0;
  for (int i = 0; i < changes; ++i) {
    const auto hz = static_cast<std::uint64_t>(7000000 + 1000 * ((i % 200) + 1));
    rigctld.tune(static_cast<long>(hz));
    const auto t0 = Clock::now();
    if (!waitFor(*rig, hz, 5000)) {
      ++lost;
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // The next change lands anywhere in the poll period.
    std::this_thread::sleep_for(std::chrono::milliseconds(37 * (i % 7)));
  }

  std::printf("rig control, dummy rig behind rigctld at %s, polled every 200 ms\n",
              rigctld.address().c_str());
  std::printf("rig thread CPU while polling: %.3f %% of a core over %.1f s "
              "(target < 0.5 %%): %s\n",
              percent, wall, verdict(percent < 0.5));
  std::printf("frequency change to the main thread: p50 %.1f ms, p99 %.1f ms, max %.1f ms "
              "over %zu changes (%d lost)\n",
              percentile(ms, 0.5), percentile(ms, 0.99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size(), lost);
  return 0;
}
