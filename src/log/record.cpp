/*
 * Converts QSO records to and from their file bytes, fills their text fields and derives the call
 * strings of a list node. makeNode() cuts the call word from the record, then the dupe key from
 * that word.
 */
#include "log/record.h"

#include <algorithm>
#include <cstring>

namespace vexa {

RecordBytes recordToBytes(const QsoRecord &r) {
  RecordBytes b;
  std::memcpy(b.data(), &r, qsoRecordSize);
  return b;
}

QsoRecord recordFromBytes(const std::uint8_t *bytes) {
  QsoRecord r;
  std::memcpy(&r, bytes, qsoRecordSize);
  return r;
}

QsoRecord blankRecord() {
  QsoRecord r{};
  r.call.fill(' ');
  r.exchange.fill(' ');
  return r;
}

namespace {
template <std::size_t N> void setField(std::array<char, N> &field, std::string_view text) {
  // Filled first, so a shorter text leaves nothing of the old one behind.
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}
} // namespace

void setCall(QsoRecord &r, std::string_view text) { setField(r.call, text); }
void setExchange(QsoRecord &r, std::string_view text) { setField(r.exchange, text); }

char powerLetter(std::uint8_t power) { return power <= powerH ? "PLMH"[power] : '?'; }

void CallString::assign(std::string_view s) {
  length = static_cast<std::uint8_t>(std::min(s.size(), callFieldSize));
  text.fill(0);
  std::copy_n(s.begin(), length, text.begin());
}

namespace {

std::string_view callWordView(const QsoRecord &r) {
  const std::string_view call(r.call.data(), r.call.size());
  // A call filling all ten characters has no space; find() then gives npos and the whole field is
  // taken.
  return call.substr(0, call.find(' '));
}

std::string_view dupeKeyView(std::string_view word) {
  word = word.substr(0, callFieldSize);
  const auto slash = word.find('/');
  // Index 4 is position 5, 1-based.
  return slash != std::string_view::npos && slash >= 4 ? word.substr(0, slash) : word;
}

} // namespace

std::string callWord(const QsoRecord &r) { return std::string(callWordView(r)); }

std::string dupeKeyOf(std::string_view word) { return std::string(dupeKeyView(word)); }

LogNode makeNode(const QsoRecord &r) {
  LogNode n;
  n.record = r;
  const std::string_view word = callWordView(r);
  n.fullCall.assign(word);
  n.dupeKey.assign(dupeKeyView(word));
  n.next = nullptr;
  return n;
}

void clearEntry(QsoRecord &r) {
  r.call.fill(' ');
  r.exchange.fill(' ');
  r.memoNumber = 0;
}

} // namespace vexa
