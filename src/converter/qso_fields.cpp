#include "converter/qso_fields.h"

namespace kestra {

std::string_view callWord(const QsoRecord &r) {
  std::string_view call(r.call.data(), r.call.size());
  return call.substr(0, call.find(' '));
}

std::string_view exchangeWord(const QsoRecord &r) {
  std::string_view exchange(r.exchange.data(), r.exchange.size());
  return exchange.substr(0, exchange.find(' '));
}

bool isHashMarked(const QsoRecord &r) { return r.exchange[0] == '#'; }

std::string asciiToken(std::string_view bytes) {
  std::string out(bytes);
  for (char &c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) c = '?';
  }
  return out;
}

std::string receivedExchange(const QsoRecord &r) {
  std::string_view word = exchangeWord(r);
  if (isHashMarked(r)) word.remove_prefix(1);
  return asciiToken(word);
}

std::string sentExchange(std::string_view provText, const QsoRecord &r) {
  std::string out;
  out.reserve(provText.size() + 1);
  for (char c : provText)
    if (c != ' ' && c != '\t') out += c;
  out = asciiToken(out);
  out += r.power <= 3 ? "PLMH"[r.power] : '?';
  return out;
}

std::string_view sentReport(const QsoRecord &r) { return r.mode == kModeCw ? "599" : "59"; }

std::optional<std::string> receivedReport(const QsoRecord &r) {
  const unsigned report = r.report <= 8 ? r.report + 51u : r.report;
  if (report < 10 || report > 99) return std::nullopt;
  std::string out;
  out += static_cast<char>('0' + report / 10);
  out += static_cast<char>('0' + report % 10);
  if (r.mode == kModeCw) out += '9';
  return out;
}

} // namespace kestra
