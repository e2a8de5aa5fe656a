#include "platform/exit_hooks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa {
namespace {

// Each way out runs in a child process; the hooks write to a pipe, so the
// parent sees which ran, in which order, how often.
int hookPipe = -1;
void hookA() { (void)!write(hookPipe, "A", 1); }
void hookB() { (void)!write(hookPipe, "B", 1); }

struct WayOut {
  const char *name;
  void (*leave)();
  int signal; // 0: a normal exit with the code below
  int code;
};

const WayOut ways[] = {
    {"exit", [] { std::exit(0); }, 0, 0},
    {"return_from_main_like", [] { std::exit(1); }, 0, 1},
    {"fatal_error", [] { fatalExit("log.bin: No space left on device", 1); }, 0, 1},
    {"terminate", [] { std::terminate(); }, SIGABRT, 0},
    {"abort", [] { std::abort(); }, SIGABRT, 0},
    {"sigterm", [] { raise(SIGTERM); }, SIGTERM, 0},
    {"sighup", [] { raise(SIGHUP); }, SIGHUP, 0},
    {"sigint", [] { raise(SIGINT); }, SIGINT, 0},
    {"crash", [] { raise(SIGSEGV); }, SIGSEGV, 0},
    {"hooks_then_exit",
     [] {
       runExitHooks();
       std::exit(0);
     },
     0, 0},
};

class ExitHooks : public ::testing::TestWithParam<WayOut> {};

TEST_P(ExitHooks, RunOnceLastAddedFirst) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr); // nothing buffered is written twice
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    hookPipe = fds[1];
    resetExitHooks();
    installExitHandlers();
    addExitHook(hookA);
    addExitHook(hookB);
    GetParam().leave();
    _exit(99);
  }
  close(fds[1]);
  std::string got;
  char buf[16];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(got, "BA");
  if (GetParam().signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == GetParam().code) << status;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitHooks, ::testing::ValuesIn(ways),
                         [](const auto &info) { return std::string(info.param.name); });

// The message of a fatal error may name a file from the configuration; its
// control bytes never reach the terminal.
TEST(ExitHooks, FatalMessageShowsControlBytesAsQuestionMarks) {
  EXPECT_EQ(printableMessage("a\x1b]2;x\x07"
                             "b\tc\x7f\xe6\x97\xa5"),
            "a?]2;x?b?c?\xe6\x97\xa5");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    resetExitHooks();
    fatalExit("/bak\x1b[2J/log.bin: No space left on device", 1);
  }
  close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(got, "vexa: /bak?[2J/log.bin: No space left on device\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

} // namespace
} // namespace vexa
