#include "rules/multipliers.h"

#include "platform/encoding.h"

namespace vexa {

namespace {

struct NumberSource {
  const char *text;
  const char *place; // UTF-8
};

constexpr std::array<NumberSource, numberCount> numberSources{{
    {"101", "宗谷"},  {"102", "留萌"},  {"103", "上川"},  {"104", "網走"},  {"105", "空知"},
    {"106", "石狩"},  {"107", "根室"},  {"108", "後志"},  {"109", "十勝"},  {"110", "釧路"},
    {"111", "日高"},  {"112", "胆振"},  {"113", "桧山"},  {"114", "渡島"},  {"02", "青森"},
    {"03", "岩手"},   {"04", "秋田"},   {"05", "山形"},   {"06", "宮城"},   {"07", "福島"},
    {"08", "新潟"},   {"09", "長野"},   {"10", "東京"},   {"11", "神奈川"}, {"12", "千葉"},
    {"13", "埼玉"},   {"14", "茨城"},   {"15", "栃木"},   {"16", "群馬"},   {"17", "山梨"},
    {"18", "静岡"},   {"19", "岐阜"},   {"20", "愛知"},   {"21", "三重"},   {"22", "京都"},
    {"23", "滋賀"},   {"24", "奈良"},   {"25", "大阪"},   {"26", "和歌山"}, {"27", "兵庫"},
    {"28", "富山"},   {"29", "福井"},   {"30", "石川"},   {"31", "岡山"},   {"32", "島根"},
    {"33", "山口"},   {"34", "鳥取"},   {"35", "広島"},   {"36", "香川"},   {"37", "徳島"},
    {"38", "愛媛"},   {"39", "高知"},   {"40", "福岡"},   {"41", "佐賀"},   {"42", "長崎"},
    {"43", "熊本"},   {"44", "大分"},   {"45", "宮崎"},   {"46", "鹿児島"}, {"47", "沖縄"},
    {"48", "小笠原"}, {"49", "沖ノ鳥"}, {"50", "南鳥島"},
}};

MultiplierTable table;

// The value of a text of decimal digits; anything else reads as 0. Values
// beyond every number of the table read as one more than the largest.
int decimalValue(std::string_view s) {
  if (s.empty()) return 0;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (v <= 1000) v = v * 10 + (c - '0');
  }
  return v;
}

bool isPowerLetter(char c) { return c == 'P' || c == 'L' || c == 'M' || c == 'H'; }

} // namespace

const std::array<NumberEntry, numberCount> &numberTable() {
  static const std::array<NumberEntry, numberCount> converted = [] {
    std::array<NumberEntry, numberCount> t;
    for (int i = 0; i < numberCount; ++i)
      t[i] = {numberSources[i].text, utf8ToSjis(numberSources[i].place)};
    return t;
  }();
  return converted;
}

MultiplierTable &multiplierTable() { return table; }

std::string exchangeWord(const QsoRecord &r) {
  std::string w;
  for (char c : r.exchange) {
    if (c == ' ') break;
    w.push_back(c);
  }
  return w;
}

bool isValidExchange(const QsoRecord &r) {
  if (r.exchange[0] == '#') return true;
  std::string w = exchangeWord(r);
  if (w.size() > 9) w.resize(9);
  if (w.empty() || !isPowerLetter(w.back())) return false;
  w.pop_back();
  if (w.size() != 2 && w.size() != 3) return false;
  int v = decimalValue(w);
  return (v >= 101 && v <= 114) || (v >= 2 && v <= 50);
}

std::optional<MultiplierIndex> multiplierIndexOf(const QsoRecord &r) {
  std::string w = exchangeWord(r);
  // A #-marked QSO counts as a QSO, never as a multiplier: it has no
  // number to claim.
  if (w.find('#') != std::string::npos) return std::nullopt;
  if (!w.empty()) w.pop_back();
  int n = decimalValue(w);
  if (n >= 101 && n <= 114) return n - 101;
  if (n >= 2 && n <= 50) return n + 12;
  return std::nullopt;
}

void markMultiplier(QsoRecord &r) {
  r.newMultiplier = 0;
  std::optional<MultiplierIndex> idx = multiplierIndexOf(r);
  if (!idx || !isContestBand(r.band)) return;
  std::uint8_t &flag = table.worked[r.band][*idx];
  if (flag == 1) return;
  flag = 1;
  ++table.multCount[r.band];
  r.newMultiplier = 1;
}

void clearMultipliers() { table = MultiplierTable{}; }

bool multiBandActive() {
  int bands = 0;
  for (int b = firstLoggerBand; b <= lastLoggerBand; ++b)
    if (table.multCount[b] > 0) ++bands;
  return bands >= 2;
}

void setBandRow(int band, const std::array<std::uint8_t, numberCount> &row) {
  if (!isContestBand(band)) return;
  std::int16_t n = 0;
  for (int i = 0; i < numberCount; ++i) {
    table.worked[band][i] = row[i] ? 1 : 0;
    n = static_cast<std::int16_t>(n + table.worked[band][i]);
  }
  table.multCount[band] = n;
}

} // namespace vexa
