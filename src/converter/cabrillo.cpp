#include "converter/cabrillo.h"

#include "converter/bands.h"
#include "converter/command_line.h"
#include "converter/qso_fields.h"

#include <charconv>

namespace kestra {
namespace {

void headerLine(std::string &out, std::string_view tag, std::string_view value) {
  out += tag;
  out += ": ";
  out += value;
  out += "\r\n";
}

// A field padded to its width (a longer one whole), then one space.
void field(std::string &out, std::string_view text, size_t width, bool right = false) {
  if (text.empty()) text = "-";
  if (right && text.size() < width) out.append(width - text.size(), ' ');
  out += text;
  if (!right && text.size() < width) out.append(width - text.size(), ' ');
  out += ' ';
}

void twoDigits(char *p, int v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

std::string_view modeText(const QsoRecord &r) {
  switch (r.mode) {
  case 0:
  case 3:
    return "PH"; // SSB and AM
  case 1:
    return "CW";
  case 2:
    return "FM";
  default:
    return "";
  }
}

} // namespace

void appendCabrilloHeader(std::string &out, const StationConfig &station,
                          std::uint64_t claimedScore, std::vector<std::string> &leftOut) {
  headerLine(out, "START-OF-LOG", "3.0");
  headerLine(out, "CREATED-BY", std::string("kestra ") + kVersion);
  headerLine(out, "CALLSIGN", station.myCall);
  if (!station.contest.empty()) headerLine(out, "CONTEST", station.contest);
  headerLine(out, "CLAIMED-SCORE", std::to_string(claimedScore));
  for (const auto &[tag, value] : station.cabrilloLines) {
    if (isPrintableAscii(value))
      headerLine(out, tag, value);
    else
      leftOut.push_back(tag);
  }
}

void appendCabrilloQso(std::string &out, const QsoRecord &r, const UtcStamp &utc,
                       std::uint64_t hz, std::string_view myCall, std::string_view provText) {
  out += "QSO: ";
  char number[24];
  if (hz != 0) {
    const auto end = std::to_chars(number, number + sizeof number, hz / 1000).ptr;
    field(out, std::string_view(number, static_cast<size_t>(end - number)), 5, true);
  } else {
    field(out, cabrilloBandText(r.band), 5, true);
  }
  field(out, modeText(r), 2);

  char date[16];
  const auto yearEnd = std::to_chars(date, date + 6, utc.date.year).ptr;
  char *p = yearEnd;
  *p++ = '-';
  twoDigits(p, utc.date.month);
  p += 2;
  *p++ = '-';
  twoDigits(p, utc.date.day);
  p += 2;
  field(out, std::string_view(date, static_cast<size_t>(p - date)), 10);
  char time[4];
  twoDigits(time, utc.hour);
  twoDigits(time + 2, utc.minute);
  field(out, std::string_view(time, 4), 4);

  field(out, myCall, 13);
  field(out, sentReport(r), 3);
  field(out, sentExchange(provText, r), 6);
  field(out, asciiToken(callWord(r)), 13);
  field(out, receivedReport(r).value_or("??"), 3);
  field(out, receivedExchange(r), 6);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += "\r\n";
}

void appendCabrilloEnd(std::string &out) { out += "END-OF-LOG:\r\n"; }

} // namespace kestra
