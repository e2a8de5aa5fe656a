// Dupe search, exchange fill and the totals rebuild on a 100,000-QSO log.
// Prints its figures; targets: load + rebuild < 40 ms, findDupe < 0.5 ms.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "log/log_store.h"
#include "log/record.h"
#include "platform/headless.h"
#include "rules/dupe.h"
#include "rules/multipliers.h"
#include "rules/score.h"
#include "screen/cells.h"

using namespace vexa;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Japanese-style calls: JA1ABC, JH3XYZ/1, 7K4QQQ, JR0AB/P ...
std::string randomCall(std::mt19937 &rng) {
  static const char *prefixes[] = {"JA", "JH", "JR", "JE", "JF", "JG", "JI", "JJ",
                                   "JK", "JL", "JM", "JN", "JO", "JP", "JQ", "7K",
                                   "7L", "7M", "7N", "8J", "JS", "JT", "JW", "JX"};
  std::uniform_int_distribution<int> pre(0, 23), digit(0, 9), letter(0, 25), len(2, 3),
      suffix(0, 99);
  std::string c = prefixes[pre(rng)];
  c += static_cast<char>('0' + digit(rng));
  for (int i = len(rng); i > 0; --i) c += static_cast<char>('A' + letter(rng));
  const int s = suffix(rng);
  if (s < 4)
    c += "/" + std::to_string(digit(rng));
  else if (s < 6)
    c += "/P";
  return c;
}

std::string randomExchange(std::mt19937 &rng) {
  std::uniform_int_distribution<int> idx(0, numberCount - 1), pw(0, 3);
  return numberTable()[idx(rng)].text + "PLMH"[pw(rng)];
}

} // namespace

int main() {
  HeadlessPlatform hp;
  ScopedPlatform scoped(hp);
  resetScreen();

  constexpr int qsoCount = 100000;
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> band(1, 6), mode(0, 1), minute(0, 59), hour(0, 23);
  std::vector<QsoRecord> qsos;
  std::set<std::pair<std::string, int>> seen;
  std::vector<std::string> calls;
  while (static_cast<int>(qsos.size()) < qsoCount) {
    // Stations come back on other bands: a third of the QSOs reuse a call.
    std::string call =
        (!calls.empty() && rng() % 3 == 0) ? calls[rng() % calls.size()] : randomCall(rng);
    const int b = band(rng);
    if (!seen.insert({dupeKeyOf(call), b}).second) continue;
    calls.push_back(call);
    QsoRecord r = blankRecord();
    r.month = 5;
    r.day = 3;
    r.time = static_cast<std::uint16_t>(hour(rng) * 100 + minute(rng));
    setCall(r, call);
    r.report = 59;
    setExchange(r, randomExchange(rng));
    r.band = static_cast<std::uint8_t>(b);
    r.mode = static_cast<std::uint8_t>(mode(rng));
    r.power = powerH;
    r.spare = 1;
    qsos.push_back(r);
  }

  char tmpl[] = "/tmp/vexa-bench-rules-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  {
    std::ofstream out(dir + "/bench.bin", std::ios::binary);
    for (const QsoRecord &r : qsos) {
      const RecordBytes b = recordToBytes(r);
      out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }
  }

  // Load + rebuild, as start-up does it.
  std::vector<double> load, rebuild;
  for (int run = 0; run < 7; ++run) {
    resetLogStore();
    resetScreen();
    logStore().logBaseName = dir + "/bench";
    const auto t0 = Clock::now();
    logStore().openLogFile();
    logStore().loadLog();
    load.push_back(msSince(t0));
    const auto t1 = Clock::now();
    rebuildTotals();
    rebuild.push_back(msSince(t1));
  }
  std::int32_t total = 0;
  for (int b = 1; b <= 6; ++b) total += bandTotals().qsoCount[b];
  std::printf("log of %u QSOs (%d counted)\n", logStore().count(), total);
  std::printf("load: %.2f ms  rebuildTotals: %.2f ms  together: %.2f ms (target < 40)\n",
              median(load), median(rebuild), median(load) + median(rebuild));

  // findDupe for a call that is not in the log: the whole list is walked.
  QsoRecord fresh = blankRecord();
  setCall(fresh, "JD1ZZZ/1"); // a prefix the generator never makes
  setExchange(fresh, "");
  fresh.band = 3;
  constexpr int reps = 200;
  std::vector<double> dupeMs, fillNewMs, fillLateMs;
  bool anyDupe = false;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    anyDupe |= findDupe(fresh);
    dupeMs.push_back(msSince(t0));
  }
  std::printf("findDupe, new call: %.3f ms median, %.3f ms worst (target < 0.5)%s\n",
              median(dupeMs), *std::max_element(dupeMs.begin(), dupeMs.end()),
              anyDupe ? " [unexpected dupe]" : "");

  // The exchange fill: a new call (no match, whole walk) and the call first
  // worked last in the log.
  QsoRecord late = blankRecord();
  setCall(late, callWord(logStore().tail()->record));
  setExchange(late, "");
  bool filled = false;
  for (int i = 0; i < reps; ++i) {
    QsoRecord a = fresh;
    auto t0 = Clock::now();
    fillExchangeFromEarlier(a);
    fillNewMs.push_back(msSince(t0));
    QsoRecord b = late;
    t0 = Clock::now();
    filled |= fillExchangeFromEarlier(b);
    fillLateMs.push_back(msSince(t0));
  }
  std::printf("fillExchangeFromEarlier: new call %.3f ms, station of the last QSO %.3f ms%s\n",
              median(fillNewMs), median(fillLateMs), filled ? "" : " [not filled]");

  resetLogStore();
  std::filesystem::remove_all(dir);
  return 0;
}
