// The voice recordings' WAV reader: the forms it plays, resampled to the
// output's rate, and the broken files it names instead of playing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/wav.h"
#include "support/wav_file.h"
#include "support/work_dir.h"

namespace vexa {
namespace {

using test::wavBytes;

std::vector<std::int16_t> decode(const std::string &bytes, std::string *error = nullptr,
                                 WavFormat *format = nullptr) {
  std::vector<std::int16_t> out;
  std::string e;
  const bool ok = decodeWav(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(),
                            48000, out, e, format);
  if (error) *error = ok ? "" : e;
  return out;
}

std::vector<int> ramp16(int n, int step) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(-16000 + i * step);
  return v;
}

TEST(WavDecode, FormsAndRates) {
  struct Case {
    const char *what;
    int rate, channels, bits;
    std::vector<int> samples; // interleaved, file form
    bool extensible;
    std::size_t frames;        // expected output length at 48 kHz
    std::vector<int> expectAt; // output samples at 0, 1, 2, ... (checked as far as given)
    int stride;                // output index step between expectAt entries
  };
  const std::vector<int> r480 = ramp16(480, 64);
  std::vector<int> stereo;
  for (int i = 0; i < 441; ++i) {
    stereo.push_back(1000);
    stereo.push_back(3001);
  }
  std::vector<int> u8;
  for (int i = 0; i < 80; ++i) u8.push_back(i % 2 ? 192 : 64);
  std::vector<int> u8stereo;
  for (int i = 0; i < 48; ++i) {
    u8stereo.push_back(255);
    u8stereo.push_back(1);
  }
  const std::vector<Case> cases = {
      // The output's own form comes through unchanged.
      {"16-bit mono 48 kHz", 48000, 1, 16, r480, false, 480, {-16000, -15936, -15872}, 1},
      // 8-bit is unsigned around 128; 8 kHz is six output samples per input
      // sample, the five between on the straight line.
      {"8-bit mono 8 kHz", 8000, 1, 8, u8, false, 480, {-16384, 16384, -16384}, 6},
      {"8-bit mono 8 kHz, between",
       8000,
       1,
       8,
       u8,
       false,
       480,
       {-16384, -10923, -5462, 0, 5461, 10922, 16384},
       1},
      // Stereo is the mean of the two channels.
      {"16-bit stereo 44.1 kHz", 44100, 2, 16, stereo, false, 480, {2000, 2000, 2000}, 1},
      {"8-bit stereo 48 kHz", 48000, 2, 8, u8stereo, false, 48, {0, 0}, 1},
      {"16-bit mono 22.05 kHz",
       22050,
       1,
       16,
       std::vector<int>(2205, 500),
       false,
       4800,
       {500, 500},
       1000},
      {"extensible 16-bit stereo 48 kHz",
       48000,
       2,
       16,
       {100, 300, -100, -301},
       true,
       2,
       {200, -200},
       1},
      // Downward: the mean of each pair of 96 kHz samples.
      {"16-bit mono 96 kHz",
       96000,
       1,
       16,
       {1000, -1000, 4000, 2000, 7, 9},
       false,
       3,
       {0, 3000, 8},
       1},
  };
  for (const Case &c : cases) {
    std::string error;
    WavFormat f;
    const auto out =
        decode(wavBytes(c.rate, c.channels, c.bits, c.samples, c.extensible), &error, &f);
    EXPECT_EQ(error, "") << c.what;
    EXPECT_EQ(out.size(), c.frames) << c.what;
    EXPECT_EQ(f.rate, c.rate) << c.what;
    EXPECT_EQ(f.channels, c.channels) << c.what;
    EXPECT_EQ(f.bits, c.bits) << c.what;
    for (std::size_t k = 0; k < c.expectAt.size(); ++k) {
      const std::size_t i = k * static_cast<std::size_t>(c.stride);
      ASSERT_LT(i, out.size()) << c.what;
      EXPECT_NEAR(out[i], c.expectAt[k], 1) << c.what << " at " << i;
    }
  }
}

TEST(WavDecode, LengthFollowsTheRate) {
  // One second at each common rate is one second at the output's.
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
    for (int bits : {8, 16}) {
      const std::vector<int> s(static_cast<std::size_t>(rate), bits == 8 ? 128 : 0);
      const auto out = decode(wavBytes(rate, 1, bits, s));
      EXPECT_EQ(out.size(), 48000u) << rate << " Hz " << bits << " bit";
    }
  }
}

std::string withFmt(const std::string &fmt, const std::string &data) {
  std::string out = "RIFF";
  test::putLe(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()), 4);
  out += "WAVEfmt ";
  test::putLe(out, static_cast<std::uint32_t>(fmt.size()), 4);
  out += fmt + "data";
  test::putLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

