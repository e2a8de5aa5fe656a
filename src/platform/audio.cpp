#include "platform/audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/keyport.h"

namespace vexa {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int rampFrames = audioRate * audioToneRampMs / 1000;

// Two tone voices (side tone, beeper) with raised-cosine envelopes that
// move continuously, so no edge can click however short the element.
class Synth {
public:
  enum { sideVoice = 0, beepVoice = 1 };
  struct Event {
    std::int64_t frame;
    int voice;
    bool on;
    int hz;
  };

  void push(const Event &e) {
    // Side-tone events come in order; a beeper event may fall between.
    auto it = events_.end();
    while (it != events_.begin() && (it - 1)->frame > e.frame) --it;
    events_.insert(it, e);
  }
  bool silent() const {
    return events_.empty() && voices_[0].p == 0 && voices_[1].p == 0 && !voices_[0].target &&
           !voices_[1].target;
  }
  std::int64_t frame() const { return frame_; }
  void setFrame(std::int64_t f) { frame_ = f; }

  void render(std::int16_t *out, int n) {
    for (int i = 0; i < n; ++i, ++frame_) {
      while (!events_.empty() && events_.front().frame <= frame_) {
        const Event &e = events_.front();
        Voice &v = voices_[e.voice];
        v.target = e.on;
        if (e.on && e.hz > 0) v.step = 2 * pi * e.hz / audioRate;
        events_.erase(events_.begin());
      }
      double s = 0;
      for (Voice &v : voices_) {
        if (v.target)
          v.p = std::min(1.0, v.p + 1.0 / rampFrames);
        else
          v.p = std::max(0.0, v.p - 1.0 / rampFrames);
        if (v.p == 0) {
          v.phase = 0;
          continue;
        }
        const double env = (1 - std::cos(pi * v.p)) / 2;
        s += env * std::sin(v.phase);
        v.phase += v.step;
        if (v.phase > 2 * pi) v.phase -= 2 * pi;
      }
      out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s * 0.4, -1.0, 1.0) * 32767));
    }
  }

private:
  struct Voice {
    bool target = false;
    double p = 0; // envelope progress 0..1
    double phase = 0;
    double step = 2 * pi * 800 / audioRate;
  };
  Voice voices_[2];
  std::vector<Event> events_;
  std::int64_t frame_ = 0;
};

std::int64_t framesFor(std::int64_t ns) { return ns * audioRate / 1'000'000'000; }

// A WAV file in place of the sound card, written through the file layer
// from a buffer of its own; the header gets its sizes at the end.
class WavAudio : public AudioOut {
public:
  WavAudio(int fd, std::string path, std::int64_t origin)
      : fd_(fd), path_(std::move(path)), origin_(origin) {
    writeHeader(0);
    offset_ = headerBytes;
  }
  ~WavAudio() override {
    std::lock_guard<std::mutex> lock(m_);
    renderTo(synth_.frame() + rampFrames + audioRate / 100);
    flush();
    writeHeader(static_cast<std::uint32_t>(frames_));
    closeFile(fd_);
  }
  void sideTone(bool on, int hz, std::int64_t atNs) override {
    event(Synth::sideVoice, on, hz, atNs);
  }
  void toneOn(int hz) override { event(Synth::beepVoice, true, hz, monotonicNs()); }
  void toneOff() override { event(Synth::beepVoice, false, 0, monotonicNs()); }
  std::string describe() const override { return "WAV " + path_; }

private:
  static constexpr long long headerBytes = 44;

  void event(int voice, bool on, int hz, std::int64_t atNs) {
    std::lock_guard<std::mutex> lock(m_);
    const std::int64_t frame = std::max(synth_.frame(), framesFor(atNs - origin_));
    renderTo(frame);
    synth_.push({frame, voice, on, hz});
  }
  void renderTo(std::int64_t frame) {
    std::int16_t buf[1024];
    while (synth_.frame() < frame) {
      const int n = static_cast<int>(std::min<std::int64_t>(1024, frame - synth_.frame()));
      synth_.render(buf, n);
      for (int i = 0; i < n; ++i) put16(pending_, static_cast<std::uint16_t>(buf[i]));
      frames_ += n;
      if (pending_.size() >= (1 << 16)) flush();
    }
  }
  // A full disk loses the rest of the recording, never the keying.
  void flush() {
    if (pending_.empty()) return;
    if (writeAllAt(fd_, pending_.data(), pending_.size(), offset_))
      offset_ += static_cast<long long>(pending_.size());
    pending_.clear();
  }
  static void put16(std::string &out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  static void put32(std::string &out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
  }
  void writeHeader(std::uint32_t frames) {
    std::string h = "RIFF";
    put32(h, 36 + frames * 2);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, 1); // mono
    put32(h, audioRate);
    put32(h, audioRate * 2);
    put16(h, 2);
    put16(h, 16);
    h += "data";
    put32(h, frames * 2);
    (void)writeAllAt(fd_, h.data(), h.size(), 0);
  }

  int fd_;
  std::string path_;
  std::int64_t origin_;
  std::int64_t frames_ = 0;
  long long offset_ = 0;
  std::string pending_;
  Synth synth_;
  std::mutex m_;
};

void silentAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

// ALSA: a thread renders small periods; events are placed at a fixed
// latency after their due time, to the sample.
class AlsaAudio : public AudioOut {
public:
  AlsaAudio(snd_pcm_t *pcm, std::string name, snd_pcm_uframes_t buffer, snd_pcm_uframes_t period)
      : pcm_(pcm), name_(std::move(name)), period_(static_cast<int>(period)),
        latency_(static_cast<std::int64_t>(buffer + 2 * period)) {
    thread_ = std::thread([this] { loop(); });
  }
  ~AlsaAudio() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      running_ = false;
    }
    cv_.notify_all();
    thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  void sideTone(bool on, int hz, std::int64_t atNs) override {
    event(Synth::sideVoice, on, hz, atNs);
  }
  void toneOn(int hz) override { event(Synth::beepVoice, true, hz, monotonicNs()); }
  void toneOff() override { event(Synth::beepVoice, false, 0, monotonicNs()); }
  std::string describe() const override { return "ALSA " + name_; }

private:
  struct Pending {
    int voice;
    bool on;
    int hz;
    std::int64_t atNs;
  };
  void event(int voice, bool on, int hz, std::int64_t atNs) {
    {
      std::lock_guard<std::mutex> lock(m_);
      pending_.push_back({voice, on, hz, atNs});
    }
    cv_.notify_one();
  }
  void loop() {
    std::vector<std::int16_t> buf(static_cast<std::size_t>(period_));
    bool streaming = false;
    std::int64_t origin = 0; // time at which frame 0 plays
    std::int64_t quietFrames = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        if (!streaming) {
          // Nothing sounds: stop the stream and sleep until a tone comes.
          cv_.wait(lock, [&] { return !running_ || !pending_.empty(); });
          if (!running_) return;
          snd_pcm_prepare(pcm_);
          streaming = true;
          origin = monotonicNs();
          synth_.setFrame(0);
          quietFrames = 0;
        }
        if (!running_) return;
        for (const Pending &p : pending_)
          synth_.push({std::max(synth_.frame(), framesFor(p.atNs - origin) + latency_), p.voice,
                       p.on, p.hz});
        pending_.clear();
      }
      // Never run further ahead of the clock than the latency: a device
      // that does not block (the "null" plugin) must not make this spin.
      const std::int64_t ahead = synth_.frame() - framesFor(monotonicNs() - origin) - latency_;
      if (ahead > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(ahead * 1'000'000'000 / audioRate));
      synth_.render(buf.data(), period_);
      snd_pcm_sframes_t w =
          snd_pcm_writei(pcm_, buf.data(), static_cast<snd_pcm_uframes_t>(period_));
      if (w < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(w), 1) < 0) {
          streaming = false;
          continue;
        }
        // After an underrun the stream restarts now.
        origin = monotonicNs() - synth_.frame() * 1'000'000'000 / audioRate;
      }
      // Follow the sound card's clock: the frame it plays now, from the
      // delay it reports, gives the time of frame 0. Smoothed, so the
      // report's jitter does not move the edges.
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) == 0 && delay >= 0) {
        const std::int64_t measured =
            monotonicNs() - (synth_.frame() - delay) * 1'000'000'000 / audioRate;
        const std::int64_t diff = measured - origin;
        if (diff > -50'000'000 && diff < 50'000'000) origin += diff / 64;
      }
      quietFrames = synth_.silent() ? quietFrames + period_ : 0;
      if (quietFrames > audioRate) {
        snd_pcm_drain(pcm_);
        streaming = false;
      }
    }
  }

  snd_pcm_t *pcm_;
  std::string name_;
  int period_;
  std::int64_t latency_;
  Synth synth_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Pending> pending_;
  bool running_ = true;
  std::thread thread_;
};

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

} // namespace

