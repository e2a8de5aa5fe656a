// kestra's readers and writers on arbitrary bytes: the first part of the
// input is vexa.cfg, the rest the log (and, read again, its frequency
// file). Every format is written; the Cabrillo, ADIF and call-history
// files must come out printable ASCII in whole lines, every ADIF length
// matching its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "converter/export.h"
#include "converter/inputs.h"
#include "converter/station.h"

namespace {

std::string dir() {
  static const std::string made = [] {
    char tmpl[] = "/tmp/kestra-fuzz-XXXXXX";
    const char *d = ::mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    static std::string path = d;
    std::atexit([] {
      for (const char *f : {"/vexa.cfg", "/log.frq", "/log.mem"}) ::unlink((path + f).c_str());
      ::rmdir(path.c_str());
    });
    return path;
  }();
  return made;
}

void writeFile(const std::string &path, const std::uint8_t *data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
}

std::string contents(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  ::lseek(fd, 0, SEEK_SET);
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

void checkAscii(const std::string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') std::abort();
      ++i;
    } else if (b < 0x20 || b >= 0x7F) {
      std::abort();
    }
  }
}

void checkAdifLengths(const std::string &text) {
  size_t at = text.find("<EOH>");
  if (at == std::string::npos) std::abort();
  while ((at = text.find('<', at + 1)) != std::string::npos) {
    const size_t close = text.find('>', at);
    if (close == std::string::npos) std::abort();
    const std::string tagText = text.substr(at + 1, close - at - 1);
    const size_t colon = tagText.find(':');
    if (colon == std::string::npos) {
      if (tagText != "EOR") std::abort();
      continue;
    }
    const size_t length = std::strtoul(tagText.c_str() + colon + 1, nullptr, 10);
    const size_t after = close + 1 + length;
    if (after >= text.size() || (text[after] != ' ' && text[after] != '<')) std::abort();
    at = after - 1;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const size_t split = size > 0 ? data[0] % (size + 1) : 0;
  const std::string base = dir();
  writeFile(base + "/vexa.cfg", data, split);
  writeFile(base + "/log.frq", data + split, size - split);
  writeFile(base + "/log.mem", data + split, size - split);

  kestra::ExportContext context;
  context.provText = kestra::readProvText(base + "/vexa.cfg");
  context.station = kestra::readStationConfig(base + "/vexa.cfg");
  context.year = 2026;
  context.utcOffsetMinutes = size > 1 ? (data[1] % 29 - 14) * 60 : 0;

  const int bin = ::memfd_create("log", 0);
  if (bin < 0 || ::write(bin, data + split, size - split) != static_cast<ssize_t>(size - split))
    std::abort();
  for (kestra::Format format :
       {kestra::Format::Cabrillo, kestra::Format::Adif, kestra::Format::History}) {
    kestra::FrequencyReader frequencies;
    frequencies.open(base + "/log.frq");
    kestra::MemoReader memos;
    memos.open(base + "/log.mem");
    context.format = format;
    context.frequencies = &frequencies;
    context.memos = &memos;
    const int out = ::memfd_create("out", 0);
    if (out < 0) std::abort();
    const kestra::ExportResult result = kestra::exportLog(bin, out, context, {});
    if (result.io.readError == 0 && result.io.writeError == 0) {
      const std::string text = contents(out);
      if (format == kestra::Format::Adif) {
        checkAscii(text.substr(text.find("<EOH>")));
        checkAdifLengths(text);
      } else if (format == kestra::Format::History) {
        checkAscii(text);
      } else {
        // The header passes configured texts only when they are printable.
        checkAscii(text);
      }
    }
    ::close(out);
  }
  ::close(bin);
  return 0;
}
