// The log files on arbitrary bytes: the input is split into a log file, its
// frequency file and a one-record journal (first byte: where the log ends,
// second: where the frequencies end); then the log is opened and loaded,
// one QSO committed with a frequency, and the log rewritten.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "log/log_store.h"
#include "platform/headless.h"
#include "screen/cells.h"
#include "screen/keys.h"

namespace {

void put(const std::string &path, const std::uint8_t *data, std::size_t size) {
  ::unlink(path.c_str());
  if (size == 0) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static vexa::HeadlessPlatform hp;
  static vexa::ScopedPlatform scoped(hp);
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vexa-fuzz-log-XXXXXX";
    const char *d = ::mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    static std::string made = d;
    std::atexit([] {
      for (const char *f :
           {"/log.bin", "/log.frq", "/log.bin.jnl", "/log.bak", "/log.bak.frq", "/log.bin.torn"})
        ::unlink((made + f).c_str());
      ::rmdir(made.c_str());
    });
    return made;
  }();
  if (size < 2) return 0;
  const std::size_t rest = size - 2;
  const std::size_t binEnd = rest * data[0] / 255;
  const std::size_t frqEnd = binEnd + (rest - binEnd) * data[1] / 255;
  put(dir + "/log.bin", data + 2, binEnd);
  put(dir + "/log.frq", data + 2 + binEnd, frqEnd - binEnd);
  put(dir + "/log.bin.jnl", data + 2 + frqEnd, rest - frqEnd);
  ::unlink((dir + "/log.bin.torn").c_str());

  vexa::resetScreen();
  vexa::resetLogStore();
  vexa::LogStore &log = vexa::logStore();
  log.logBaseName = dir + "/log";
  hp.pushKey(vexa::keyReturn); // a torn record's notice
  try {
    log.openLogFile();
    log.loadLog();
    for (std::uint32_t i = 0; i < log.count(); ++i) (void)log.frequencyAt(i);
    (void)log.commitQso(vexa::blankRecord(), 7012345);
    if (log.count() > 0) (void)log.replaceRecord(0, vexa::blankRecord());
    (void)log.rewriteLog();
  } catch (const vexa::FatalError &) {
  }
  while (hp.keysLeft() > 0) hp.readKey();
  vexa::resetLogStore();
  return 0;
}
