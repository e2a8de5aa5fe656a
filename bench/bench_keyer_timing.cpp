// Keying accuracy of the real driver: "PARIS " at 40 wpm through the TRACE
// keying port, each key edge against an ideal made here from the Morse
// code and the timing rules, not by running the engine: every code acts on
// one tick of its own and then waits its count from the timing table (dot
// = floor(80 x weight / wpm) ticks, dash 3 dots, element space and
// character space likewise from 100 - weight), at 300 us a tick.
//
//   bench_keyer_timing            3 words (about 5 s), for a quick check
//   bench_keyer_timing --full     40 words (about 62 s)
//   bench_keyer_timing --words N  N words
//   bench_keyer_timing --rt       ask for real-time priority (default: not)
//   bench_keyer_timing --trace P  keep the trace file at P
//
// Prints each target with MET or MISSED; the exit code is 1 when one is
// missed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "keyer/keyer.h"

namespace {

constexpr double tickUs = 300.0;
constexpr int wpm = 40;
constexpr int weight = 50;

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

int missed = 0;
void target(const char *what, double value, double limit, const char *targetText) {
  const bool met = value < limit;
  if (!met) ++missed;
  std::printf("  %-36s %10.1f   target %-10s %s\n", what, value, targetText,
              met ? "MET" : "MISSED");
}

// The ideal, from the code (ITU-R M.1677) and the timing rules alone.
struct Part {
  bool on;
  std::uint64_t ticks; // how long the line keeps this state
  const char *kind;    // "dot", "dash", "element gap", "character gap", "word gap"
};

std::vector<Part> idealParts(const std::string &text) {
  const std::map<char, const char *> morse = {
      {'P', ".--."}, {'A', ".-"}, {'R', ".-."}, {'I', ".."}, {'S', "..."}};
  const double unit = 1'200'000.0 / (wpm * tickUs);
  const auto dot = static_cast<std::uint64_t>(std::floor(unit * 2 * weight / 100));
  const auto space = static_cast<std::uint64_t>(std::floor(unit * 2 * (100 - weight) / 100));
  // Codes as (line on, ticks including the tick the code acts on).
  std::vector<std::pair<bool, std::uint64_t>> codes;
  for (char c : text) {
    if (c == ' ') {
      // The space character: element space, character space, end of character.
      codes.push_back({false, space + 1});
      codes.push_back({false, 3 * space + 1});
      codes.push_back({false, 1});
      continue;
    }
    const std::string els = morse.at(c);
    for (std::size_t i = 0; i < els.size(); ++i) {
      codes.push_back({true, (els[i] == '.' ? dot : 3 * dot) + 1});
      // I, M and N keep their last element space before the character space.
      const bool last = i + 1 == els.size();
      const bool keepsSpace = c == 'I' || c == 'M' || c == 'N';
      if (!last || keepsSpace) codes.push_back({false, space + 1});
      if (last) codes.push_back({false, 3 * space + 1});
    }
    codes.push_back({false, 1}); // end of character
  }
  // Merge into line states, named by what they are.
  std::vector<Part> parts;
  for (auto [on, t] : codes) {
    if (!parts.empty() && parts.back().on == on) {
      parts.back().ticks += t;
    } else {
      parts.push_back({on, t, ""});
    }
  }
  for (Part &p : parts) {
    if (p.on) {
      p.kind = p.ticks == dot + 1 ? "dot" : "dash";
    } else {
      const std::uint64_t u = p.ticks;
      p.kind = u < 2 * space        ? "element gap"
               : u == 3 * space + 2 ? "character gap"
               : u < 6 * space      ? "gap after I, M, N"
                                    : "word gap";
    }
  }
  return parts;
}

// Lengths in the table's counts alone (n units), for the line the reader
// knows: a dot and a gap of one unit, a dash and a character gap of three,
// a word gap of seven.
double tableUnits(const std::string &kind) {
  if (kind == "dot" || kind == "element gap") return 1;
  if (kind == "dash" || kind == "character gap") return 3;
  if (kind == "gap after I, M, N") return 4;
  return 7;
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

  std::string text;
  for (int i = 0; i < words; ++i) text += "PARIS ";
  const std::vector<Part> parts = idealParts(text);

  using namespace vexa;
  buildMorseTable();
  startKeyer();
  {
    KeyerLock lock(keyerMutex());
    keyer().weight = weight;
  }
  setSpeed(wpm);
  keyerDevices().keyPort = "TRACE " + trace;
  keyerDevices().paddle = "";
  keyerDevices().audio = "NONE";
  keyerDevices().realtime = rt;
  const std::string err = openKeyerDevices();
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const std::string priority = keyerPriorityText();
  const bool gotRt = priority.find("real-time priority") != std::string::npos;

  // Idle: the driver runs, nothing is sent.
  const double idleWall0 = wallSeconds(), idleCpu0 = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double idleCpu = (cpuSeconds() - idleCpu0) / (wallSeconds() - idleWall0);

  // The words do not fit a 159-character message: they go through keyboard
  // sending's type-ahead ring, as an operator's typing would, so the run
  // is one continuous stream.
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
  const std::uint64_t offDriver = keyerWritesOffDriver();

  // Trace lines: actual_us due_us value; the key line's changes only.
  std::ifstream in(trace);
  std::string line;
  struct Edge {
    double actual, due;
    bool on;
  };
  std::vector<Edge> edges;
  bool keyed = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    double a = 0, d = 0;
    unsigned v = 0;
    ls >> a >> d >> std::hex >> v;
    const bool on = (v & keyLine) != 0;
    if (on != keyed) edges.push_back({a, d, on});
    keyed = on;
  }
  // The ideal edges: the start of every part after the first key-on.
  std::vector<double> idealRel; // us from the first key-on
  std::vector<const Part *> partOf;
  double t = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    idealRel.push_back(t);
    partOf.push_back(&parts[i]);
    t += static_cast<double>(parts[i].ticks) * tickUs;
  }
  if (edges.size() != idealRel.size()) {
    std::fprintf(stderr, "the trace has %zu key edges, the ideal %zu\n", edges.size(),
                 idealRel.size());
    return 1;
  }

  // Anchored at the first edge's due time (when the first character was
  // typed is the bench's, not the keyer's).
  std::vector<double> absErr;
  double scheduleDiff = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double ideal = edges.front().due + idealRel[i];
    absErr.push_back(std::abs(edges[i].actual - ideal));
    scheduleDiff = std::max(scheduleDiff, std::abs(edges[i].due - ideal));
  }
  // Element lengths and gaps as keyed.
  struct Stat {
    std::vector<double> ms;
    double idealMs = 0;
  };
  std::map<std::string, Stat> lengths;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    Stat &s = lengths[partOf[i]->kind];
    s.ms.push_back((edges[i + 1].actual - edges[i].actual) / 1000);
    s.idealMs = static_cast<double>(partOf[i]->ticks) * tickUs / 1000;
  }

  const double unitMs = 1200.0 / wpm;
  std::printf("%s\n", priority.c_str());
  std::printf("%d x \"PARIS \" at %d wpm, weight %d: %zu key edges, %.3f s\n", words, wpm, weight,
              edges.size(), (edges.back().actual - edges.front().actual) / 1e6);
  std::printf(
      "element lengths and gaps as keyed (ms), against the schedule (its ticks x 0.3 ms)\n");
  std::printf("and the code's units (%.1f ms each):\n", unitMs);
  const char *order[] = {"dot",     "dash", "element gap", "character gap", "gap after I, M, N",
                         "word gap"};
  for (const char *k : order) {
    auto it = lengths.find(k);
    if (it == lengths.end()) continue;
    const Stat &s = it->second;
    double sum = 0;
    for (double v : s.ms) sum += v;
    std::printf("  %-17s n %4zu  mean %8.3f  min %8.3f  max %8.3f   schedule %8.3f   %g units "
                "%7.3f\n",
                k, s.ms.size(), sum / static_cast<double>(s.ms.size()),
                *std::min_element(s.ms.begin(), s.ms.end()),
                *std::max_element(s.ms.begin(), s.ms.end()), s.idealMs, tableUnits(k),
                tableUnits(k) * unitMs);
  }
  std::printf("  (each code acts on one tick of its own before its count runs, so a dot of\n"
              "   %d ticks lasts %d: every element and gap is 0.3 ms longer than its units)\n",
              static_cast<int>(std::floor(unitMs / 0.3)),
              static_cast<int>(std::floor(unitMs / 0.3)) + 1);
  std::printf("edges against the schedule (us):\n");
  std::printf("  edge error p50 %.1f, p99 %.1f, max %.1f\n", percentile(absErr, 0.5),
              percentile(absErr, 0.99), percentile(absErr, 1.0));
  std::printf("  due times in the trace within %.3f us of the schedule\n", scheduleDiff);
  std::printf("  drift (last edge) %.1f us\n",
              edges.back().actual - edges.front().due - idealRel.back());
  std::printf("cpu: idle %.3f %%, sending %.3f %% of a core\n", idleCpu * 100,
              sendWall > 0 ? sendCpu / sendWall * 100 : 0);
  std::printf("targets (%s):\n", gotRt ? "real-time priority" : "without real-time priority");
  target("edge error p99 (us)", percentile(absErr, 0.99), gotRt ? 100 : 200,
         gotRt ? "< 100" : "< 200");
  target("edge error max (us)", percentile(absErr, 1.0), gotRt ? 500 : 1000,
         gotRt ? "< 500" : "< 1000");
  target("due times off the schedule (us)", scheduleDiff, 0.5, "0");
  target("port writes off the driver thread", static_cast<double>(offDriver), 0.5, "0");
  if (rt && !gotRt) {
    std::printf("  real-time priority was asked for and not granted: the targets above are\n"
                "  those without it\n");
  }
  std::system((std::string("rm -rf '") + dir + "'").c_str());
  return missed == 0 ? 0 : 1;
}
