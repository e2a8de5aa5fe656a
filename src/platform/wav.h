#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// The recordings of the voice messages are WAV files: PCM with 8-bit
// (unsigned) or 16-bit (signed, little-endian) samples, mono or stereo,
// any sample rate from 4000 to 192000 Hz (the plain PCM header and the
// extensible one with a PCM sub-format). They are decoded once, at
// start-up, into what the audio output plays: mono, 16 bit, at its rate.

inline constexpr int wavRateMin = 4000;
inline constexpr int wavRateMax = 192000;
// A message is seconds long; anything beyond this is a wrong file.
inline constexpr int wavSecondsMax = 120;
inline constexpr std::size_t wavFileMax = 64u << 20;

struct WavFormat {
  int channels = 0;
  int bits = 0;
  int rate = 0;
};

// Decodes a WAV image into mono 16-bit samples at outRate (stereo is
// mixed down, other rates are resampled). A data chunk that runs past the
// end of the bytes (a recording that was cut off) gives the samples that
// are there. Returns false with a short reason in error ("not a WAV file",
// "24-bit samples: only 8 or 16 bits are played", ...) when the bytes are
// not a form listed above.
bool decodeWav(const std::uint8_t *data, std::size_t size, int outRate,
               std::vector<std::int16_t> &out, std::string &error, WavFormat *format = nullptr);

// Reads a file (name looked up without regard to case) and decodes it as
// above. error gives the reason when it cannot be read or decoded.
bool loadWavFile(const std::string &path, int outRate, std::vector<std::int16_t> &out,
                 std::string &error, WavFormat *format = nullptr);

} // namespace vexa
