#pragma once
// WAV files for the voice tests: built from samples, read back as the
// logger's WAV output writes them.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexa::test {

inline void putLe(std::string &out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A PCM WAV image. samples are interleaved frames in the file's own form:
// 0..255 for 8 bits, -32768..32767 for 16. extensible: the
// WAVE_FORMAT_EXTENSIBLE header with the PCM sub-format.
inline std::string wavBytes(int rate, int channels, int bits, const std::vector<int> &samples,
                            bool extensible = false, int formatTag = 1) {
  std::string data;
  for (int s : samples) putLe(data, static_cast<std::uint32_t>(s), bits / 8);
  std::string fmt;
  putLe(fmt, extensible ? 0xFFFE : static_cast<std::uint32_t>(formatTag), 2);
  putLe(fmt, static_cast<std::uint32_t>(channels), 2);
  putLe(fmt, static_cast<std::uint32_t>(rate), 4);
  putLe(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  putLe(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
  putLe(fmt, static_cast<std::uint32_t>(bits), 2);
  if (extensible) {
    putLe(fmt, 22, 2);
    putLe(fmt, static_cast<std::uint32_t>(bits), 2);
    putLe(fmt, channels == 2 ? 3 : 4, 4);
    putLe(fmt, static_cast<std::uint32_t>(formatTag), 2);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string out = "RIFF";
  putLe(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()), 4);
  out += "WAVEfmt ";
  putLe(out, static_cast<std::uint32_t>(fmt.size()), 4);
  out += fmt;
  out += "data";
  putLe(out, static_cast<std::uint32_t>(data.size()), 4);
  out += data;
  return out;
}

// Mono 16-bit samples at 48 kHz, as the player plays them.
inline std::string wav48k(const std::vector<std::int16_t> &s) {
  return wavBytes(48000, 1, 16, std::vector<int>(s.begin(), s.end()));
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A recording that is easy to follow sample by sample: a 440 Hz tone whose
// level rises through the clip, never 0 inside (so the first and last
// samples can be found in an output).
inline std::vector<std::int16_t> testVoice(int frames, double level = 0.3) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double env = level * (0.5 + 0.5 * i / frames);
    const double v = std::sin(2 * 3.14159265358979 * 440 * i / 48000.0 + 0.7);
    int x = static_cast<int>(std::lround(env * 32767 * v));
    if (x == 0) x = 1;
    s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(x);
  }
  return s;
}

// The samples of a mono 16-bit WAV file with the 44-byte header the
// logger writes.
inline std::vector<std::int16_t> readWavSamples(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s;
  if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF") return s;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return s;
}

} // namespace vexa::test
