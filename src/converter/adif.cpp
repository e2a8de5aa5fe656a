#include "converter/adif.h"

#include "converter/bands.h"
#include "converter/command_line.h"
#include "converter/qso_fields.h"
#include "converter/station.h"

#include <charconv>
#include <cstdio>

namespace kestra {
namespace {

void put(std::string &out, std::string_view name, std::string_view data, char after = ' ') {
  char length[24];
  const auto end = std::to_chars(length, length + sizeof length, data.size()).ptr;
  out += '<';
  out += name;
  out += ':';
  out.append(length, static_cast<size_t>(end - length));
  out += '>';
  out += data;
  if (after) out += after;
}

void twoDigits(char *p, int v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

std::string_view modeName(const QsoRecord &r) {
  static constexpr std::string_view names[] = {"SSB", "CW", "FM", "AM"};
  return r.mode <= 3 ? names[r.mode] : "";
}

// A text for an ADI String field: control bytes become spaces (as in the
// text log), trailing spaces go; nullopt when it holds non-ASCII bytes.
std::optional<std::string> adiText(std::string_view text) {
  std::string out(text);
  for (char &c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return std::nullopt;
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

} // namespace

std::string adifMegahertz(std::uint64_t hz) {
  std::string out = std::to_string(hz / 1000000);
  char fraction[7];
  std::uint64_t rest = hz % 1000000;
  for (int i = 5; i >= 0; --i) {
    fraction[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  size_t digits = 6;
  while (digits > 3 && fraction[digits - 1] == '0') --digits;
  out += '.';
  out.append(fraction, digits);
  return out;
}

void appendAdifHeader(std::string &out, std::time_t createdUtc) {
  out += "ADIF export by kestra ";
  out += kVersion;
  out += "\r\n";
  put(out, "ADIF_VER", "3.1.6", 0);
  out += "\r\n";
  put(out, "PROGRAMID", "kestra", 0);
  out += "\r\n";
  put(out, "PROGRAMVERSION", kVersion, 0);
  out += "\r\n";
  struct tm t {};
  ::gmtime_r(&createdUtc, &t);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  put(out, "CREATED_TIMESTAMP", stamp, 0);
  out += "\r\n<EOH>\r\n";
}

void appendAdifRecord(std::string &out, const QsoRecord &r, const UtcStamp &utc,
                      std::uint64_t hz, const AdifStation &station,
                      std::string_view operatorName, std::optional<std::string_view> memo,
                      AdifLeftOut &leftOut) {
  const std::string call = asciiToken(callWord(r));
  if (!call.empty()) put(out, "CALL", call);

  char date[8];
  const int year = utc.date.year;
  twoDigits(date, year / 100);
  twoDigits(date + 2, year % 100);
  twoDigits(date + 4, utc.date.month);
  twoDigits(date + 6, utc.date.day);
  put(out, "QSO_DATE", std::string_view(date, 8));
  char time[4];
  twoDigits(time, utc.hour);
  twoDigits(time + 2, utc.minute);
  put(out, "TIME_ON", std::string_view(time, 4));

  if (const std::string_view band = adifBandName(r.band); !band.empty()) put(out, "BAND", band);
  if (hz != 0) put(out, "FREQ", adifMegahertz(hz));
  if (const std::string_view mode = modeName(r); !mode.empty()) put(out, "MODE", mode);
  put(out, "RST_SENT", sentReport(r));
  if (const auto report = receivedReport(r)) put(out, "RST_RCVD", *report);
  put(out, "STX_STRING", sentExchange(station.provText, r));
  if (const std::string received = receivedExchange(r); !received.empty())
    put(out, "SRX_STRING", received);
  if (!station.myCall.empty()) put(out, "STATION_CALLSIGN", station.myCall);
  if (!operatorName.empty()) {
    if (const auto name = adiText(operatorName); name && !name->empty())
      put(out, "OPERATOR", *name);
    else if (!name)
      ++leftOut.operatorNames;
  }
  if (!station.contest.empty()) put(out, "CONTEST_ID", station.contest);
  if (memo) {
    if (const auto text = adiText(*memo); text && !text->empty())
      put(out, "COMMENT", *text);
    else if (!text)
      ++leftOut.memos;
  }
  out += "<EOR>\r\n";
}

} // namespace kestra
