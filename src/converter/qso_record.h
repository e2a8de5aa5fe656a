#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kestra {

// One QSO of the logger's binary log: 54 bytes, little-endian words, text
// fields padded with spaces. kestra decodes the bytes itself; it shares no
// code with the logger.
inline constexpr std::size_t kRecordSize = 54;

struct QsoRecord {
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint16_t time = 0;
  std::array<char, 10> call{};
  std::uint8_t report = 0;
  std::array<char, 30> exchange{};
  std::uint8_t band = 0;
  std::uint8_t mode = 0;
  std::uint8_t power = 0;
  std::uint8_t newMultiplier = 0;
  std::uint8_t spare = 0;
  std::uint16_t memoNumber = 0;
  std::uint8_t operatorNumber = 0;
  std::uint8_t cqMark = 0;
};

inline constexpr std::uint8_t kModeCw = 1;

QsoRecord decodeRecord(const unsigned char *bytes);
// The inverse, for tests and the benchmark's generated logs.
void encodeRecord(const QsoRecord &record, unsigned char *bytes);

} // namespace kestra
