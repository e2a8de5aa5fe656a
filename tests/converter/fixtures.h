#pragma once
// Small fixtures for the converter's tests: a temporary directory, QSO
// records built field by field, and a console driven by a script.
#include "converter/app.h"
#include "converter/console.h"
#include "converter/qso_record.h"
#include "converter/sjis.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::test {

class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/kestra-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
  std::string path_;
};

inline void writeFile(const std::string &path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A QSO as the logger stores it: 7 MHz CW, report 59, power H, new
// multiplier unset, spare 1, no memo, no operator, no CQ mark.
inline QsoRecord qso(std::string_view call, std::string_view exchange) {
  QsoRecord r;
  r.month = 5;
  r.day = 3;
  r.time = 905;
  r.call.fill(' ');
  call.copy(r.call.data(), std::min(call.size(), r.call.size()));
  r.report = 59;
  r.exchange.fill(' ');
  exchange.copy(r.exchange.data(), std::min(exchange.size(), r.exchange.size()));
  r.band = 2;
  r.mode = 1;
  r.power = 3;
  r.spare = 1;
  return r;
}

inline std::string bytesOf(const QsoRecord &r) {
  std::string b(kRecordSize, '\0');
  encodeRecord(r, reinterpret_cast<unsigned char *>(b.data()));
  return b;
}

// A record assembled byte by byte at the offsets of the logger's 54-byte
// layout (not through encodeRecord, so the reader is checked as well).
struct RawQso {
  int month = 5, day = 3, time = 905;
  std::string call = "QQ1ABC";
  int report = 59;
  std::string exchange = "20M";
  int band = 2, mode = 1, power = 3, newMultiplier = 0, spare = 1;
  int memoNumber = 0, operatorNumber = 0, cqMark = 0;
};

inline std::string rawRecord(const RawQso &q) {
  std::string b;
  b += static_cast<char>(q.month);                        // 0
  b += static_cast<char>(q.day);                          // 1
  b += static_cast<char>(q.time & 0xFF);                  // 2
  b += static_cast<char>(q.time >> 8);                    // 3
  b += (q.call + std::string(10, ' ')).substr(0, 10);     // 4..13
  b += static_cast<char>(q.report);                       // 14
  b += (q.exchange + std::string(30, ' ')).substr(0, 30); // 15..44
  b += static_cast<char>(q.band);                         // 45
  b += static_cast<char>(q.mode);                         // 46
  b += static_cast<char>(q.power);                        // 47
  b += static_cast<char>(q.newMultiplier);                // 48
  b += static_cast<char>(q.spare);                        // 49
  b += static_cast<char>(q.memoNumber & 0xFF);            // 50
  b += static_cast<char>(q.memoNumber >> 8);              // 51
  b += static_cast<char>(q.operatorNumber);               // 52
  b += static_cast<char>(q.cqMark);                       // 53
  return b;
}

// A frequency side file: one little-endian 64-bit number of Hz per QSO.
inline std::string frequencyFile(std::initializer_list<std::uint64_t> hz) {
  std::string b;
  for (std::uint64_t f : hz)
    for (int i = 0; i < 8; ++i) b += static_cast<char>((f >> (8 * i)) & 0xFF);
  return b;
}

// One memo record: the length byte, the text, zero bytes to 256.
inline std::string memoRecord(std::string_view text) {
  std::string b(256, '\0');
  b[0] = static_cast<char>(text.size());
  text.copy(b.data() + 1, std::min<size_t>(text.size(), 255));
  return b;
}

inline std::string sjis(std::string_view utf8) { return utf8ToSjis(utf8); }

// A console whose input is a script: lines for script mode, bytes for a
// terminal (a -1 in the byte script is a pause longer than the ESC delay).
class ScriptConsole final : public Console {
public:
  explicit ScriptConsole(bool terminal = false) : terminal_(terminal) {}
  bool terminal() const override { return terminal_; }
  void clearScreen() override {
    if (terminal_) output += "<clear>";
  }
  void colour(int number) override {
    if (terminal_) output += "<" + std::to_string(number) + ">";
  }
  void write(std::string_view text) override { output += text; }
  void flush() override {}
  std::optional<std::string> readLine() override {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  }
  void rawInput(bool on) override { rawNow = on; }
  int nextByte(int timeoutMs) override {
    if (bytes.empty()) return -2;
    int b = bytes.front();
    if (b == -1 && timeoutMs < 0) { // a blocking read waits past the pause
      bytes.pop_front();
      return nextByte(timeoutMs);
    }
    bytes.pop_front();
    return b;
  }
  void typeBytes(std::string_view text) {
    for (unsigned char c : text) bytes.push_back(c);
  }

  std::string output;
  std::deque<std::string> lines;
  std::deque<int> bytes;
  bool rawNow = false;

private:
  bool terminal_;
};

// One run of the whole converter in dir, without a terminal: the answers
// as script lines, the console text and stderr kept.
struct KestraRun {
  int code = -1;
  std::string console;
  std::string errors;
};

inline KestraRun runIn(const TempDir &dir, std::vector<std::string> args,
                       std::vector<std::string> lines = {}) {
  ScriptConsole con;
  con.lines.assign(lines.begin(), lines.end());
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *errors = ::open_memstream(&buffer, &size);
  RunOptions options;
  options.directory = dir.path();
  options.errors = errors;
  options.now = 1777777777; // 2026-05-03 03:09:37 UTC
  KestraRun run;
  run.code = runKestra(args, con, options);
  std::fclose(errors);
  run.console = con.output;
  run.errors.assign(buffer, size);
  std::free(buffer);
  return run;
}

} // namespace kestra::test
