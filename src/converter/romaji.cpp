#include "converter/romaji.h"

#include "converter/sjis.h"

#include <iterator>
#include <utility>

namespace kestra {
namespace {

RomajiTable table;

// Table order: vowels, K S, T N, H M, Y R W, G Z, D B P, J CH, long vowel,
// SH N, KY RY HY, SY BY GY. No two entries of equal length match at one
// place, so the order only breaks ties that never occur.
constexpr std::pair<const char *, const char *> kEntries[] = {
    {"A", "ｱ"},     {"I", "ｲ"},     {"U", "ｳ"},     {"E", "ｴ"},     {"O", "ｵ"},     {"KA", "ｶ"},
    {"KI", "ｷ"},    {"KU", "ｸ"},    {"KE", "ｹ"},    {"KO", "ｺ"},    {"SA", "ｻ"},    {"SI", "ｼ"},
    {"SHI", "ｼ"},   {"SU", "ｽ"},    {"SE", "ｾ"},    {"SO", "ｿ"},    {"TA", "ﾀ"},    {"TI", "ﾁ"},
    {"CHI", "ﾁ"},   {"TU", "ﾂ"},    {"TSU", "ﾂ"},   {"TE", "ﾃ"},    {"TO", "ﾄ"},    {"NA", "ﾅ"},
    {"NI", "ﾆ"},    {"NU", "ﾇ"},    {"NE", "ﾈ"},    {"NO", "ﾉ"},    {"HA", "ﾊ"},    {"HI", "ﾋ"},
    {"HU", "ﾌ"},    {"FU", "ﾌ"},    {"HE", "ﾍ"},    {"HO", "ﾎ"},    {"MA", "ﾏ"},    {"MI", "ﾐ"},
    {"MU", "ﾑ"},    {"ME", "ﾒ"},    {"MO", "ﾓ"},    {"YA", "ﾔ"},    {"YU", "ﾕ"},    {"YO", "ﾖ"},
    {"RA", "ﾗ"},    {"RI", "ﾘ"},    {"RU", "ﾙ"},    {"RE", "ﾚ"},    {"RO", "ﾛ"},    {"WA", "ﾜ"},
    {"WO", "ｦ"},    {"GA", "ｶﾞ"},   {"GI", "ｷﾞ"},   {"GU", "ｸﾞ"},   {"GE", "ｹﾞ"},   {"GO", "ｺﾞ"},
    {"ZA", "ｻﾞ"},   {"ZI", "ｼﾞ"},   {"ZU", "ｽﾞ"},   {"ZE", "ｾﾞ"},   {"ZO", "ｿﾞ"},   {"DA", "ﾀﾞ"},
    {"DI", "ﾁﾞ"},   {"DU", "ﾂﾞ"},   {"DE", "ﾃﾞ"},   {"DO", "ﾄﾞ"},   {"BA", "ﾊﾞ"},   {"BI", "ﾋﾞ"},
    {"BU", "ﾌﾞ"},   {"BE", "ﾍﾞ"},   {"BO", "ﾎﾞ"},   {"PA", "ﾊﾟ"},   {"PI", "ﾋﾟ"},   {"PU", "ﾌﾟ"},
    {"PE", "ﾍﾟ"},   {"PO", "ﾎﾟ"},   {"JA", "ｼﾞｬ"},  {"JI", "ｼﾞ"},   {"JU", "ｼﾞｭ"},  {"JE", "ｼﾞｪ"},
    {"JO", "ｼﾞｮ"},  {"CHA", "ﾁｬ"},  {"CHU", "ﾁｭ"},  {"CHE", "ﾁｪ"},  {"CHO", "ﾁｮ"},  {"-", "ｰ"},
    {"ｰ", "ｰ"},     {"H", "ｰ"},     {"SHA", "ｼｬ"},  {"SHU", "ｼｭ"},  {"SHO", "ｼｮ"},  {"N", "ﾝ"},
    {"KYA", "ｷｬ"},  {"KYU", "ｷｭ"},  {"KYO", "ｷｮ"},  {"RYA", "ﾘｬ"},  {"RYU", "ﾘｭ"},  {"RYO", "ﾘｮ"},
    {"HYA", "ﾋｬ"},  {"HYU", "ﾋｭ"},  {"HYO", "ﾋｮ"},  {"SYA", "ｼｬ"},  {"SYU", "ｼｭ"},  {"SYO", "ｼｮ"},
    {"BYA", "ﾋﾞｬ"}, {"BYU", "ﾋﾞｭ"}, {"BYO", "ﾋﾞｮ"}, {"GYA", "ｷﾞｬ"}, {"GYU", "ｷﾞｭ"}, {"GYO", "ｷﾞｮ"},
};
static_assert(std::size(kEntries) == 108);

std::string smallTsu;

bool isDigitOrPercent(char c) { return (c >= '0' && c <= '9') || c == '%'; }

} // namespace

void buildRomajiTable() {
  table.entries.clear();
  for (auto &list : table.byFirst) list.clear();
  for (const auto &[romaji, kana] : kEntries) {
    RomajiEntry e{utf8ToSjis(romaji), utf8ToSjis(kana)};
    auto first = static_cast<unsigned char>(e.romaji[0]);
    table.byFirst[first].push_back(static_cast<unsigned char>(table.entries.size()));
    table.entries.push_back(std::move(e));
  }
  smallTsu = utf8ToSjis("ｯ");
}

const RomajiTable &romajiTable() { return table; }

std::string romajiToKana(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 4);
  while (!t.empty()) {
    const RomajiEntry *best = nullptr;
    for (unsigned char i : table.byFirst[static_cast<unsigned char>(t[0])]) {
      const RomajiEntry &e = table.entries[i];
      if (t.starts_with(e.romaji) && (!best || e.romaji.size() > best->romaji.size())) best = &e;
    }
    if (best) {
      out += best->kana;
      t.remove_prefix(best->romaji.size());
    } else if (t.size() >= 2 && t[0] == t[1]) {
      out += smallTsu;
      t.remove_prefix(1);
    } else {
      out += t;
      break;
    }
  }
  return out;
}

std::string kanaExchange(std::string_view e) {
  // The three characters of the first "1KW" (a power of 1 kW) are neither
  // letters nor the end of the number.
  const size_t kw = e.find("1KW");
  auto inKw = [&](size_t i) { return kw != std::string_view::npos && i >= kw && i < kw + 3; };

  size_t letter = std::string_view::npos;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i] >= 'A' && e[i] <= 'Z' && !inKw(i)) {
      letter = i;
      break;
    }
  }
  if (letter == std::string_view::npos) return std::string(e);

  std::string_view tail = e.substr(letter);
  while (!tail.empty() && tail.back() == ' ') tail.remove_suffix(1);

  size_t headLength = 0;
  while (headLength < e.size() && (isDigitOrPercent(e[headLength]) || inKw(headLength)))
    ++headLength;

  std::string result(e.substr(0, headLength));
  result += romajiToKana(tail);
  if (result.size() < e.size()) result.append(e.size() - result.size(), ' ');
  return result;
}

} // namespace kestra
