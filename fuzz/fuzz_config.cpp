// The configuration reader and the Morse code file reader on arbitrary
// bytes: every line through the key table, then the end of reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/command_line.h"
#include "config/config_file.h"
#include "keyer/keyer.h"
#include "keyer/messages.h"
#include "platform/headless.h"
#include "platform/textfile.h"
#include "screen/cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static vexa::HeadlessPlatform hp;
  static vexa::ScopedPlatform scoped(hp);
  static const bool once = [] {
    vexa::buildMorseTable();
    vexa::startKeyer();
    return true;
  }();
  (void)once;
  vexa::resetScreen();
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const auto lines = vexa::splitTextLines(bytes);
  vexa::resetConfigDefaults();
  for (const std::string &line : lines) vexa::applyConfigLine(line);
  vexa::finishConfig();
  for (const std::string &line : lines) vexa::applyCodeLine(line);
  // The same bytes as command-line arguments, one per line.
  vexa::chooseConfigFile(lines);
  vexa::applyCommandLine(lines);
  // What the keyer would then send: every message compiles.
  const vexa::MessageSettings &m = vexa::messageSettings();
  for (int set = 1; set <= 2; ++set)
    for (int n = 1; n <= 9; ++n) vexa::compileMessage(0, m.cwMessages[set][n]);
  return 0;
}
