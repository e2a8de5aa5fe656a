#include <csignal>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "log/log_fixture.h"

// The log edit mode's changes under SIGKILL: a child makes edits, inserts,
// deletes and band changes on a log of 1,000 QSOs and is killed at random
// moments; after every kill the log must be the log before or after the
// change under way, whole, and must open again (a one-record change left in
// its journal is finished at the open).

namespace vexa::testing {
namespace {

using Log = std::vector<QsoRecord>;

std::string bytesOfLog(const Log &log) {
  std::string s;
  for (const QsoRecord &r : log) s += bytesOf(r);
  return s;
}

QsoRecord fresh(std::uint32_t id) {
  QsoRecord r = qso(static_cast<int>(id % 1000), static_cast<std::uint8_t>(1 + id % 6));
  setCall(r, "E" + std::to_string(id));
  return r;
}

// One change of the edit mode, drawn from rng: applied to a plain copy of
// the log (the parent) or to the log store (the child) the same way.
struct Change {
  int kind = 0; // 0 edit, 1 insert, 2 delete, 3 band from pos on
  std::uint32_t pos = 0;
  std::uint32_t id = 0;
  std::uint8_t band = 1;
};

Change nextChange(std::mt19937 &rng, std::size_t count) {
  Change c;
  c.kind = static_cast<int>(rng() % 4);
  if (count <= 2 && c.kind == 2) c.kind = 1; // never empty the log
  c.pos = static_cast<std::uint32_t>(rng() % count);
  c.id = static_cast<std::uint32_t>(rng());
  c.band = static_cast<std::uint8_t>(1 + rng() % 6);
  return c;
}

void applyTo(const Change &c, Log &log) {
  switch (c.kind) {
  case 0:
    log[c.pos] = fresh(c.id);
    break;
  case 1:
    log.insert(log.begin() + c.pos, fresh(c.id));
    break;
  case 2:
    log.erase(log.begin() + c.pos);
    break;
  default:
    for (std::size_t i = c.pos; i < log.size(); ++i) log[i].band = c.band;
    break;
  }
}

bool applyToStore(const Change &c, LogStore &s) {
  switch (c.kind) {
  case 0:
    return s.replaceRecord(c.pos, fresh(c.id)).ok();
  case 1:
    s.insertBefore(c.pos, fresh(c.id));
    return s.rewriteLog().ok();
  case 2:
    return s.deleteAt(c.pos).ok();
  default:
    for (LogNode *n = s.nodeAt(c.pos); n; n = n->next) n->record.band = c.band;
    return s.rotateLog().ok();
  }
}

[[noreturn]] void runChild(const std::string &dir, unsigned seed, int reportFd) {
  try {
    HeadlessPlatform p;
    ScopedPlatform scoped(p);
    resetScreen();
    resetLogStore();
    LogStore &s = logStore();
    s.logBaseName = dir + "/log";
    s.openLogFile();
    s.loadLog();
    std::mt19937 rng(seed);
    for (std::uint32_t done = 0;; ++done) {
      const Change c = nextChange(rng, s.count());
      if (!applyToStore(c, s)) ::_exit(5);
      if (::write(reportFd, &done, sizeof done) != sizeof done) ::_exit(4);
    }
  } catch (...) {
    ::_exit(3);
  }
}

TEST(LogCrash, EditModeChangesSurviveSigkill) {
  TempDir dir;
  Log log;
  for (std::uint32_t i = 0; i < 1000; ++i) log.push_back(qso(static_cast<int>(i), 1 + i % 6));
  writeFile(dir / "log.bin", bytesOfLog(log));
  std::mt19937 rng(20261220);
  int midChange = 0;
  for (int round = 0; round < 100; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned seed = rng();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      runChild(dir.path(), seed, fds[1]);
    }
    ::close(fds[1]);
    std::uint32_t reported = 0;
    bool any = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(2000 + rng() % 60000);
    auto take = [&](int timeoutMs) {
      pollfd pfd{fds[0], POLLIN, 0};
      if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
      std::uint32_t v;
      if (::read(fds[0], &v, sizeof v) != sizeof v) return false;
      reported = v;
      any = true;
      return true;
    };
    while (std::chrono::steady_clock::now() < deadline) take(1);
    ::kill(pid, SIGKILL);
    while (take(1000)) {
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the child stopped by itself, status " << status;

    // The changes the child reported done, then the one it may have been in.
    std::mt19937 replay(seed);
    const std::uint32_t done = any ? reported + 1 : 0;
    for (std::uint32_t i = 0; i < done; ++i) applyTo(nextChange(replay, log.size()), log);
    Log after = log;
    applyTo(nextChange(replay, log.size()), after);

    // The log as the program will see it: opened (its journal finished) and
    // loaded.
    {
      HeadlessPlatform p;
      ScopedPlatform scoped(p);
      resetScreen();
      resetLogStore();
      LogStore &s = logStore();
      s.logBaseName = dir.path() + "/log";
      ASSERT_NO_THROW(s.openLogFile()) << "round " << round;
      ASSERT_NO_THROW(s.loadLog()) << "round " << round;
      s.closeLog();
      resetLogStore();
    }
    const std::string bytes = readFile(dir / "log.bin");
    if (bytes == bytesOfLog(after)) {
      log = after;
      ++midChange;
    } else {
      ASSERT_EQ(bytes.size(), log.size() * qsoRecordSize) << "round " << round;
      ASSERT_TRUE(bytes == bytesOfLog(log)) << "round " << round << ": neither before nor after";
    }
  }
  std::printf("edit crash test: 100 kills, %d caught after a change they were making\n", midChange);
}

} // namespace
} // namespace vexa::testing
