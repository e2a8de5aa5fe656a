#pragma once
// Small fixtures for the converter's tests: a temporary directory, QSO
// records built field by field, and a console driven by a script.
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

} // namespace kestra::test
