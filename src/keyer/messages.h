#pragma once
#include <array>
#include <cstddef>
#include <string>

namespace vexa {

// The message texts of the CW, CQ and voice keys, filled at start-up from
// the configuration file; the message editor changes them for the run.
inline constexpr std::size_t myCallMax = 32;
inline constexpr std::size_t provTextMax = 255;
inline constexpr std::size_t cwMessageMax = 100;
inline constexpr std::size_t cqMessageMax = 70;
inline constexpr std::size_t voiceLabelMax = 7;

struct VoiceMessage {
  // Shown on the function-key row instead of the CW label.
  std::string label = std::string(voiceLabelMax, ' ');
  // The recording named on the configuration line (case kept).
  std::string file;
};

struct MessageSettings {
  std::string myCall;   // at most 32
  std::string provText; // at most 255
  // cwMessages[set][n], set 1..2, n 1..9 (index 0 unused); at most 100 each.
  std::array<std::array<std::string, 10>, 3> cwMessages{};
  int cwSet = 1;
  // Cut-number letters for 0, 1 and 9.
  char cutZero = 'O';
  char cutOne = 'A';
  char cutNine = 'N';
  // cqMessages[1..3] (index 0 unused); at most 70 each.
  std::array<std::string, 4> cqMessages{};
  // voiceMessages[set][n], set 1..2, n 1..9 (index 0 unused).
  std::array<std::array<VoiceMessage, 10>, 3> voiceMessages{};
  int voiceSet = 1;
  // The voice player is there with at least one recording (keyer/voice.h).
  bool voiceEnabled = false;
};

MessageSettings &messageSettings();
// Every field back to its start value.
void resetMessageSettings();

} // namespace vexa
