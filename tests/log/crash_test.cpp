#include <csignal>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "log/log_fixture.h"

// A child process logs QSOs and is killed with SIGKILL at random points,
// also inside the rotations; after every kill the log must hold every QSO
// the child reported as committed, in order, with no record torn, and the
// frequency file no more records than the log, each whole and its own.
// Run once as it is and once as on a file system without hard links
// (link() failing with EPERM through the file layer).

namespace vexa::testing {
namespace {

constexpr std::uint32_t rotationMark = 0xFFFFFFFFu;
constexpr int prefill = 20000; // so a rotation takes a while

QsoRecord numbered(std::uint32_t id) {
  QsoRecord r = qso(static_cast<int>(id % 1000), static_cast<std::uint8_t>(1 + id % 6));
  setCall(r, "ID" + std::to_string(id));
  return r;
}

// The bytes of records 0..n-1, as the child writes them.
const std::string &expectedLog(std::size_t n) {
  static std::string bytes;
  while (bytes.size() < n * qsoRecordSize)
    bytes += bytesOf(numbered(static_cast<std::uint32_t>(bytes.size() / qsoRecordSize)));
  return bytes;
}

// A log file must be whole records 0, 1, 2 ... in order; count is how many.
bool isWholeLog(const std::string &bytes, std::size_t &count) {
  count = bytes.size() / qsoRecordSize;
  return bytes.size() % qsoRecordSize == 0 &&
         bytes.compare(0, bytes.size(), expectedLog(count), 0, bytes.size()) == 0;
}

// The frequency the child gives QSO id (0: none known).
std::uint64_t frequencyOf(std::uint32_t id) { return id % 3 == 0 ? 0 : 7000000u + id; }

// A frequency file beside a log of records records: whole entries, no more
// than the log, each the frequency of its record or unknown.
::testing::AssertionResult isFrequencyFileOf(const std::string &bytes, std::size_t records) {
  if (bytes.size() % 8 != 0) return ::testing::AssertionFailure() << "torn entry";
  if (bytes.size() / 8 > records)
    return ::testing::AssertionFailure() << bytes.size() / 8 << " entries, " << records << " QSOs";
  for (std::size_t i = 0; i < bytes.size() / 8; ++i) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<std::uint8_t>(bytes[i * 8 + b]);
    if (v != 0 && v != frequencyOf(static_cast<std::uint32_t>(i)))
      return ::testing::AssertionFailure() << "entry " << i << " is " << v;
  }
  return ::testing::AssertionSuccess();
}

int reportFd = -1;
bool withoutHardLinks = false;
int dieAtStep = -1; // ReplaceStep as int, or -1
int rotationsBeforeDeath = 0;

void killAtStep(ReplaceStep step) {
  if (static_cast<int>(step) == dieAtStep && --rotationsBeforeDeath < 0) ::raise(SIGKILL);
}

void report(std::uint32_t v) {
  if (::write(reportFd, &v, sizeof v) != sizeof v) ::_exit(4);
}

[[noreturn]] void runChild(const std::string &dir, unsigned seed) {
  try {
    HeadlessPlatform p;
    ScopedPlatform scoped(p);
    resetScreen();
    resetLogStore();
    LogStore &s = logStore();
    s.logBaseName = dir + "/log";
    s.backupDirectory = dir + "/copy";
    std::mt19937 rng(seed);
    s.flushInterval = rng() % 2 ? 1 : 5;
    if (withoutHardLinks) addFileFault({FileOp::link, EPERM, 0, -1, -1, ""});
    s.openLogFile();
    s.loadLog();
    setReplaceStepHook(killAtStep);
    for (std::uint32_t id = s.count();; ++id) {
      const QsoRecord r = numbered(id);
      if (!s.commitQso(r, frequencyOf(id)).logged()) ::_exit(5);
      report(id);
      switch (rng() % 8) {
      case 0:
        report(rotationMark);
        s.backupLog();
        break;
      case 1:
        report(rotationMark);
        s.rewriteLog();
        break;
      case 2:
        s.saveCopy();
        break;
      case 3:
        report(rotationMark);
        s.closeLog();
        s.reset();
        s.openLogFile();
        s.loadLog();
        break;
      default:
        break;
      }
    }
  } catch (...) {
    ::_exit(3);
  }
}

void killRounds(int rounds, bool noLinks) {
  withoutHardLinks = noLinks;
  TempDir dir;
  std::filesystem::create_directory(dir / "copy");
  { writeFile(dir / "log.bin", expectedLog(prefill).substr(0, prefill * qsoRecordSize)); }
  std::mt19937 rng(20260503);
  std::uint32_t committed = prefill;
  int insideRotation = 0;

  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned seed = rng();
    const int how = static_cast<int>(rng() % 3);
    dieAtStep = how == 0 ? static_cast<int>(rng() % 4) : -1;
    rotationsBeforeDeath = static_cast<int>(rng() % 3);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      reportFd = fds[1];
      runChild(dir.path(), seed);
    }
    ::close(fds[1]);

