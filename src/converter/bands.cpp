#include "converter/bands.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra {
namespace {

struct BandInfo {
  const char *cabrillo;
  const char *adif;
  std::uint64_t lowKhz, highKhz; // the amateur band's edges
};

// 1.9 MHz is the logger's label for the 160 m band.
constexpr BandInfo kBands[kBandCount] = {
    {"1800", "160m", 1800, 2000},       {"3500", "80m", 3500, 4000},
    {"7000", "40m", 7000, 7300},        {"14000", "20m", 14000, 14350},
    {"21000", "15m", 21000, 21450},     {"28000", "10m", 28000, 29700},
    {"50", "6m", 50000, 54000},         {"144", "2m", 144000, 148000},
    {"432", "70cm", 420000, 450000},    {"1.2G", "23cm", 1240000, 1300000},
    {"2.3G", "13cm", 2300000, 2450000}, {"5.7G", "6cm", 5650000, 5925000},
    {"10G", "3cm", 10000000, 10500000},
};

} // namespace

std::string_view cabrilloBandText(int band) {
  return band >= 0 && band < kBandCount ? kBands[band].cabrillo : "";
}

std::string_view adifBandName(int band) {
  return band >= 0 && band < kBandCount ? kBands[band].adif : "";
}

bool inBand(int band, std::uint64_t hz) {
  if (band < 0 || band >= kBandCount) return false;
  return hz >= kBands[band].lowKhz * 1000 && hz <= kBands[band].highKhz * 1000;
}

FrequencyReader::~FrequencyReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FrequencyReader::open(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, 0);
  fd_ = fd;
  count_ = static_cast<std::uint64_t>(st.st_size) / 8;
  return true;
}

std::uint64_t FrequencyReader::at(std::uint64_t index) {
  if (fd_ < 0 || index >= count_ || error_ != 0) return 0;
  if (index < first_ || index >= first_ + filled_) {
    first_ = index;
    filled_ = 0;
    const std::uint64_t want = count_ - index < kChunk ? count_ - index : kChunk;
    size_t got = 0;
    while (got < want * 8) {
      const ssize_t r =
          ::pread(fd_, buffer_ + got, want * 8 - got, static_cast<off_t>(index * 8 + got));
      if (r < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return 0;
      }
      if (r == 0) break; // the file shrank: the rest is unknown
      got += static_cast<size_t>(r);
    }
    filled_ = got / 8;
    if (filled_ == 0) {
      count_ = index;
      return 0;
    }
  }
  const unsigned char *b = buffer_ + (index - first_) * 8;
  std::uint64_t hz = 0;
  for (int i = 7; i >= 0; --i) hz = (hz << 8) | b[i];
  return hz;
}

} // namespace kestra
