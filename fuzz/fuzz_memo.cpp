// The memo file on arbitrary bytes: every note read, then one edit that
// appends a note, with keys taken from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "log/log_store.h"
#include "platform/headless.h"
#include "screen/cells.h"
#include "tools/memo.h"
#include "tools/memo_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static vexa::HeadlessPlatform hp;
  static vexa::ScopedPlatform scoped(hp);
  static const std::string base = [] {
    char tmpl[] = "/tmp/vexa-fuzz-memo-XXXXXX";
    const char *dir = ::mkdtemp(tmpl);
    if (dir == nullptr) std::abort();
    static std::string made = dir;
    std::atexit([] {
      ::unlink((made + "/LOG.mem").c_str());
      ::rmdir(made.c_str());
    });
    return made + "/LOG";
  }();
  const std::string path = base + ".mem";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);

  vexa::resetScreen();
  vexa::resetMemoState();
  vexa::logStore().logBaseName = base;
  vexa::ensureMemoFile();
  const std::uint16_t count = vexa::memoState().memoCount;
  for (std::uint32_t n = 0; n <= count + 1u && n <= 0xFFFF; ++n)
    (void)vexa::readMemo(static_cast<std::uint16_t>(n));

  vexa::QsoRecord r = vexa::blankRecord();
  r.memoNumber = size > 1 ? static_cast<std::uint16_t>(data[0] | (data[1] << 8)) % (count + 2u) : 0;
  for (std::size_t i = 2; i < size && i < 12; ++i)
    hp.pushKey(vexa::keyForChar(static_cast<char>('A' + data[i] % 26)));
  hp.pushKey(vexa::keyForChar('\r'));
  hp.pushKey(vexa::keyForChar(' '));
  vexa::editMemo(r);
  while (hp.keysLeft() > 0) hp.readKey();
  (void)vexa::readMemo(r.memoNumber);
  return 0;
}
