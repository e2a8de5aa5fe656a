#include "check/check_call.h"

#include "check/log_walk.h"
#include "check/partial.h"

namespace vexa {

std::string checkCallQsoText(const QsoRecord &r) {
  static constexpr const char *modes[] = {"SSB", "CW ", "FM ", "AM "};
  std::string t = fourDigitTime(r.time).substr(0, 4) + ' ';
  t.append(r.call.data(), callFieldSize);
  t.append(r.exchange.data(), 8);
  t += r.mode < std::size(modes) ? modes[r.mode] : "   ";
  return t;
}

std::array<std::string, bandCount> checkCallTexts(const QsoRecord &r) {
  std::array<std::string, bandCount> texts;
  forEachQsoOfStation(dupeKeyOf(callWord(r)), [&](const LogNode &n) {
    const std::uint8_t band = n.record.band;
    // A band number past the table is a damaged record: no row shows it.
    if (band >= bandCount) return true;
    std::string &t = texts[band];
    if (t.size() < checkCallTextMax) {
      t += checkCallQsoText(n.record);
      if (t.size() > checkCallTextMax) t.resize(checkCallTextMax);
    }
    return true;
  });
  return texts;
}

} // namespace vexa