TEST(WavDecode, BrokenAndUnplayableFilesAreNamed) {
  const std::string good = wavBytes(48000, 1, 16, {1, 2, 3, 4});
  std::string wrongBlock = good;
  wrongBlock[32] = 4; // block align 4 for mono 16-bit
  std::string noData = good.substr(0, 36);
  std::string fmtCut = good.substr(0, 30);
  std::string extBadGuid = wavBytes(48000, 2, 16, {1, 2}, true);
  extBadGuid[20 + 30] = 0x55; // in the GUID's fixed tail
  struct Case {
    const char *what;
    std::string bytes;
    const char *error;
  };
  const std::vector<Case> cases = {
      {"empty", "", "not a WAV file"},
      {"text", "hello, this is no recording", "not a WAV file"},
      {"RIFF but not WAVE", "RIFF\x04\0\0\0AVI ", "not a WAV file"},
      {"no fmt chunk", std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20), "no fmt chunk"},
      {"fmt too short", withFmt(std::string("\x01\0\x01\0", 4), "ab"), "fmt chunk too short"},
      {"fmt cut off", fmtCut, "fmt chunk cut off"},
      {"no data chunk", noData, "no data chunk"},
      {"no samples", wavBytes(48000, 1, 16, {}), "no samples"},
      {"float", wavBytes(48000, 1, 16, {0}, false, 3), "floating-point"},
      {"MP3", wavBytes(48000, 1, 16, {0}, false, 0x55), "compressed (format 85)"},
      {"extensible float", wavBytes(48000, 1, 16, {0}, true, 3), "floating-point"},
      {"extensible, unknown GUID", extBadGuid, "extensible format"},
      {"24 bit", wavBytes(48000, 1, 24, {0}), "24-bit samples"},
      {"4 channels", wavBytes(48000, 4, 16, {0, 0, 0, 0}), "4 channels"},
      {"no channels", wavBytes(48000, 0, 16, {}), "0 channels"},
      {"2 kHz", wavBytes(2000, 1, 16, {0}), "sample rate 2000 Hz"},
      {"block size", wrongBlock, "block size"},
      {"too long", wavBytes(4000, 1, 8, std::vector<int>(4000 * 121, 128)), "longer than 120"},
  };
  for (const Case &c : cases) {
    std::string error;
    const auto out = decode(c.bytes, &error);
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

TEST(WavDecode, RecordersThatWereStoppedHardStillPlay) {
  // RIFF and data sizes that overstate the file (a recorder killed before
  // it could write them), an odd byte at the end, chunks before fmt with
  // an odd size and its pad byte, data before fmt.
  std::string cut = wavBytes(48000, 1, 16, {10, 20, 30, 40});
  cut[4] = cut[5] = cut[6] = '\xFF';
  cut[40] = cut[41] = cut[42] = cut[43] = '\xFF';
  cut.pop_back(); // half of the last sample
  EXPECT_EQ(decode(cut), (std::vector<std::int16_t>{10, 20, 30}));

  std::string extra = std::string("RIFF\0\0\0\0WAVE", 12) + std::string("LIST\x03\0\0\0abc\0", 12);
  const std::string good = wavBytes(48000, 1, 16, {5, 6});
  extra += good.substr(12);
  EXPECT_EQ(decode(extra), (std::vector<std::int16_t>{5, 6}));

  const std::string dataFirst = std::string("RIFF\0\0\0\0WAVE", 12) +
                                std::string("data\x04\0\0\0\x07\0\x08\0", 12) + good.substr(12, 24);
  EXPECT_EQ(decode(dataFirst), (std::vector<std::int16_t>{7, 8}));
}

TEST(WavFile, ReadsByNameWithoutRegardToCaseAndNamesTheReason) {
  test::TempWorkDir dir("vexa-wav");
  test::writeBytes("Answer.WAV", wavBytes(8000, 1, 8, {128, 255}));
  std::vector<std::int16_t> out;
  std::string error;
  EXPECT_TRUE(loadWavFile("answer.wav", 48000, out, error)) << error;
  EXPECT_EQ(out.size(), 12u);

  EXPECT_FALSE(loadWavFile("missing.wav", 48000, out, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  std::filesystem::create_directory("dir.wav");
  EXPECT_FALSE(loadWavFile("dir.wav", 48000, out, error));
  EXPECT_EQ(error, "not a regular file");
  test::writeBytes("junk.wav", "not a recording at all");
  EXPECT_FALSE(loadWavFile("junk.wav", 48000, out, error));
  EXPECT_EQ(error, "not a WAV file");
}

} // namespace
} // namespace vexa
