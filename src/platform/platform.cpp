#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace vexa {

namespace {
Platform *current = nullptr;
ToneSink *sink = nullptr;
} // namespace

void setBeeperSink(ToneSink *s) { sink = s; }
ToneSink *beeperSink() { return sink; }

Platform &platform() {
  if (current == nullptr) {
    std::fputs("vexa: no platform installed\n", stderr);
    std::abort();
  }
  return *current;
}

void setPlatform(Platform *p) { current = p; }

ScopedPlatform::ScopedPlatform(Platform &p) : previous_(current) { current = &p; }
ScopedPlatform::~ScopedPlatform() { current = previous_; }

} // namespace vexa
