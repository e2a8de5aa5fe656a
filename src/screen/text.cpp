#include "screen/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexa {

namespace {
constexpr std::size_t maxText = 255;
}

std::string padLeft(std::string_view text, int width) {
  std::string t(text.substr(0, std::min<std::size_t>(text.size(), 10)));
  // Wider than ten would only push the text out of the result: align in
  // ten instead.
  const int n = std::min(width, 10) - static_cast<int>(t.size());
  if (n > 0) t.insert(0, static_cast<std::size_t>(n), ' ');
  if (t.size() > 10) t.resize(10);
  return t;
}

std::string intText(int n) { return std::to_string(static_cast<std::int16_t>(n)); }

std::string longText(long long n) { return std::to_string(static_cast<std::int32_t>(n)); }

std::string byteText(std::uint8_t b) { return std::to_string(b); }

std::string decimalText(double x) {
  if (!std::isfinite(x)) return "0.0";
  const bool negative = x < 0;
  // Tenths, truncated; the small bias keeps 2.3 from coming out as 2.2
  // through the binary representation of the value.
  const double tenths = std::floor(std::min(std::fabs(x), 1e15) * 10.0 + 1e-6);
  const auto t = static_cast<long long>(tenths);
  std::string s = std::to_string(t / 10) + "." + std::to_string(t % 10);
  if (negative && t != 0) s.insert(0, 1, '-');
  return s;
}

std::string onOffText(bool flag) { return flag ? "On" : "Off"; }

int textToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return 0;
  long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return 0;
  return static_cast<int>(value);
}

void replaceChar(std::string_view from, std::string_view to, std::string &text) {
  if (from.size() != 1 || from == to) return;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from[0])
      out.append(to);
    else
      out.push_back(c);
  }
  if (out.size() > maxText) out.resize(maxText);
  text = std::move(out);
}

std::string upperCase(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

std::string repeatChar(char ch, int n) {
  return std::string(static_cast<std::size_t>(std::clamp(n, 0, 255)), ch);
}

std::string reportText(std::uint8_t report, std::uint8_t mode) {
  std::string s = std::to_string(report);
  if (mode == 1)
    s += "9";
  else
    s.insert(0, 1, ' ');
  if (s.size() > 3) s.resize(3);
  return s;
}

} // namespace vexa
