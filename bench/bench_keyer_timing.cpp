// Keying accuracy of the real driver: "PARIS " at 40 wpm through the TRACE
// keying port, key edges compared with the tick schedule.
//
//   bench_keyer_timing            3 words (about 4.6 s), for a quick check
//   bench_keyer_timing --full     40 words (about 62 s)
//   bench_keyer_timing --words N  N words
//   bench_keyer_timing --rt       ask for real-time priority (default: not)
//   bench_keyer_timing --trace P  keep the trace file at P
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "keyer/keyer.h"

namespace {

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double wallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

} // namespace

int main(int argc, char **argv) {
  int words = 3;
  bool rt = false;
  std::string keep; // --trace <path>: keep the trace there
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--full"))
      words = 40;
    else if (!std::strcmp(argv[i], "--rt"))
      rt = true;
    else if (!std::strcmp(argv[i], "--words") && i + 1 < argc)
      words = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc)
      keep = argv[++i];
  }
  words = std::clamp(words, 1, 1000);
  char dir[] = "/tmp/vexa-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string trace = keep.empty() ? std::string(dir) + "/trace.txt" : keep;

  using namespace vexa;
  buildMorseTable();
  startKeyer();
  setSpeed(40);
  keyerDevices().keyPort = "TRACE " + trace;
  keyerDevices().paddle = "";
  keyerDevices().audio = "NONE";
  keyerDevices().realtime = rt;
  // The ideal: the same stream run tick by tick without a clock, from the
  // first key-on to the hold after the last word space.
  std::uint64_t idealTicks = 0;
  std::vector<std::uint64_t> idealChanges; // tick of every line change
  {
    struct FirstOn : KeyerOutput {
      std::uint64_t tick = 0;
      std::uint8_t last = 0;
      std::vector<std::uint64_t> *changes = nullptr;
      void writePort(std::uint8_t v) override {
        if ((v & keyLine) && tick == 0) tick = keyer().tickCount;
        if (v != last) changes->push_back(keyer().tickCount);
        last = v;
      }
      void toneOn(int) override {}
      void toneOff() override {}
    } first;
    first.changes = &idealChanges;
    setKeyerOutput(&first);
    std::string all;
    for (int i = 0; i < words; ++i) all += "PARIS ";
    sendText("#");
    keyer().typeAheadBlock = 1;
    std::size_t fed = 0;
    for (;;) {
      const int sendingBlock = (keyer().position - 1) / 16 + 1;
      int queued = (keyer().typeAheadBlock - sendingBlock + 160) % 160;
      while (fed < all.size() && queued < 100) {
        appendTypedCode(static_cast<std::uint8_t>(all[fed++]));
        ++queued;
      }
      if (fed == all.size() && queued == 0 && slotCode(0, keyer().position) == code::hold) break;
      keyerTick();
    }
    idealTicks = keyer().tickCount - first.tick;
    setKeyerOutput(nullptr);
    stopSending();
  }

  const std::string err = openKeyerDevices();
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::printf("%s\n", keyerPriorityText().c_str());

  // Idle: the driver runs, nothing is sent.
  const double idleWall0 = wallSeconds(), idleCpu0 = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double idleCpu = (cpuSeconds() - idleCpu0) / (wallSeconds() - idleWall0);

  // 240 characters do not fit a 159-character message: feed them through
  // keyboard sending's type-ahead ring, as an operator's typing would, so
  // the run is one continuous stream.
  std::vector<double> errors;
  double idealTotal = 0, actualTotal = 0;
  std::string text;
  for (int i = 0; i < words; ++i) text += "PARIS ";
  const double w0 = wallSeconds(), c0 = cpuSeconds();
  sendText("#"); // the keyer waits at a hold for the first character
  {
    KeyerLock lock(keyerMutex());
    keyer().typeAheadBlock = 1;
  }
  std::size_t next = 0;
  auto ahead = [] {
    const int sendingBlock = (keyer().position - 1) / 16 + 1;
    return (keyer().typeAheadBlock - sendingBlock + 160) % 160;
  };
  for (;;) {
    int queued;
    {
      KeyerLock lock(keyerMutex());
      queued = ahead();
    }
    while (next < text.size() && queued < 100) {
      appendTypedCode(static_cast<std::uint8_t>(text[next++]));
      ++queued;
    }
    bool done;
    {
      KeyerLock lock(keyerMutex());
      done = next == text.size() && ahead() == 0 && slotCode(0, keyer().position) == code::hold;
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double sendWall = wallSeconds() - w0, sendCpu = cpuSeconds() - c0;
  stopSending();
  closeKeyerDevices();

  // Trace lines: actual_us due_us value.
  std::ifstream in(trace);
  std::string line;
  struct L {
    double actual, due;
    unsigned v;
  };
  std::vector<L> lines;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    L l{};
    ls >> l.actual >> l.due >> std::hex >> l.v;
    lines.push_back(l);
  }
  // Key edges only (the first line is the all-off at open, the last the
  // all-off at close).
  std::vector<L> edges;
  for (std::size_t i = 1; i < lines.size(); ++i) edges.push_back(lines[i]);
  // The ideal time of each edge comes from the clockless run's tick count,
  // anchored at the first edge's due time; so a driver that scheduled a
  // tick wrongly shows here, not only one that woke late.
  if (edges.size() != idealChanges.size()) {
    std::fprintf(stderr, "trace has %zu line changes, the tick schedule %zu\n", edges.size(),
                 idealChanges.size());
    return 1;
  }
  double scheduleDiff = 0; // due column against the tick schedule
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double ideal =
        edges.front().due + static_cast<double>(idealChanges[i] - idealChanges.front()) * 300.0;
    errors.push_back(edges[i].actual - ideal);
    scheduleDiff = std::max(scheduleDiff, std::abs(edges[i].due - ideal));
  }
  if (!edges.empty()) {
    idealTotal = static_cast<double>(idealChanges.back() - idealChanges.front()) * 300.0;
    actualTotal = edges.back().actual - edges.front().actual;
  }
  std::vector<double> absErr;
  for (double e : errors) absErr.push_back(std::abs(e));

  std::printf("words            %d at 40 wpm (dot %u ticks)\n", words, keyer().dotTicks);
  std::printf("key edges        %zu\n", edges.size());
  std::printf("ideal stream     %llu ticks = %.4f s (first key-on to the end of the last word)\n",
              static_cast<unsigned long long>(idealTicks),
              static_cast<double>(idealTicks) * 300e-6);
  std::printf("schedule         due times within %.3f us of the tick schedule\n", scheduleDiff);
  std::printf("edge error p50   %.1f us\n", percentile(absErr, 0.50));
  std::printf("edge error p99   %.1f us\n", percentile(absErr, 0.99));
  std::printf("edge error max   %.1f us\n", percentile(absErr, 1.0));
  std::printf("first-last edge  ideal %.6f s, actual %.6f s, difference %.1f us\n",
              idealTotal * 1e-6, actualTotal * 1e-6, actualTotal - idealTotal);
  // The schedule is absolute: the last edge's error is the drift of the run.
  std::printf("drift            %.1f us (last edge against the schedule)\n",
              errors.empty() ? 0.0 : errors.back());
  std::printf("cpu idle         %.3f %% of a core\n", idleCpu * 100);
  std::printf("cpu sending      %.3f %% of a core\n", sendWall > 0 ? sendCpu / sendWall * 100 : 0);
  std::system((std::string("rm -rf '") + dir + "'").c_str());
  return 0;
}
