// The operator-list reader on arbitrary bytes, then the pop-up list driven
// by keys taken from the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/record.h"
#include "platform/headless.h"
#include "platform/textfile.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "tools/operators.h"
#include "tools/operators_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static vexa::HeadlessPlatform hp;
  static vexa::ScopedPlatform scoped(hp);
  vexa::resetScreen();
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  vexa::loadOperatorLines(vexa::splitTextLines(bytes));

  vexa::QsoRecord r = vexa::blankRecord();
  r.operatorNumber = size > 0 ? data[0] : 0;
  r.mode = size > 1 ? data[1] & 3 : 0;
  static const vexa::KeyCode keys[] = {vexa::keyUp, vexa::keyDown,   vexa::keyDown,
                                       vexa::keyF1, vexa::keyReturn, vexa::keyEsc};
  for (std::size_t i = 2; i < size && i < 80; ++i) hp.pushKey(keys[data[i] % 6]);
  hp.pushKey(vexa::keyEsc);
  vexa::chooseOperator(r);
  while (hp.keysLeft() > 0) hp.readKey();

  for (int n = 0; n <= 255; ++n) {
    const std::string name = vexa::operatorNameFor(n);
    vexa::writeKanjiText(2, 1, 7, name);
  }
  (void)vexa::operatorMacroText(r);
  return 0;
}
