// The voice recordings' WAV reader on arbitrary bytes: decoded at two
// output rates, and what decodes played through the audio output's mix
// (into a scratch WAV file) with a restart and a stop in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/audio.h"
#include "platform/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string scratch = [] {
    char tmpl[] = "/tmp/vexa-fuzz-wav-XXXXXX";
    const char *dir = ::mkdtemp(tmpl);
    if (dir == nullptr) std::abort();
    static std::string made = dir;
    std::atexit([] {
      ::unlink((made + "/out.wav").c_str());
      ::rmdir(made.c_str());
    });
    return made + "/out.wav";
  }();
  for (int rate : {vexa::audioRate, 8000}) {
    std::vector<std::int16_t> out;
    std::string error;
    vexa::WavFormat format;
    const bool ok = vexa::decodeWav(data, size, rate, out, error, &format);
    if (!ok && error.empty()) std::abort(); // a failure always says why
    if (!ok) continue;
    // The length follows from the input's frames and the two rates.
    if (out.empty() || out.size() > static_cast<std::size_t>(rate) * vexa::wavSecondsMax + 1)
      std::abort();
    if (rate != vexa::audioRate || out.size() > 48000) continue;
    auto clip = std::make_shared<vexa::VoiceClip>();
    clip->samples = out;
    auto audio = vexa::openWavAudio(scratch, 0, nullptr);
    if (!audio) std::abort();
    audio->setRecording(1, clip);
    audio->setRecording(2, clip);
    audio->play(1, 0);
    audio->sideTone(true, 800, 1'000'000);
    audio->play(2, 2'000'000);
    audio->sideTone(false, 0, 3'000'000);
    audio->stop(static_cast<std::int64_t>(out.size()) * 10'000);
  }
  return 0;
}
