#pragma once
#include <array>
#include <string>

namespace vexa {

// Settings of the serial link, filled at start-up from the configuration
// file and the command line. Header-only so that the configuration code can
// fill them without linking the serial link itself.
struct LinkSettings {
  // 0..9, an index into baudRates; 4 = 1200 baud.
  int baudIndex = 4;
  // End of every line the station link sends: CR, or CR LF (RETCODE CRLF).
  std::string lineEnd = "\r";
  // COMPORT: the serial device (case kept); empty = a pseudo-terminal.
  std::string comPort;
  // Serial link switch (on unless the command line switches it off).
  bool serialLinkEnabled = true;
  // The clock of hours, minutes and seconds at column 71, row 1, kept by the
  // serial link's idle handler (-CL).
  bool clockDisplay = false;
};

inline constexpr std::array<int, 10> baudRates = {110,  150,  300,  600,   1200,
                                                  2400, 4800, 9600, 19200, 38400};

inline LinkSettings &linkSettings() {
  static LinkSettings settings;
  return settings;
}

inline void resetLinkSettings() { linkSettings() = LinkSettings{}; }

} // namespace vexa
