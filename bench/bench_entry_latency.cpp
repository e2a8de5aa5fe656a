// Key-to-screen latency of the entry form with 100,000 QSOs in the log.
//
// The logger runs on the headless platform in a temporary directory; a
// key's latency is the time from the moment the program takes it to the
// last time it shows the screen before it reads the next key. Call-field keys,
// SPACE (dupe search, time stamp, exchange fill) and RETURN (the commit:
// multiplier, totals, the append with its fdatasync, scroll, score) are
// measured apart. Prints p50, p99 and the maximum of each in milliseconds.
//
// Usage: bench_entry_latency [qsos-in-log [qsos-to-enter]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "entry/logger.h"
#include "log/record.h"
#include "platform/headless.h"
#include "screen/cells.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { none, callKey, space, commit };

class TimingPlatform : public vexa::HeadlessPlatform {
public:
  std::vector<Kind> kinds; // per key read, in script order
  std::vector<double> callKeyMs, spaceMs, commitMs;

  // A key's latency ends with the last screen shown before the program
  // reads the next key: everything the key caused is on screen by then.
  vexa::KeyCode readKey() override {
    if (pending_ != Kind::none && lastPresent_ > start_) {
      const double ms = std::chrono::duration<double, std::milli>(lastPresent_ - start_).count();
      if (pending_ == Kind::callKey) callKeyMs.push_back(ms);
      if (pending_ == Kind::space) spaceMs.push_back(ms);
      if (pending_ == Kind::commit) commitMs.push_back(ms);
    }
    vexa::KeyCode k = HeadlessPlatform::readKey();
    pending_ = index_ < kinds.size() ? kinds[index_] : Kind::none;
    ++index_;
    start_ = Clock::now();
    return k;
  }
  void present(const vexa::TextScreen &screen) override {
    lastPresent_ = Clock::now();
    // The copy of the screen a test would look at is not needed here.
    (void)screen;
    ++presents;
  }

  void push(vexa::KeyCode k, Kind kind) {
    pushKey(k);
    kinds.push_back(kind);
  }
  void pushText(const std::string &text, Kind kind) {
    for (char c : text) push(vexa::keyForChar(c), kind);
  }

private:
  std::size_t index_ = 0;
  Kind pending_ = Kind::none;
  Clock::time_point start_;
  Clock::time_point lastPresent_;
};

std::string letters(unsigned n, int width) {
  std::string s;
  for (int i = 0; i < width; ++i) {
    s.insert(s.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return s;
}

// A log of n QSOs on six bands with calls of the usual shapes.
void writeLog(const std::string &path, int n) {
  static const char *prefixes[] = {"JA", "JH", "JR", "JE", "JF", "JG", "JI", "JJ", "JK", "JL"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * vexa::qsoRecordSize);
  for (int i = 0; i < n; ++i) {
    vexa::QsoRecord r = vexa::blankRecord();
    r.month = 5;
    r.day = 3;
    r.time = static_cast<std::uint16_t>((i / 60 % 24) * 100 + i % 60);
    const int station = i / 6;
    vexa::setCall(r, std::string(prefixes[station % 10]) + std::to_string(station / 10 % 10) +
                         letters(static_cast<unsigned>(station / 100), 3));
    r.report = 59;
    const int number = 2 + i % 49;
    vexa::setExchange(r, (number < 10 ? "0" : "") + std::to_string(number) + "H");
    r.band = static_cast<std::uint8_t>(1 + i % 6);
    r.mode = static_cast<std::uint8_t>(i % 3 == 0 ? vexa::modeSsb : vexa::modeCw);
    r.power = vexa::powerH;
    r.spare = 1;
    const vexa::RecordBytes b = vexa::recordToBytes(r);
    bytes.append(reinterpret_cast<const char *>(b.data()), b.size());
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void report(const char *name, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%-28s no samples\n", name);
    return;
  }
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  };
  std::printf("%-28s n=%6zu  p50 %8.4f ms  p99 %8.4f ms  max %8.4f ms\n", name, v.size(), at(0.50),
              at(0.99), v.back());
}

} // namespace

int main(int argc, char **argv) {
  const int logSize = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 1000;

  char pattern[] = "/tmp/vexa-bench-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  if (d == nullptr) return 1;
  const std::string dir = d;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("vexa.cfg", std::ios::binary) << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\n";
  writeLog("BENCH.bin", logSize);

  TimingPlatform p;
  vexa::ScopedPlatform scoped(p);
  p.push(vexa::keyForChar(' '), Kind::none); // title box
  for (int i = 0; i < entries; ++i) {
    // Calls that are not in the log: no dupe, every QSO is committed.
    p.pushText("QQ" + std::to_string(i % 10) + letters(static_cast<unsigned>(i / 10), 3),
               Kind::callKey);
    p.push(vexa::keyForChar(' '), Kind::space);
    const int number = 2 + i % 49;
    p.pushText((number < 10 ? "0" : "") + std::to_string(number) + "M", Kind::none);
    p.push(vexa::keyForChar('\r'), Kind::commit);
  }
  p.push(0x2A81, Kind::none); // GRPH+X
  p.push(vexa::keyForChar('\r'), Kind::none);

  const auto t0 = Clock::now();
  const int code = vexa::runLogger({"BENCH"});
  const double totalS = std::chrono::duration<double>(Clock::now() - t0).count();

  std::printf("entry latency, %d QSOs in the log, %d entered (exit code %d, %.1f s in all)\n",
              logSize, entries, code, totalS);
  report("call-field key", p.callKeyMs);
  report("SPACE (dupe, stamp, fill)", p.spaceMs);
  report("RETURN (commit + fdatasync)", p.commitMs);
  std::printf("targets: call-field key p50 < 0.5 ms, commit p50 < 5 ms\n");

  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code == 1 ? 0 : 1;
}
