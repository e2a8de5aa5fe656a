#pragma once

namespace vexa {

// Start-up, after the keying devices (and with them the audio output) are
// open: with SOUND ON, the recordings are loaded into the platform's voice
// player and the console says so: one line for each file that could not be
// loaded, then "CCPCM detected, N recordings loaded" or "CCPCM not
// detected, ..." and a second to read it before the screen is set up.
// Without SOUND ON nothing is loaded and nothing is said.
void detectVoicePlayer();

} // namespace vexa
