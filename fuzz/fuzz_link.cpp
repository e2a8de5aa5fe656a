// Bytes from the serial line: the line builder, the command queue and every
// command on arbitrary input, the terminal window's drain of the same
// bytes, and the invariants the rest of the logger relies on (bounded
// lines and queue, tables within their ranges, the screen only cells).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/link.h"
#include "link/link_settings.h"
#include "link/link_windows.h"
#include "platform/headless.h"
#include "platform/serial_headless.h"
#include "rules/rules.h"
#include "screen/cells.h"
#include "screen/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace vexa;
  static HeadlessPlatform hp;
  static ScopedPlatform scoped(hp);
  static HeadlessSerialService serial;
  static ScopedSerialService scopedSerial(serial);
  resetScreen();
  resetRulesState();
  resetLinkSettings();
  resetLinkState();
  resetLinkWindows();
  if (size > 0 && (data[0] & 1) != 0) linkSettings().lineEnd = "\r\n";
  openLinkLine("");
  HeadlessSerialLine &line = *serial.line;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  // In pieces of varying size, as reads from the line come.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = 1 + data[i] % 97;
    line.inject(bytes.substr(i, n));
    i += n;
    linkIdleTurn();
    if (linkState().receiveLine.size() > receiveLineMax) std::abort();
    if (linkState().queue.size() > linkQueueMax) std::abort();
    while (processLinkCommand(data[i % size] % 8)) {
    }
  }
  for (int b = 0; b <= 6; ++b) {
    const int m = multiplierTable().multCount[static_cast<std::size_t>(b)];
    if (m < 0 || m > numberCount) std::abort();
  }
  // The same bytes as one command text each line.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i)
    if (i == bytes.size() || bytes[i] == '\r') {
      (void)carryOutLinkCommand(bytes.substr(start, i - start), 2);
      start = i + 1;
    }
  // The terminal window drains them all and closes on "+".
  hp.pushKey(makeKey(0x26, '+'));
  terminalWindow();
  if (windowDepth() != 0) std::abort();
  resetLinkState();
  return 0;
}
