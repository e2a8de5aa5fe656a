#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "log/log_store.h"
#include "platform/encoding.h"
#include "platform/file_io.h"
#include "platform/headless.h"
#include "screen/cells.h"

namespace vexa::testing {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/vexa-log-XXXXXX";
    const char *d = ::mkdtemp(pattern);
    if (d == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = d;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string &path) { return std::filesystem::exists(path); }

// A plausible QSO numbered n: the number is in the call and the time, so
// records can be told apart in file bytes.
inline QsoRecord qso(int n, std::uint8_t band = 2) {
  QsoRecord r = blankRecord();
  r.month = 5;
  r.day = 3;
  r.time = static_cast<std::uint16_t>(n % 2400);
  setCall(r, "QQ" + std::to_string(n % 10) + "A" + std::to_string(n));
  r.report = 59;
  setExchange(r, "20H");
  r.band = band;
  r.mode = modeCw;
  r.power = powerH;
  r.spare = 1;
  r.memoNumber = static_cast<std::uint16_t>(n);
  return r;
}

inline std::string bytesOf(const QsoRecord &r) {
  return std::string(reinterpret_cast<const char *>(&r), qsoRecordSize);
}

template <class... Rs> std::string bytesOf(const QsoRecord &a, const Rs &...rest) {
  return bytesOf(a) + (std::string() + ... + bytesOf(rest));
}

inline std::string listBytes(const LogStore &s) {
  std::string b;
  for (const LogNode &n : s) b += bytesOf(n.record);
  return b;
}

// The screen as the platform last showed it holds the text (UTF-8).
inline bool lastShownHas(const HeadlessPlatform &p, const std::string &utf8) {
  const std::string want = utf8ToSjis(utf8);
  const TextScreen saved = textScreen();
  textScreen() = p.lastShown;
  bool found = false;
  for (int row = 1; row <= screenRows && !found; ++row)
    found = rowText(row).find(want) != std::string::npos;
  textScreen() = saved;
  return found;
}

// The screen as it stands holds the text (UTF-8).
inline bool consoleHas(const std::string &utf8) {
  const std::string want = utf8ToSjis(utf8);
  for (int row = 1; row <= screenRows; ++row)
    if (rowText(row).find(want) != std::string::npos) return true;
  return false;
}

// Headless platform, fresh screen and log store, a temporary directory
// whose "log" is the log name, no planned file faults.
class LogStoreTest : public ::testing::Test {
protected:
  LogStoreTest() : scoped_(platform_) {
    resetScreen();
    resetLogStore();
    resetFileFaults();
    resetOwnFiles();
    store().logBaseName = dir_ / "log";
  }
  ~LogStoreTest() override {
    resetLogStore();
    resetFileFaults();
    resetOwnFiles();
    setReplaceStepHook(nullptr);
  }

  LogStore &store() { return logStore(); }
  std::string bin() const { return dir_ / "log.bin"; }
  std::string bak() const { return dir_ / "log.bak"; }

  // An existing log of n records, opened and loaded.
  void openWith(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += bytesOf(qso(i));
    writeFile(bin(), bytes);
    store().openLogFile();
    store().loadLog();
  }

  HeadlessPlatform platform_;
  ScopedPlatform scoped_;
  TempDir dir_;
};

} // namespace vexa::testing
