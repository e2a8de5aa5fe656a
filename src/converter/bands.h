#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

// The logger's bands (BandIndex 0..12: 1.9 MHz to 10 GHz) as the Cabrillo
// and ADIF files name them.
inline constexpr int kBandCount = 13;

// The Cabrillo frequency field when the QSO's frequency is not known: the
// band's customary contest frequency in kHz on HF (1800 ... 28000) and the
// band designator from 50 MHz up (50, 144, 432, 1.2G, ...); "" for a band
// outside the table.
std::string_view cabrilloBandText(int band);
// The ADIF band name (160m ... 3cm); "" for a band outside the table.
std::string_view adifBandName(int band);
// True when hz lies inside the amateur band of that band index.
bool inBand(int band, std::uint64_t hz);

// The frequency side file "<log>.frq": one little-endian 64-bit frequency
// in Hz per QSO record, in the same order; 0 means unknown. A missing or
// shorter file means "unknown" for the QSOs it lacks.
class FrequencyReader {
public:
  FrequencyReader() = default;
  ~FrequencyReader();
  FrequencyReader(const FrequencyReader &) = delete;
  FrequencyReader &operator=(const FrequencyReader &) = delete;
  // False when there is no such regular file (every frequency unknown).
  bool open(const std::string &path);
  // The frequency of record index (0-based, asked in increasing order);
  // 0 when unknown or on a read error, which also sets error().
  std::uint64_t at(std::uint64_t index);
  int error() const { return error_; }

private:
  static constexpr std::uint64_t kChunk = 4096; // entries read at a time
  int fd_ = -1;
  std::uint64_t count_ = 0;
  std::uint64_t first_ = 0; // index of buffer_[0]
  std::uint64_t filled_ = 0;
  unsigned char buffer_[kChunk * 8];
  int error_ = 0;
};

} // namespace kestra
