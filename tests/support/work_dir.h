#pragma once
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace vexa::test {

// A fresh directory under /tmp as the working directory for one test (the
// program looks for its files there); the old one comes back and the new
// one is removed when it goes.
class TempWorkDir {
public:
  explicit TempWorkDir(const std::string &prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
    oldCwd_ = cwd;
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~TempWorkDir() {
    if (::chdir(oldCwd_.c_str()) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempWorkDir(const TempWorkDir &) = delete;
  TempWorkDir &operator=(const TempWorkDir &) = delete;

  const std::string &path() const { return path_; }

private:
  std::string path_;
  std::string oldCwd_;
};

} // namespace vexa::test
