/*
 * Measures how many more bytes this process can take, from kernel text files and resource limits.
 * probeMemorySources reads the files, passes their text to the parsers and turns each limit and
 * its usage into a headroom; usableMemory then takes the smallest. A source that is unlimited, or
 * whose figures cannot be read, stays an empty optional, which is not the same as a headroom of 0.
 */
#include "platform/memory_info.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace vexa {

namespace {

// A small kernel text file whole (they are generated, a few kB at most).
std::optional<std::string> readSmallFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, so a failed read gives the text so far,
    // perhaps empty, and not nullopt.
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > (1u << 20)) break;
  }
  ::close(fd);
  return text;
}

std::optional<std::uint64_t> parseNumber(std::string_view s) {
  std::uint64_t v = 0;
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap unnoticed. With v =
    // 1844674407370955161 a next digit of 5 just fits in 64 bits; a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::uint64_t headroom(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

std::optional<std::uint64_t> rlimitHeadroom(int resource, std::optional<std::uint64_t> used) {
  struct rlimit rl {};
  if (::getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // Usage that could not be read counts as 0, so the whole soft limit is then given as headroom.
  return headroom(static_cast<std::uint64_t>(rl.rlim_cur), used.value_or(0));
}

} // namespace

std::uint64_t usableMemory(const MemorySources &s) {
  std::optional<std::uint64_t> least;
  for (const auto &v :
       {s.systemAvailable, s.cgroupHeadroom, s.addressSpaceHeadroom, s.dataHeadroom})
    if (v) least = least ? std::min(*least, *v) : *v;
  return least.value_or(0);
}

std::optional<std::uint64_t> procKilobytesField(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Moved on before the checks below, so that continue goes to the next line.
    at = end + 1;
    // The colon must follow the key directly, so a longer name that starts with the key does not
    // match. The size test keeps the index inside the line.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
    std::string_view value = trim(line.substr(key.size() + 1));
    std::uint64_t scale = 1;
    // "MemAvailable:   2048 kB" leaves "2048 kB" here, then "2048" with scale 1024, and gives
    // 2097152. A value without the unit is returned unscaled.
    if (value.ends_with("kB")) {
      scale = 1024;
      value = trim(value.substr(0, value.size() - 2));
    }
    const auto n = parseNumber(value);
    if (!n || *n > UINT64_MAX / scale) return std::nullopt;
    return *n * scale;
  }
  return std::nullopt;
}

std::optional<std::string_view> cgroupV2Path(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("0::")) continue;
    // A view into the caller's text, which must outlive the result.
    const std::string_view path = line.substr(3);
    // Only a plain absolute path is used to build a file name under
    // /sys/fs/cgroup; anything that could climb out of it is not.
    if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos)
      return std::nullopt;
    return path;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> cgroupNumber(std::string_view text) { return parseNumber(trim(text)); }

MemorySources probeMemorySources() {
  MemorySources s;
  if (auto meminfo = readSmallFile("/proc/meminfo"))
    s.systemAvailable = procKilobytesField(*meminfo, "MemAvailable");

  if (auto cg = readSmallFile("/proc/self/cgroup")) {
    if (auto path = cgroupV2Path(*cg)) {
      std::string dir = "/sys/fs/cgroup";
      // The root cgroup adds nothing, so the names below do not get a double slash.
      if (*path != "/") dir += *path;
      const auto max = readSmallFile(dir + "/memory.max");
      const auto current = readSmallFile(dir + "/memory.current");
      if (max && current) {
        const auto limit = cgroupNumber(*max);
        const auto used = cgroupNumber(*current);
        // A memory.max of "max" does not parse, so an unlimited cgroup leaves this source empty.
        if (limit && used) s.cgroupHeadroom = headroom(*limit, *used);
      }
    }
  }

  std::optional<std::uint64_t> vmSize, vmData;
  if (auto status = readSmallFile("/proc/self/status")) {
    vmSize = procKilobytesField(*status, "VmSize");
    vmData = procKilobytesField(*status, "VmData");
  }
  s.addressSpaceHeadroom = rlimitHeadroom(RLIMIT_AS, vmSize);
  s.dataHeadroom = rlimitHeadroom(RLIMIT_DATA, vmData);
  return s;
}

} // namespace vexa
