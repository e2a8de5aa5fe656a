#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "check/check_settings.h"
#include "config/config_file.h"
#include "entry/entry_settings.h"
#include "keyer/keyer.h"
#include "keyer/messages.h"
#include "link/link_settings.h"
#include "log/log_store.h"
#include "platform/headless.h"
#include "screen/cells.h"
#include "tools/tool_settings.h"

namespace vexa {

// A fresh working directory (the files are looked for there), a headless
// platform, and every subsystem the configuration fills at its start values.
class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    char buf[PATH_MAX];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    oldDir_ = buf;
    std::string tmpl = "/tmp/vexa-config-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    resetState();
  }
  // Every subsystem the configuration fills back to its start values.
  void resetState() {
    ::unsetenv("BAK");
    resetScreen();
    resetLogStore();
    resetLinkSettings();
    resetCheckSettings();
    resetToolSettings();
    resetEntrySettings();
    resetMessageSettings();
    resetConfigSettings();
    resetKeyerDevices();
    setVoiceProbe(nullptr);
    buildMorseTable();
    startKeyer();
  }
  void TearDown() override {
    ::unsetenv("BAK");
    setVoiceProbe(nullptr);
    resetLogStore();
    (void)::chdir(oldDir_.c_str());
    std::filesystem::remove_all(dir_);
  }

  static void writeFile(const std::string &name, const std::string &bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
  }
  // The configuration file with these lines (CR LF), read as at start-up.
  void load(const std::string &text) {
    writeFile("vexa.cfg", text);
    chooseConfigFile({});
    loadConfig();
  }

  HeadlessPlatform hp;
  ScopedPlatform scoped{hp};

private:
  std::string oldDir_;
  std::string dir_;
};

} // namespace vexa
