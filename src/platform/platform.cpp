#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/voice_player.h"

namespace vexa {

namespace {
Platform *current = nullptr;
ToneSink *sink = nullptr;
} // namespace

void setBeeperSink(ToneSink *s) { sink = s; }
ToneSink *beeperSink() { return sink; }

VoicePlayer *Platform::voicePlayer() { return voiceSink(); }

Platform &platform() {
  if (current == nullptr) {
    std::fputs("vexa: no platform installed\n", stderr);
    std::abort();
  }
  return *current;
}

void setPlatform(Platform *p) { current = p; }

LocalTime localTimeFromTm(const std::tm &tm, int hundredths) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = hundredths;
  t.weekday = tm.tm_wday;
  return t;
}

ScopedPlatform::ScopedPlatform(Platform &p) : previous_(current) { current = &p; }
ScopedPlatform::~ScopedPlatform() { current = previous_; }

} // namespace vexa
