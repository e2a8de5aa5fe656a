#pragma once
#include <cstdint>
#include <functional>

#include "keyer/keyer.h"

namespace vexa {

class KeyPort;
class AudioOut;

// The engine's output on devices: the keying port gets every line change,
// the audio the side tone, each with the time its tick is due at.
class DeviceOutput : public KeyerOutput {
public:
  DeviceOutput(KeyPort *port, AudioOut *audio, std::function<std::int64_t(std::uint64_t)> tickNs)
      : port_(port), audio_(audio), tickNs_(std::move(tickNs)) {}
  void writePort(std::uint8_t value) override;
  // A reopened port takes the place of the old one (keyer lock held).
  void setPort(KeyPort *port) { port_ = port; }
  void toneOn(int hz) override;
  void toneOff() override;

private:
  KeyPort *port_;
  AudioOut *audio_;
  std::function<std::int64_t(std::uint64_t)> tickNs_;
  bool tone_ = false;
};

} // namespace vexa
