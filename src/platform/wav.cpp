/*
 * Turns a WAV file into mono 16-bit samples at the rate the caller asks for. loadWavFile reads the
 * whole file into memory and passes the bytes to decodeWav, which walks the chunks, has readFormat
 * check the header, and then fetches frames through frameAt while it resamples. The resampling has
 * no checks of its own: it depends on the earlier ones for a nonzero block size, a rate within
 * limits and at least one frame. On failure the output is left empty and error holds the reason.
 */
#include "platform/wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace vexa {

namespace {

std::uint32_t le16(const std::uint8_t *p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t *p) {
  // Each byte is widened to unsigned before the shift, so a top byte of 80h or more does not land
  // in the sign bit of an int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The tail every standard sub-format GUID shares (KSDATAFORMAT_SUBTYPE_*).
constexpr std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The caller must have made sure that len bytes are there. f and blockAlign are filled in before
// the checks, so they mean something only when the result is true.
bool readFormat(const std::uint8_t *p, std::uint32_t len, WavFormat &f, int &blockAlign,
                std::string &error) {
  if (len < 16) {
    error = "broken header (fmt chunk too short)";
    return false;
  }
  std::uint32_t tag = le16(p);
  f.channels = static_cast<int>(le16(p + 2));
  // Capped so that the cast to int cannot turn negative: a rate field of FFFFFFFFh becomes
  // 2147483647, which the range check below then refuses.
  f.rate = static_cast<int>(std::min<std::uint32_t>(le32(p + 4), 0x7FFFFFFF));
  blockAlign = static_cast<int>(le16(p + 12));
  f.bits = static_cast<int>(le16(p + 14));
  if (tag == 0xFFFE) {
    // The extensible header: the real format is the sub-format's tag.
    if (len < 40 || std::memcmp(p + 26, guidTail, sizeof guidTail) != 0) {
      error = "broken header (extensible format)";
      return false;
    }
    // The sub-format GUID starts at byte 24 with the tag, and its 14-byte tail fills bytes 26 to
    // 39, hence the minimum length of 40. The checks below then treat both header forms alike.
    tag = le16(p + 24);
  }
  if (tag == 3) {
    error = "floating-point samples: only 8 or 16-bit PCM is played";
    return false;
  }
  if (tag != 1) {
    error = "compressed (format " + std::to_string(tag) + "): only PCM is played";
    return false;
  }
  if (f.channels < 1 || f.channels > 2) {
    error = std::to_string(f.channels) + " channels: only mono or stereo is played";
    return false;
  }
  if (f.bits != 8 && f.bits != 16) {
    error = std::to_string(f.bits) + "-bit samples: only 8 or 16 bits are played";
    return false;
  }
  if (f.rate < wavRateMin || f.rate > wavRateMax) {
    error = "sample rate " + std::to_string(f.rate) + " Hz: only 4000 to 192000 Hz is played";
    return false;
  }
  // Frames are later found by stepping blockAlign bytes, so it must match the sample layout
  // exactly: 16-bit stereo needs 2 * 16 / 8 = 4. This also rules out zero, by which decodeWav
  // would divide.
  if (blockAlign != f.channels * f.bits / 8) {
    error = "broken header (block size " + std::to_string(blockAlign) + ")";
    return false;
  }
  return true;
}

// One input frame as a mono sample in 16-bit range.
int frameAt(const std::uint8_t *p, const WavFormat &f) {
  auto sample = [&](int c) -> int {
    // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (f.bits == 8) return (static_cast<int>(p[c]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(le16(p + 2 * c)));
  };
  if (f.channels == 1) return sample(0);
  const int sum = sample(0) + sample(1);
  // Halved towards zero either way, so silence in both stays silence.
  return sum / 2;
}

} // namespace

bool decodeWav(const std::uint8_t *data, std::size_t size, int outRate,
               std::vector<std::int16_t> &out, std::string &error, WavFormat *format) {
  out.clear();
  if (outRate <= 0) {
    error = "no output rate";
    return false;
  }
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a WAV file";
    return false;
  }
  WavFormat f;
  int blockAlign = 0;
  bool haveFormat = false;
  const std::uint8_t *samples = nullptr;
  std::size_t sampleBytes = 0;
  bool haveData = false;
  std::size_t off = 12;
  // The chunks in any order; the RIFF size is not trusted (recorders that
  // were stopped hard leave it wrong).
  while (off + 8 <= size) {
    const std::uint8_t *id = data + off;
    const std::uint32_t len = le32(data + off + 4);
    const std::size_t body = off + 8;
    // Cannot wrap below zero, because the loop condition leaves room for the 8-byte chunk header.
    const std::size_t avail = size - body;
    if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
      if (len > avail) {
        error = "broken header (fmt chunk cut off)";
        return false;
      }
      if (!readFormat(data + body, len, f, blockAlign, error)) return false;
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0 && !haveData) {
      samples = data + body;
      // Cut to the bytes present, so frameAt never reads past the end of the image.
      sampleBytes = std::min<std::size_t>(len, avail);
      haveData = true;
    }
    // A chunk that reaches the end of the bytes is the last one. Stopping here also keeps the step
    // below from running on a length larger than what is left.
    if (len >= avail) break;
    // Chunks are padded to an even length: one of 5 bytes takes up 6.
    off = body + len + (len & 1);
  }
  if (!haveFormat) {
    error = "broken header (no fmt chunk)";
    return false;
  }
  if (!haveData) {
    error = "no data chunk";
    return false;
  }
  // An incomplete frame at the end is dropped: 10 bytes of 4-byte frames give 2 frames.
  const std::size_t inFrames = sampleBytes / static_cast<std::size_t>(blockAlign);
  if (inFrames == 0) {
    error = "no samples";
    return false;
  }
  // Counted in frames at the input's rate: at 8000 Hz the limit is 960000 frames, and exactly that
  // many still pass.
  if (inFrames > static_cast<std::size_t>(f.rate) * wavSecondsMax) {
    error = "longer than " + std::to_string(wavSecondsMax) + " seconds";
    return false;
  }
  // Written only after all checks have passed; a failed decode leaves the caller's copy as it was.
  if (format) *format = f;

  const std::uint64_t inRate = static_cast<std::uint64_t>(f.rate);
  const std::uint64_t rate = static_cast<std::uint64_t>(outRate);
  // At least one sample comes out, even when the division gives 0, as for a single frame brought
  // from 48000 down to 8000 Hz.
  const std::uint64_t outFrames = std::max<std::uint64_t>(1, inFrames * rate / inRate);
  out.resize(static_cast<std::size_t>(outFrames));
  auto in = [&](std::uint64_t i) {
    // The index is held at the last frame, since the interpolation asks for frame k + 1 even when
    // k is the last one; the final value is then repeated.
    return frameAt(samples + std::min<std::uint64_t>(i, inFrames - 1) * blockAlign, f);
  };
  for (std::uint64_t i = 0; i < outFrames; ++i) {
    int s = 0;
    if (inRate <= rate) {
      // Upward (or the same rate): straight-line between the two input
      // samples around the output's time; at the same rate a plain copy.
      const std::uint64_t pos = i * inRate;
      // The position is kept as a whole frame and a remainder, so no rounding error builds up.
      // From 8000 to 48000 Hz, output 7 has pos 56000, k 1 and frac 8000, which is one sixth of
      // the way from frame 1 to frame 2.
      const std::uint64_t k = pos / rate;
      const std::int64_t frac = static_cast<std::int64_t>(pos % rate);
      const int a = in(k);
      const int b = in(k + 1);
      // The product needs 64 bits: a difference of up to 65535 times a remainder in the tens of
      // thousands does not fit in an int.
      s = a + static_cast<int>((static_cast<std::int64_t>(b - a) * frac) /
                               static_cast<std::int64_t>(rate));
    } else {
      // Downward: the mean of the input samples the output sample covers,
      // which keeps most of what lies above the new rate's limit out.
      const std::uint64_t from = i * inRate / rate;
      // Each range starts where the one before it ended, so no frame is skipped or counted twice.
      // From 44100 to 16000 Hz, output 0 averages frames 0 and 1, and output 1 frames 2 to 4. A
      // range holds at least one frame, so the division below never meets zero.
      const std::uint64_t to = std::max(from + 1, (i + 1) * inRate / rate);
      std::int64_t sum = 0;
      for (std::uint64_t k = from; k < to; ++k) sum += in(k);
      s = static_cast<int>(sum / static_cast<std::int64_t>(to - from));
    }
    out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(s, -32768, 32767));
  }
  return true;
}

bool loadWavFile(const std::string &path, int outRate, std::vector<std::int16_t> &out,
                 std::string &error, WavFormat *format) {
  out.clear();
  const std::string name = resolveFileName(path);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // fstat is asked again to tell the two causes apart, and it sets errno afresh for the message.
    error = ::fstat(fd, &st) != 0 ? std::strerror(errno) : "not a regular file";
    ::close(fd);
    return false;
  }
  // Checked before the buffer is allocated, because the buffer takes its size from the file.
  if (static_cast<std::uint64_t>(st.st_size) > wavFileMax) {
    error = "larger than " + std::to_string(wavFileMax >> 20) + " MB";
    ::close(fd);
    return false;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // A read may return fewer bytes than asked for, so it is repeated from where the last one ended.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break; // shorter than it was a moment ago: decode what is there
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the zero-filled rest of the buffer, which would otherwise be decoded as samples after a
  // short read.
  bytes.resize(done);
  return decodeWav(bytes.data(), bytes.size(), outRate, out, error, format);
}

} // namespace vexa
