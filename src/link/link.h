#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_line.h"

namespace vexa {

// The station link: received bytes become lines, lines that begin with "\"
// are queued as commands, and the commands are carried out against the
// multiplier table and the band totals; GET commands are answered over the
// same line. This file is the logic; link_windows.h draws and holds the
// entry points of the form.

// A received line is kept to this many bytes; a longer one is dropped
// whole when it ends (a cut command would act on part of its text: a cut
// PUT MULTI would clear the numbers cut off). 255 holds a PUT MULTI of
// all 63 numbers.
inline constexpr std::size_t receiveLineMax = 255;
// Commands waiting for the entry form; a command that arrives when this
// many wait is dropped (the others are kept whole).
inline constexpr std::size_t linkQueueMax = 32;
// Fields of a command, each cut to fieldMax; the verb is compared cut to
// verbMax.
inline constexpr int linkFieldCount = 10;
inline constexpr std::size_t linkFieldMax = 40;
inline constexpr std::size_t linkVerbMax = 12;

struct LinkState {
  // The open line (null while the link is closed).
  std::unique_ptr<SerialLine> line;
  // Place of the line builder (lineTail) and of the terminal window
  // (terminalTail) in the receive ring.
  ReceiveRing::Reader lineReader;
  ReceiveRing::Reader terminalReader;
  // The line being built, and whether it grew too long to keep.
  std::string receiveLine;
  bool receiveLineTooLong = false;
  // Received command texts, oldest first, each with its leading "\".
  std::deque<std::string> queue;
  // Commands dropped because the queue was full, since the link opened.
  std::uint64_t commandsDropped = 0;
  // The side file that names the pseudo-terminal (empty: none written).
  std::string nameFile;
};

LinkState &linkState();
// Closes any open line and puts every field back to its start value.
void resetLinkState();

// The serial options the settings ask for: COMPORT is empty or PTY for a
// pseudo-terminal, else a device path optionally followed by RTSCTS or
// XONXOFF. False with a reason for a flow-control word it does not know.
bool serialOptionsFromSettings(SerialOptions &options, std::string &error);

// Line builder: CR ends a line (queued when it begins with "\"), LF is
// dropped, any other byte is added. Returns how many commands were queued.
int buildLinkLines(std::string_view bytes);
// The bytes the line builder has not seen yet, from the ring of the open
// line, through buildLinkLines. lastByte gets the last of them; returns
// how many bytes there were.
std::size_t takeReceivedBytes(int &commandsQueued, std::uint8_t &lastByte);

bool linkCommandWaiting();
// The first command's text, without its "\", taken off the queue.
std::optional<std::string> takeLinkCommand();

// What carrying out a command asks of the screen and the line.
struct LinkCommandResult {
  // Lines to send, each followed by lineEnd.
  std::vector<std::string> replies;
  // The score table changed (PUT MULTI, PUT SCORE with a band token).
  bool redrawScore = false;
  // PUT MESSAGE: the text for row 24 (already cut to 30 bytes).
  std::optional<std::string> message;
};

// Carries out one command text (without "\") against the multiplier table
// and the band totals. lastBand is the band of the QSO last handed to the
// main loop (commands without a band token use it).
LinkCommandResult carryOutLinkCommand(std::string_view text, int lastBand);

// The pieces, for the tests and the fuzz target.
std::vector<std::string> splitLinkFields(std::string_view upperText);
// Band 0..6 of a band token, or -1 when the field is none.
int linkBandToken(std::string_view field);
// Upper-case a..z, leaving the second byte of a Shift-JIS pair alone.
std::string linkUpperCase(std::string_view text);

// Sends text followed by lineEnd over the open line; false when there is
// no line or the bytes were dropped.
bool sendLine(std::string_view text);
// Sends bytes as they are.
bool sendBytes(std::string_view bytes);

// Opens the line the settings ask for through the installed serial
// service. A pseudo-terminal's name is written, followed by a line feed,
// into nameFile (when not empty) so scripts can find it. Throws FatalError
// naming the device and the reason when a configured device cannot be
// opened; a side file that cannot be written is reported in nameFileError
// and is no reason to stop.
struct LinkOpenResult {
  bool opened = false; // false: no serial service installed
  std::string name;    // the device or the pseudo-terminal's path
  bool pseudoTerminal = false;
  std::string nameFileError;
};
LinkOpenResult openLinkLine(const std::string &nameFile);
// Closes the line and removes the side file.
void closeLinkLine();

} // namespace vexa
