#include "converter/qso_record.h"

#include <cstring>

namespace kestra {

QsoRecord decodeRecord(const unsigned char *b) {
  QsoRecord r;
  r.month = b[0];
  r.day = b[1];
  r.time = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
  std::memcpy(r.call.data(), b + 4, 10);
  r.report = b[14];
  std::memcpy(r.exchange.data(), b + 15, 30);
  r.band = b[45];
  r.mode = b[46];
  r.power = b[47];
  r.newMultiplier = b[48];
  r.spare = b[49];
  r.memoNumber = static_cast<std::uint16_t>(b[50] | (b[51] << 8));
  r.operatorNumber = b[52];
  r.cqMark = b[53];
  return r;
}

void encodeRecord(const QsoRecord &r, unsigned char *b) {
  b[0] = r.month;
  b[1] = r.day;
  b[2] = static_cast<unsigned char>(r.time & 0xFF);
  b[3] = static_cast<unsigned char>(r.time >> 8);
  std::memcpy(b + 4, r.call.data(), 10);
  b[14] = r.report;
  std::memcpy(b + 15, r.exchange.data(), 30);
  b[45] = r.band;
  b[46] = r.mode;
  b[47] = r.power;
  b[48] = r.newMultiplier;
  b[49] = r.spare;
  b[50] = static_cast<unsigned char>(r.memoNumber & 0xFF);
  b[51] = static_cast<unsigned char>(r.memoNumber >> 8);
  b[52] = r.operatorNumber;
  b[53] = r.cqMark;
}

} // namespace kestra
