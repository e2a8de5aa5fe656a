#include "tools/side_tools.h"

#include <algorithm>

namespace vexa {

namespace {

SideToolsState state;

bool isSeparator(char c) { return c == ' ' || c == ','; }

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

bool isSjisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace

SideToolsState &sideToolsState() { return state; }

void initSideTools() {
  state = SideToolsState{};
  state.scratch[0] = std::string(scratchNewData);
}

int scratchCount() {
  int n = 0;
  while (n < scratchEntries && !state.scratch[static_cast<std::size_t>(n)].empty()) ++n;
  return n;
}

std::string formatScratchLine(std::string_view typed) {
  static constexpr std::array<std::size_t, 3> widths = {7, 12, 9};
  std::array<std::string, 3> fields;
  std::size_t field = 0;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (isSeparator(c)) {
      if (i == 0 || !isSeparator(typed[i - 1])) ++field;
      continue;
    }
    if (field < fields.size() && fields[field].size() < widths[field]) fields[field] += c;
  }
  return " " + padded(fields[0], widths[0]) + padded(fields[1], widths[1]) +
         padded(fields[2], widths[2]);
}

void addScratchEntry(const std::string &stored) {
  const int n = scratchCount();
  if (n >= scratchEntries) {
    std::rotate(state.scratch.begin() + 1, state.scratch.begin() + 2, state.scratch.end());
    state.scratch[scratchEntries - 1] = stored;
  } else {
    state.scratch[static_cast<std::size_t>(n)] = stored;
  }
}

ScratchPull scratchPullOf(std::string_view entry) {
  ScratchPull pull;
  pull.call = padded(std::string(entry.substr(std::min<std::size_t>(8, entry.size()), 10)), 10);
  pull.exchange = std::string(entry.substr(std::min<std::size_t>(20, entry.size()), 30));
  return pull;
}

void applyScratchPull(QsoRecord &record, const ScratchPull &pull) {
  setCall(record, pull.call);
  std::copy_n(pull.exchange.begin(), std::min(pull.exchange.size(), record.exchange.size()),
              record.exchange.begin());
}

HourCounts qsosPerHour(const LogStore &log) {
  HourCounts counts{};
  for (const LogNode &n : log) {
    const int hour = n.record.time / 100;
    if (hour < 24) ++counts[static_cast<std::size_t>(hour)];
  }
  return counts;
}

int graphScale(const HourCounts &counts) {
  return *std::max_element(counts.begin(), counts.end()) > 70 ? 1 : 2;
}

int graphHourAt(int startHour, int i) { return (((startHour + i) % 24) + 24) % 24; }

std::vector<std::uint8_t> barGlyphs(int qsos, int scale, int maxCells) {
  std::vector<std::uint8_t> cells;
  const long long eighths = static_cast<long long>(std::max(qsos, 0)) * scale;
  const long long full = std::min<long long>(eighths / 8, maxCells);
  cells.assign(static_cast<std::size_t>(full), 0x87);
  const int rest = static_cast<int>(eighths % 8);
  if (rest > 0 && static_cast<int>(cells.size()) < maxCells)
    cells.push_back(static_cast<std::uint8_t>(0x7F + rest));
  return cells;
}

std::uint64_t qsosThatFit(std::uint64_t bytes) { return bytes / bytesPerQso; }

std::vector<std::string> subScreenRows(const std::vector<std::string> &lines) {
  constexpr std::size_t rows = 25, columns = 80;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size() && i < rows; ++i) {
    std::string row;
    const std::string &line = lines[i];
    for (std::size_t j = 0; j < line.size() && row.size() < columns; ++j) {
      const auto b = static_cast<std::uint8_t>(line[j]);
      if (b == '\t') {
        row.append(std::min(8 - row.size() % 8, columns - row.size()), ' ');
      } else if (b < 0x20 || b == 0x7F) {
        row += '?';
      } else if (isSjisLead(b) && j + 1 < line.size()) {
        if (row.size() + 2 > columns) break; // a pair is never cut at the edge
        row += line[j];
        const auto trail = static_cast<std::uint8_t>(line[j + 1]);
        // A control byte after a lead byte is still only a glyph.
        row += trail < 0x20 || trail == 0x7F ? '?' : line[j + 1];
        ++j;
      } else {
        row += line[j];
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

} // namespace vexa