    // how 0: the child kills itself at a step of a rotation; 1: killed a
    // moment after it announced a rotation; 2: killed at a random moment.
    std::vector<std::uint32_t> got;
    auto take = [&](int timeoutMs) {
      pollfd pfd{fds[0], POLLIN, 0};
      if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
      std::uint32_t v;
      if (::read(fds[0], &v, sizeof v) != sizeof v) return false;
      got.push_back(v);
      return true;
    };
    if (how == 1) {
      int marks = static_cast<int>(rng() % 3) + 1;
      while (marks > 0 && take(5000))
        if (got.back() == rotationMark) --marks;
      ::usleep(static_cast<useconds_t>(rng() % 3000));
      ::kill(pid, SIGKILL);
    } else if (how == 2) {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 40000);
      while (std::chrono::steady_clock::now() < deadline) take(1);
      ::kill(pid, SIGKILL);
    }
    while (take(how == 0 ? 10000 : 1000)) {
    }
    int status = 0;
    ::kill(pid, SIGKILL); // a zombie by now, unless it hung
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the child stopped by itself, status " << status;

    for (std::uint32_t v : got)
      if (v != rotationMark) {
        ASSERT_EQ(v, committed) << "round " << round;
        ++committed;
      }
    if (exists(dir / "log.bin.tmp")) {
      ++insideRotation;
      std::filesystem::remove(dir / "log.bin.tmp"); // count each kill once
    }

    std::size_t n = 0;
    ASSERT_TRUE(exists(dir / "log.bin")) << "round " << round << ": no log";
    ASSERT_TRUE(isWholeLog(readFile(dir / "log.bin"), n)) << "round " << round << ": log damaged";
    ASSERT_TRUE(isFrequencyFileOf(readFile(dir / "log.frq"), n)) << "round " << round;
    // A QSO written but killed before it was reported may be there too.
    ASSERT_GE(n, committed) << "round " << round;
    ASSERT_LE(n, committed + 1) << "round " << round;
    committed = static_cast<std::uint32_t>(n);
    std::size_t m = 0;
    if (exists(dir / "log.bak")) {
      ASSERT_TRUE(isWholeLog(readFile(dir / "log.bak"), m)) << "round " << round << ": .bak";
      ASSERT_TRUE(isFrequencyFileOf(readFile(dir / "log.bak.frq"), m))
          << "round " << round << " how " << how << " step " << dieAtStep << " bin " << n << " frq "
          << readFile(dir / "log.frq").size() / 8;
    }
    if (exists(dir / "copy/log.bin")) {
      ASSERT_TRUE(isWholeLog(readFile(dir / "copy/log.bin"), m)) << "round " << round;
      ASSERT_TRUE(isFrequencyFileOf(readFile(dir / "copy/log.frq"), m)) << "round " << round;
    }
  }
  std::printf("crash test%s: %d kills, %d inside a rotation, %u QSOs in the log, none lost\n",
              noLinks ? " without hard links" : "", rounds, insideRotation, committed);
}

TEST(LogCrash, EveryCommittedQsoSurvivesSigkill) { killRounds(40, false); }

// As on a USB stick (FAT, exFAT): the .bak is a copy, and the .bin is never
// missing.
TEST(LogCrash, EveryCommittedQsoSurvivesSigkillWithoutHardLinks) { killRounds(100, true); }

} // namespace
} // namespace vexa::testing
