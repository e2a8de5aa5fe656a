// The super-check list and call-history readers on arbitrary bytes, then
// the searches, the panels and the exchange fill with keys taken from the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/check_windows.h"
#include "check/history.h"
#include "check/super_check.h"
#include "log/record.h"
#include "platform/headless.h"
#include "platform/textfile.h"
#include "screen/cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static vexa::HeadlessPlatform hp;
  static vexa::ScopedPlatform scoped(hp);
  vexa::resetScreen();
  vexa::resetCheckState();
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const std::vector<std::string> lines = vexa::splitTextLines(bytes);
  vexa::superCheckListFromLines(vexa::superCheckList(), lines);
  vexa::callHistoryFromLines(vexa::callHistory(), lines);

  // Calls typed from the first bytes, every byte value allowed (a stored
  // record read from a damaged log can hold any).
  vexa::QsoRecord r = vexa::blankRecord();
  const std::size_t n = size < 10 ? size : 10;
  for (std::size_t i = 0; i < n; ++i) r.call[i] = static_cast<char>(data[i]);
  const vexa::SuperCheckList &list = vexa::superCheckList();
  const std::string key = vexa::typedCallKey(r);
  for (const std::size_t i : vexa::substringMatches(list, key, 40))
    if (list.entry(i).find(key) == std::string_view::npos) __builtin_trap();
  for (const std::size_t i : vexa::wildcardMatches(list, key, 40))
    if (!vexa::wildcardMatch(key, list.entry(i))) __builtin_trap();

  vexa::BandEnables bands{};
  bands[1] = bands[2] = true;
  vexa::toggleSuperCheck2();
  vexa::toggleCheckCall(bands);
  vexa::updateCheckPanels(r);
  for (std::size_t i = 0; i < list.size() && i < 64; ++i) {
    vexa::QsoRecord e = vexa::blankRecord();
    vexa::setCall(e, list.entry(i));
    vexa::updateSuperCheck2(e);
    (void)vexa::fillExchangeFromHistory(e);
  }
  vexa::reopenCheckPanels(r, bands);
  vexa::resetCheckState();
  return 0;
}
