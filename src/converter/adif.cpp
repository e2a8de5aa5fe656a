/*
 * Turns log records into ADI text appended to the caller's string. The header is built directly on
 * that string through put; a record is assembled in a per-thread CharWriter by tag, field,
 * tokenField and textField, and reaches the string in one step at its end. Each tag states its
 * data's length before the data, so whatever changes the data must also change the count. The
 * header has to be appended before the first record.
 */
#include "converter/adif.h"

#include "converter/bands.h"
#include "converter/char_writer.h"
#include "converter/command_line.h"
#include "converter/qso_fields.h"
#include "converter/station.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kestra {
namespace {

// The length comes from data itself, so the two cannot disagree: ADIF_VER with 3.1.6 gives
// <ADIF_VER:5>3.1.6. An after of 0 adds no separator.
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

std::string_view modeName(const QsoRecord &r) {
  static constexpr std::string_view names[] = {"SSB", "CW", "FM", "AM"};
  // A mode above 3 gives an empty name, which makes appendAdifRecord leave MODE out.
  return r.mode <= 3 ? names[r.mode] : "";
}

} // namespace

std::string adifMegahertz(std::uint64_t hz) {
  std::string out = std::to_string(hz / 1000000);
  char fraction[7];
  std::uint64_t rest = hz % 1000000;
  // Filled from the last digit backwards, so leading zeros stay: 7012500 leaves the rest 12500,
  // stored as 012500.
  for (int i = 5; i >= 0; --i) {
    fraction[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  // Trailing zeros go, but three decimals stay: 012500 becomes 0125, and 14000000 Hz gives 14.000.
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
  // struct tm counts years from 1900 and months from 0, hence the two additions.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  put(out, "CREATED_TIMESTAMP", stamp, 0);
  out += "\r\n<EOH>\r\n";
}

namespace {

// "<NAME:n>" for data of n bytes; prefix is "<NAME:".
template <size_t N> void tag(CharWriter &w, const char (&prefix)[N], size_t n) {
  w.literal(prefix);
  // A one-digit length is written alone, since twoDigits would put a zero before it.
  if (n < 10) {
    w.put(static_cast<char>('0' + n));
  } else if (n < 100) {
    w.twoDigits(static_cast<int>(n));
  } else {
    w.number(n);
  }
  w.put('>');
}

template <size_t N> void field(CharWriter &w, const char (&prefix)[N], std::string_view data) {
  tag(w, prefix, data.size());
  w.raw(data);
  w.put(' ');
}

template <size_t N> void tokenField(CharWriter &w, const char (&prefix)[N], std::string_view data) {
  tag(w, prefix, data.size());
  w.token(data);
  w.put(' ');
}

// A text for a String field: control bytes become spaces (as in the text
// log) and trailing spaces go. False, with nothing written, when the text
// holds non-ASCII bytes; true also for a text left empty (not written).
template <size_t N> bool textField(CharWriter &w, const char (&prefix)[N], std::string_view text) {
  // The whole text is checked and measured before anything is written, so a late non-ASCII byte
  // cannot leave half a field. Trailing control bytes are cut like spaces: "a", tab, "b", CR, LF
  // has length 3 and is written as "a b".
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) return false;
    if (b > 0x20 && b != 0x7F) length = i + 1;
  }
  if (length == 0) return true;
  tag(w, prefix, length);
  for (char c : text.substr(0, length)) {
    const auto b = static_cast<unsigned char>(c);
    w.put(b < 0x20 || b == 0x7F ? ' ' : c);
  }
  w.put(' ');
  return true;
}

} // namespace

void appendAdifRecord(std::string &out, const QsoRecord &r, const UtcStamp &utc, std::uint64_t hz,
                      const AdifStation &station, std::string_view operatorName,
                      std::optional<std::string_view> memo, AdifLeftOut &leftOut) {
  thread_local CharWriter w;
  // Every field's data is bounded (the memo at 255 bytes, the configured
  // texts at what vexa.cfg allows); the names, tags and lengths take less
  // than 30 bytes a field.
  w.begin(1024 + station.provText.size() + station.myCall.size() + station.contest.size() +
          operatorName.size() + (memo ? memo->size() : 0));

  if (const std::string_view call = callWord(r); !call.empty()) tokenField(w, "<CALL:", call);
  w.literal("<QSO_DATE:8>");
  w.twoDigits(utc.date.year / 100);
  w.twoDigits(utc.date.year % 100);
  w.twoDigits(utc.date.month);
  w.twoDigits(utc.date.day);
  w.literal(" <TIME_ON:4>");
  w.twoDigits(utc.hour);
  w.twoDigits(utc.minute);
  w.put(' ');

  if (const std::string_view band = adifBandName(r.band); !band.empty()) field(w, "<BAND:", band);
  if (hz != 0) {
    thread_local std::uint64_t lastHz = 0;
    thread_local std::string lastText;
    // The text of the last frequency is kept per thread and reused while it repeats. Starting
    // lastHz at 0 is sound because hz is not 0 here.
    if (hz != lastHz) {
      lastHz = hz;
      lastText = adifMegahertz(hz);
    }
    field(w, "<FREQ:", lastText);
  }
  if (const std::string_view mode = modeName(r); !mode.empty()) field(w, "<MODE:", mode);
  const bool cw = r.mode == kModeCw;
  if (cw)
    w.literal("<RST_SENT:3>599 ");
  else
    w.literal("<RST_SENT:2>59 ");
  // Codes 0 to 8 stand for 51 to 59; other values are taken as the report itself, and RST_RCVD is
  // left out unless the result has two digits. Code 8 gives 59, or 599 on CW.
  const unsigned report = r.report <= 8 ? r.report + 51u : r.report;
  if (report >= 10 && report <= 99) {
    if (cw)
      w.literal("<RST_RCVD:3>");
    else
      w.literal("<RST_RCVD:2>");
    w.twoDigits(static_cast<int>(report));
    if (cw) w.put('9');
    w.put(' ');
  }
  // The own number without its blanks (as the caller gives it), then the
  // power letter.
  tag(w, "<STX_STRING:", station.provText.size() + 1);
  w.token(station.provText);
  // Exactly one byte for any power, matching the + 1 in the length: 101 with power 1 gives
  // <STX_STRING:4>101L.
  w.put(r.power <= 3 ? "PLMH"[r.power] : '?');
  w.put(' ');
  std::string_view received = exchangeWord(r);
  // The mark goes before the length is taken; if nothing remains, SRX_STRING is left out.
  if (isHashMarked(r)) received.remove_prefix(1);
  if (!received.empty()) tokenField(w, "<SRX_STRING:", received);
  if (!station.myCall.empty()) field(w, "<STATION_CALLSIGN:", station.myCall);
  if (!operatorName.empty() && !textField(w, "<OPERATOR:", operatorName)) ++leftOut.operatorNames;
  if (!station.contest.empty()) field(w, "<CONTEST_ID:", station.contest);
  if (memo && !textField(w, "<COMMENT:", *memo)) ++leftOut.memos;
  w.literal("<EOR>\r\n");
  w.appendTo(out);
}

} // namespace kestra
