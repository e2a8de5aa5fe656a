#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexa::test {

// Key-line edges (time, on) back to text, by the lengths of marks and gaps
// in units of one dot: a mark under 2 units is a dot, a gap under 2 units
// is inside a character, under 5 between characters, else a word space.
// Independent of the keyer's own table, so a test checks what went out on
// the line, not what the program meant. Unknown patterns give "*".
inline std::string decodeMorse(const std::vector<std::pair<double, bool>> &edges, double unit) {
  static const char *const codes[][2] = {
      {".-", "A"},     {"-...", "B"},    {"-.-.", "C"},   {"-..", "D"},    {".", "E"},
      {"..-.", "F"},   {"--.", "G"},     {"....", "H"},   {"..", "I"},     {".---", "J"},
      {"-.-", "K"},    {".-..", "L"},    {"--", "M"},     {"-.", "N"},     {"---", "O"},
      {".--.", "P"},   {"--.-", "Q"},    {".-.", "R"},    {"...", "S"},    {"-", "T"},
      {"..-", "U"},    {"...-", "V"},    {".--", "W"},    {"-..-", "X"},   {"-.--", "Y"},
      {"--..", "Z"},   {".----", "1"},   {"..---", "2"},  {"...--", "3"},  {"....-", "4"},
      {".....", "5"},  {"-....", "6"},   {"--...", "7"},  {"---..", "8"},  {"----.", "9"},
      {"-----", "0"},  {"-..-.", "/"},   {"..--..", "?"}, {".-.-.-", "."}, {"-...-", "="},
      {"-....-", "-"}, {".-.-.", "<AR>"}};
  std::string out, sym;
  auto flush = [&] {
    if (sym.empty()) return;
    std::string c = "*";
    for (const auto &p : codes)
      if (sym == p[0]) c = p[1];
    out += c;
    sym.clear();
  };
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    if (!edges[i].second || edges[i + 1].second) continue;
    if (i > 0) {
      const double gap = edges[i].first - edges[i - 1].first;
      if (gap >= 2 * unit) flush();
      if (gap >= 5 * unit) out += ' ';
    }
    sym += edges[i + 1].first - edges[i].first < 2 * unit ? '.' : '-';
  }
  flush();
  return out;
}

// The same for edges counted in ticks.
inline std::string decodeMorseTicks(const std::vector<std::pair<std::uint64_t, bool>> &edges,
                                    double unitTicks) {
  std::vector<std::pair<double, bool>> e;
  for (auto [t, on] : edges) e.push_back({static_cast<double>(t), on});
  return decodeMorse(e, unitTicks);
}

} // namespace vexa::test
