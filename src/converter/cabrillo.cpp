#include "converter/cabrillo.h"

#include "converter/bands.h"
#include "converter/char_writer.h"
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

void appendCabrilloQso(std::string &out, const QsoRecord &r, const UtcStamp &utc, std::uint64_t hz,
                       std::string_view myCall, std::string_view provText) {
  thread_local CharWriter w;
  // The fixed columns, then the texts that may be longer than theirs.
  w.begin(128 + myCall.size() + provText.size() + r.call.size() + r.exchange.size());
  // A field padded to its width (a longer one whole), then one space; an
  // empty one is "-".
  auto pad = [&](size_t length, size_t width) {
    if (length < width) w.spaces(width - length);
    w.put(' ');
  };
  auto left = [&](std::string_view text, size_t width) {
    if (text.empty()) text = "-";
    w.raw(text);
    pad(text.size(), width);
  };
  auto leftToken = [&](std::string_view bytes, size_t width) {
    if (bytes.empty()) return left("-", width);
    w.token(bytes);
    pad(bytes.size(), width);
  };

  w.literal("QSO: ");
  char number[24];
  std::string_view freq = cabrilloBandText(r.band);
  if (hz != 0)
    freq = std::string_view(
        number,
        static_cast<size_t>(std::to_chars(number, number + sizeof number, hz / 1000).ptr - number));
  if (freq.empty()) freq = "-";
  if (freq.size() < 5) w.spaces(5 - freq.size());
  w.raw(freq);
  w.put(' ');
  left(modeText(r), 2);

  w.number(static_cast<std::uint64_t>(utc.date.year));
  w.put('-');
  w.twoDigits(utc.date.month);
  w.put('-');
  w.twoDigits(utc.date.day);
  w.put(' ');
  w.twoDigits(utc.hour);
  w.twoDigits(utc.minute);
  w.put(' ');

  left(myCall, 13);
  left(sentReport(r), 3);
  // The own number without its blanks, then the power letter.
  const char *const sentStart = w.at();
  for (char c : provText)
    if (c != ' ' && c != '\t') w.token(std::string_view(&c, 1));
  w.put(r.power <= 3 ? "PLMH"[r.power] : '?');
  pad(static_cast<size_t>(w.at() - sentStart), 6);
  leftToken(callWord(r), 13);
  const unsigned report = r.report <= 8 ? r.report + 51u : r.report;
  if (report >= 10 && report <= 99) {
    w.twoDigits(static_cast<int>(report));
    if (r.mode == kModeCw) w.put('9');
    pad(r.mode == kModeCw ? 3 : 2, 3);
  } else {
    left("??", 3);
  }
  std::string_view received = exchangeWord(r);
  if (isHashMarked(r)) received.remove_prefix(1);
  leftToken(received, 6);
  char *end = w.at();
  while (end[-1] == ' ') --end;
  w.moveTo(end);
  w.literal("\r\n");
  w.appendTo(out);
}

void appendCabrilloEnd(std::string &out) { out += "END-OF-LOG:\r\n"; }

} // namespace kestra
