#pragma once
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vexa {

// The keying port: eight output lines (bit 0 key, bit 3 PTT, bit 7 trigger)
// on a real device or a trace file. Every backend starts and ends with all
// lines off.
class KeyPort {
public:
  virtual ~KeyPort() = default;
  // All eight lines at once. idealNs is the CLOCK_MONOTONIC time the change
  // is due at (the trace records it next to the actual time).
  virtual void write(std::uint8_t value, std::int64_t idealNs) = 0;
  // Every line off with plain system calls only: safe from an exit hook or
  // a signal handler.
  virtual void allOff() noexcept = 0;
  virtual std::string describe() const = 0;
  // The errno of the first write that failed since the last call (the
  // adapter unplugged, say), 0 when none did; clears it. Writes run on the
  // keyer's thread, the main program asks.
  int takeWriteError() noexcept { return writeError_.exchange(0); }
  // Whether such an error waits, without taking it.
  bool writeErrorWaiting() const noexcept { return writeError_.load() != 0; }

protected:
  void writeFailed(int err) noexcept {
    int none = 0;
    writeError_.compare_exchange_strong(none, err == 0 ? EIO : err);
  }

private:
  std::atomic<int> writeError_{0};
};

struct KeyPortOpen {
  std::unique_ptr<KeyPort> port; // null for NONE or on error
  std::string error;             // names the device and the reason
};
// CLOCK_MONOTONIC in nanoseconds.
std::int64_t monotonicNs();

// KEYPORT value: NONE, PARPORT <path>, SERIAL <path>, TRACE <path>; a bare
// /dev path is a parallel port when its name holds "parport", else serial.
// A trace counts its times from originNs.
KeyPortOpen openKeyPort(const std::string &setting, std::int64_t originNs = monotonicNs());

} // namespace vexa
