#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa {

// How much more memory this process can take, on Linux, where there is no
// fixed heap to measure: each source that bounds it, as bytes still to be
// had (a limit already passed counts as 0).
struct MemorySources {
  // The kernel's estimate of memory available without swapping
  // (MemAvailable of /proc/meminfo).
  std::optional<std::uint64_t> systemAvailable;
  // The process's memory cgroup: memory.max minus memory.current, when
  // the cgroup has a limit.
  std::optional<std::uint64_t> cgroupHeadroom;
  // RLIMIT_AS minus the address space in use (VmSize), when limited.
  std::optional<std::uint64_t> addressSpaceHeadroom;
  // RLIMIT_DATA minus the data segment in use (VmData), when limited.
  std::optional<std::uint64_t> dataHeadroom;
};

// The smallest of the sources present; 0 when none could be read.
std::uint64_t usableMemory(const MemorySources &sources);

// The sources as this process sees them now.
MemorySources probeMemorySources();

// Parsers of the kernel's texts, separate so they can be tested and fuzzed.
// A "Key:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::uint64_t> procKilobytesField(std::string_view text, std::string_view key);
// The cgroup v2 path of "0::/path" in /proc/self/cgroup.
std::optional<std::string_view> cgroupV2Path(std::string_view procSelfCgroup);
// A cgroup memory file's number; "max" (no limit) and anything else that
// is not a number give nothing.
std::optional<std::uint64_t> cgroupNumber(std::string_view text);

} // namespace vexa
