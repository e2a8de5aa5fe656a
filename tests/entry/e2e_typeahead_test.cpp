// The real vexa in a pseudo-terminal, typed into at full speed: keys typed
// ahead of a notice never turn into a wrong QSO.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "log/record.h"
#include "pty_run.h"
#include "support/log_records.h"

namespace vexa::test {
namespace {

using pty::PtyRun;
using namespace std::chrono_literals;

std::vector<std::string> callsIn(const std::string &bin) { return callsOfLog(bin); }

TEST(EndToEnd, TypeAheadAtFullSpeedLogsNoWrongQso) {
  char pattern[] = "/tmp/vexa-e2e-ahead-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  ASSERT_NE(d, nullptr);
  const std::string dir = d;
  {
    std::ofstream cfg(dir + "/vexa.cfg", std::ios::binary);
    cfg << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\n";
  }
  {
    PtyRun run(dir, {"AHEAD"});
    run.makeNonBlocking();
    ASSERT_TRUE(run.waitForText(9, "Version  TERVO 4.1")) << run.screenText();
    run.send(" ");
    ASSERT_TRUE(run.waitFor([&] { return run.row(9).find("TERVO") == std::string::npos; }));
    run.send("JA1AAA 10H\r");
    ASSERT_TRUE(run.waitForText(22, "JA1AAA")) << run.screenText();
    // One write: a dupe, then the next QSO typed on before the notice.
    run.send("JA1AAA 10H\rJA7BBB 06H\r");
    ASSERT_TRUE(run.waitForText(24, "JA1AAA")) << run.screenText(); // the dupe notice
    run.send(" "); // pressed after the notice is up: closes it
    ASSERT_TRUE(run.waitFor([&] { return run.row(24).find("JA1AAA") == std::string::npos; }))
        << run.screenText();
    // The same with "Invalid number".
    run.send("JA2AAA 1\rJA3CCC 10H\r");
    ASSERT_TRUE(run.waitForText(24, "Invalid number")) << run.screenText();
    run.send(" ");
    ASSERT_TRUE(run.waitFor([&] { return run.row(24).find("Invalid") == std::string::npos; }));
    run.send("\x1bx"); // GRPH+X
    ASSERT_TRUE(run.waitForText(12, "Hit ESC to cancel")) << run.screenText();
    run.send("\r");
    EXPECT_EQ(run.waitExit(), 1);
  }
  EXPECT_EQ(callsIn(pty::readFile(dir + "/AHEAD.bin")), std::vector<std::string>{"JA1AAA"});
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vexa::test
