#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_store.h"
#include "log/record.h"

namespace vexa {

// The state and arithmetic of the small tools of the entry form: the
// scratch sheet, the QSO graph, the memory display and the sub screen.
// Their windows are in tools_windows.h.

// --- Scratch sheet -----------------------------------------------------------

// Entry 1 is always the "new data" line; entries 2..11 are the stations
// noted while tuning, oldest first; the list ends at the first empty entry.
inline constexpr int scratchEntries = 11;
inline constexpr int scratchLineLength = 28; // what the editor takes
inline constexpr std::string_view scratchNewData = "          New  data          ";

struct SideToolsState {
  std::array<std::string, scratchEntries> scratch{};
  // The sub-screen file has been put on the second text page (once a run).
  bool subScreenFilled = false;
};
SideToolsState &sideToolsState();

// Start-up: the scratch sheet holds only the new-data line; the sub screen
// is read again at its next use.
void initSideTools();

// Entries in use (up to the first empty one), 1..11.
int scratchCount();
// A typed line as stored: a space, then frequency, call and exchange padded
// to 7, 12 and 9 characters (29 in all). Spaces and commas separate the
// fields; a run of them counts once, one at the start skips the frequency;
// characters past a field's width or after the third field are dropped.
std::string formatScratchLine(std::string_view typed);
// Appends a stored line; with all 11 entries in use the oldest noted
// station (entry 2) is dropped.
void addScratchEntry(const std::string &stored);

// What choosing a noted station puts into the QSO being entered.
struct ScratchPull {
  std::string call;     // 10 characters: positions 9..18 of the entry
  std::string exchange; // positions 21 to the end (at most 30)
};
ScratchPull scratchPullOf(std::string_view entry);
// The call replaced whole, the first bytes of the exchange replaced and the
// rest of it kept.
void applyScratchPull(QsoRecord &record, const ScratchPull &pull);

// --- QSO graph ---------------------------------------------------------------

using HourCounts = std::array<int, 24>;
// QSOs of the log per hour of their time stamp; a time of 24:00 or later
// (a damaged record) is not counted.
HourCounts qsosPerHour(const LogStore &log);
// 2 eighths of a row per QSO, or 1 when an hour has more than 70 QSOs.
int graphScale(const HourCounts &counts);
// The hour drawn at bar i (0..23) when the graph starts at startHour.
int graphHourAt(int startHour, int i);
// A bar's cells from the bottom row upwards: full blocks (87h), then a
// partial block of r eighths (7Fh + r) when one is left; at most maxCells.
std::vector<std::uint8_t> barGlyphs(int qsos, int scale, int maxCells);

// --- Memory display ----------------------------------------------------------

// What one more QSO costs: its node in the log list, and its 54 file bytes
// once more while the log is rewritten (backup, edit, exit).
inline constexpr std::uint64_t bytesPerQso = sizeof(LogNode) + qsoRecordSize;
std::uint64_t qsosThatFit(std::uint64_t bytes);

// --- Sub screen --------------------------------------------------------------

// The lines of the sub-screen file as the page shows them: at most 25, each
// cut to the 80 columns of a row (never inside a double-byte character),
// control bytes shown as "?" and tabs as spaces to the next multiple of 8.
std::vector<std::string> subScreenRows(const std::vector<std::string> &lines);

} // namespace vexa
