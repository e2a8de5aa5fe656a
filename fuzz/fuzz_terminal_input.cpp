// The terminal front end's handling of outside bytes: whatever a terminal
// (or someone pasting into it) sends, the key decoder never crashes, never
// keeps bytes forever (nor a paste open), and gives only keys, a pasted
// character only as a printable upper-case one; whatever cells the screen
// holds, the renderer draws only printable glyphs filling 80 columns.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keymap.h"
#include "platform/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace vexa;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  KeyDecoder d(size > 0 && (data[0] & 1) ? KeyProfile::legacyShiftF : KeyProfile::standard);
  std::int64_t t = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    d.feed(bytes.substr(i, 7), t);
    t += data[i] % 40;
    d.expire(t);
    while (d.hasKey()) {
      // A key of scan code 0 other than ESC is a pasted character: printable,
      // upper-cased, never a control byte that could act as a command.
      const KeyCode k = d.pop().code;
      const unsigned ch = keyChar(k);
      if (keyScan(k) == 0 && ch != 0x1B && (ch <= 0x20 || ch >= 0x7F || (ch >= 'a' && ch <= 'z')))
        std::abort();
    }
  }
  d.expire(t + 1000);
  if (d.deadline() != -1) std::abort();

  TextPage page;
  for (std::size_t i = 0; i + 2 < size && i / 3 < static_cast<std::size_t>(screenColumns); i += 3) {
    page.code[i / 3] = static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8));
    page.attr[i / 3] = data[i + 2];
  }
  const RenderRow r = renderRow(page, 1);
  int columns = 0;
  for (const RenderCell &c : r) {
    if (c.ch < 0x20 || c.ch == 0x7F || (c.ch >= 0x80 && c.ch < 0xA0)) std::abort();
    columns += c.width;
  }
  if (columns != screenColumns) std::abort();
  return 0;
}
