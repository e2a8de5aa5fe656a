/*
 * Turns path strings into names the system calls can use. Paths are split at the last separator
 * once "\" has become "/", and only the lookup of an existing file touches the disk.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa {

namespace {

std::string withSlashes(std::string s) {
  for (char &c : s)
    if (c == '\\') c = '/';
  return s;
}

} // namespace

std::string directoryOf(const std::string &path) {
  const std::string p = withSlashes(path);
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A name directly under the root keeps the "/": cutting at 0 would leave an empty string.
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string normaliseDirectory(const std::string &dir) {
  if (dir.empty()) return dir;
  std::string d = withSlashes(dir);
  if (d.back() != '/') d += '/';
  return d;
}

std::string resolveFileName(const std::string &path) {
  const std::string p = withSlashes(path);
  struct stat st {};
  // The exact spelling wins; the directory is scanned only when this fails.
  if (::stat(p.c_str(), &st) == 0) return p;
  const auto slash = p.find_last_of('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (base.empty()) return p;
  DIR *d = ::opendir(dir.c_str());
  if (d == nullptr) return p;
  std::string found;
  while (dirent *e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return p;
  // Only the last part is matched, so "DATA/LOG.BIN" can become "DATA/log.bin" but never
  // "data/log.bin".
  return slash == std::string::npos ? found : p.substr(0, slash + 1) + found;
}

} // namespace vexa
