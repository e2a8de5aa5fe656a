#include "platform/textfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/encoding.h"
#include "platform/files.h"

namespace vexa {

namespace {

// Half-width katakana (A1h-DFh) is the one kind of Shift-JIS text whose
// bytes can pair up as valid UTF-8 ("ﾏｻ" is CF BB). A line whose every
// non-ASCII byte is such a katakana is kept as the Shift-JIS it most likely
// is; today's editors write Japanese in UTF-8 as three-byte sequences.
bool onlyHalfWidthKatakana(std::string_view line) {
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && (b < 0xA1 || b > 0xDF)) return false;
  }
  return true;
}

std::string lineToSjis(std::string_view line) {
  if (onlyHalfWidthKatakana(line)) return std::string(line);
  return textLineToSjis(line);
}

} // namespace

std::vector<std::string> splitTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (const auto eof = bytes.find('\x1A'); eof != std::string_view::npos)
    bytes = bytes.substr(0, eof);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(lineToSjis(line));
    start = last ? end : end + 1;
  }
  return lines;
}

TextFileStatus readTextFile(const std::string &path, std::vector<std::string> &lines) {
  lines.clear();
  const int fd = ::open(resolveFileName(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, errno};
  std::string bytes;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return {true, err};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  lines = splitTextLines(bytes);
  return {true, 0};
}

} // namespace vexa
