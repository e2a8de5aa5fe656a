// The side tools' readers of outside text on arbitrary bytes: the sub-screen
// file as the page shows it (every row only glyphs, within 80 x 25), the
// kernel texts the memory display reads, and a typed scratch line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/memory_info.h"
#include "platform/textfile.h"
#include "tools/side_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  const std::vector<std::string> rows = vexa::subScreenRows(vexa::splitTextLines(bytes));
  if (rows.size() > 25) std::abort();
  for (const std::string &row : rows) {
    if (row.size() > 80) std::abort();
    for (unsigned char b : row)
      if (b < 0x20 || b == 0x7F) std::abort();
  }

  (void)vexa::procKilobytesField(bytes, "MemAvailable");
  (void)vexa::cgroupNumber(bytes);
  if (auto path = vexa::cgroupV2Path(bytes))
    if (path->empty() || path->front() != '/' || path->find("..") != std::string_view::npos)
      std::abort();

  const std::string stored = vexa::formatScratchLine(bytes.substr(0, 28));
  if (stored.size() != 29) std::abort();
  const vexa::ScratchPull pull = vexa::scratchPullOf(stored);
  if (pull.call.size() != 10 || pull.exchange.size() != 9) std::abort();
  return 0;
}