std::unique_ptr<AudioOut> openWavAudio(const std::string &path, std::int64_t originNs,
                                       std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error) *error = "AUDIO " + path + ": " + why;
    return nullptr;
  };
  static const std::string wavRole = "the WAV output (AUDIO)";
  if (const std::string role = ownFileRole(path); !role.empty() && role != wavRole)
    return fail("is " + role + ", one of the logger's own files; not written over");
  // An existing file is written over only when it is a WAV file already.
  const int fd = openFile(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  char magic[4] = {};
  if (fileSize(fd) > 0 && (!readAllAt(fd, magic, 4, 0) || std::memcmp(magic, "RIFF", 4) != 0)) {
    closeFile(fd);
    return fail("is not a WAV file; not written over");
  }
  if (!truncateFile(fd, 0)) {
    const int err = errno;
    closeFile(fd);
    return fail(std::strerror(err));
  }
  claimOwnFile(path, wavRole);
  return std::make_unique<WavAudio>(fd, path, originNs);
}

AudioOpen openAudio(const std::string &setting) {
  std::string name = setting;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  AudioOpen r;
  const std::string l = lower(name);
  if (l.empty() || l == "none" || l == "off") {
    r.note = "audio: none";
    return r;
  }
  if (l.size() > 4 && l.compare(l.size() - 4, 4, ".wav") == 0) {
    std::string error;
    r.out = openWavAudio(name, monotonicNs(), &error);
    r.note = r.out ? "audio: " + name : error;
    return r;
  }
  // ALSA reports on stderr by default, which would land on the screen.
  snd_lib_error_set_handler(silentAlsaErrors);
  snd_pcm_t *pcm = nullptr;
  // Opened without blocking (a busy device would otherwise hold start-up
  // until it is free), then written with blocking calls.
  int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    r.note = "audio: " + name + ": " + snd_strerror(err) + " (silent)";
    return r;
  }
  snd_pcm_nonblock(pcm, 0);
  err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, audioRate,
                           1, 8000);
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (err >= 0) err = snd_pcm_get_params(pcm, &buffer, &period);
  if (err < 0 || period == 0) {
    r.note = "audio: " + name + ": " + snd_strerror(err) + " (silent)";
    snd_pcm_close(pcm);
    return r;
  }
  r.out = std::make_unique<AlsaAudio>(pcm, name, buffer, period);
  r.note = "audio: " + name;
  return r;
}

} // namespace vexa
