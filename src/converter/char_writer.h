#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// Builds one line of a file in a scratch buffer, byte by byte, without a
// string per field: a million QSOs a second leave no room for more.
class CharWriter {
public:
  // Starts a line of at most bound bytes.
  char *begin(size_t bound) {
    if (buffer_.size() < bound) buffer_.resize(bound);
    p_ = buffer_.data();
    return p_;
  }
  void appendTo(std::string &out) const {
    out.append(buffer_.data(), static_cast<size_t>(p_ - buffer_.data()));
  }
  size_t size() const { return static_cast<size_t>(p_ - buffer_.data()); }
  char *at() { return p_; }
  void moveTo(char *p) { p_ = p; }

  template <size_t N> void literal(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void raw(std::string_view text) {
    if (text.size() <= 16) {
      for (char c : text) *p_++ = c;
    } else {
      std::memcpy(p_, text.data(), text.size());
      p_ += text.size();
    }
  }
  void put(char c) { *p_++ = c; }
  void spaces(size_t n) {
    for (size_t i = 0; i < n; ++i) *p_++ = ' ';
  }
  void twoDigits(int v) {
    *p_++ = static_cast<char>('0' + v / 10 % 10);
    *p_++ = static_cast<char>('0' + v % 10);
  }
  void number(std::uint64_t v) { p_ = std::to_chars(p_, p_ + 20, v).ptr; }
  // Bytes for a field without blanks: anything but printable ASCII becomes
  // "?", as asciiToken gives it.
  void token(std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      *p_++ = b <= 0x20 || b >= 0x7F ? '?' : c;
    }
  }

private:
  std::vector<char> buffer_;
  char *p_ = nullptr;
};

} // namespace kestra
