#include "converter/app.h"

#include "converter/inputs.h"
#include "converter/prompt.h"
#include "converter/romaji.h"
#include "converter/sjis.h"
#include "converter/text_log.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra {
namespace {

// The temporary text log while it is written, for removal on a signal.
char unfinishedPath[PATH_MAX + 1] = {};

const char *const kRule = "==================================================";

std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The log name as typed or given, usable as a path: "\" is a directory
// separator as on the logger's system, and an extension of the last path
// part ("." and up to three characters) is dropped.
std::string baseLogName(std::string name) {
  for (char &c : name)
    if (c == '\\') c = '/';
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    name.erase(dot, std::min<size_t>(4, name.size() - dot));
  return name;
}

// One prompt: raw keys on a terminal, one line of input in a script (the
// same editing rules apply to what the line holds). nullopt: cancelled.
std::optional<std::string> readPrompt(Console &con, PromptField field) {
  if (!con.terminal()) {
    auto line = con.readLine();
    if (!line) return std::nullopt;
    for (char c : *line) applyKey(field, {KeyKind::Char, c});
    return trimRight(field.text);
  }
  con.colour(2);
  auto redraw = [&] {
    std::string shown = field.text;
    shown.resize(field.maxLength, ' ');
    con.write("\r" + shown + "\r");
    if (field.cursor > 0) con.write("\x1b[" + std::to_string(field.cursor) + "C");
    con.flush();
  };
  con.rawInput(true);
  redraw();
  PromptStep step;
  do {
    Key key = readTerminalKey([&](int timeout) { return con.nextByte(timeout); });
    step = applyKey(field, key);
    redraw();
  } while (step == PromptStep::Editing);
  con.rawInput(false);
  con.colour(7);
  con.write("\n");
  if (step == PromptStep::Escaped) return std::nullopt;
  return trimRight(field.text);
}

// The overwrite question: one key on a terminal, one line in a script.
bool answeredYes(Console &con) {
  if (!con.terminal()) {
    auto line = con.readLine();
    con.write("\n"); // the question's line ends, as after a key on a terminal
    return line && !line->empty() && ((*line)[0] == 'Y' || (*line)[0] == 'y');
  }
  con.rawInput(true);
  Key key = readTerminalKey([&](int timeout) { return con.nextByte(timeout); });
  con.rawInput(false);
  con.write("\n");
  return key.kind == KeyKind::Char && (key.ch == 'Y' || key.ch == 'y');
}

void reportError(const RunOptions &options, const std::string &file, const char *what, int error) {
  std::fprintf(options.errors, "kestra: %s: %s: %s\n", printable(file).c_str(), what,
               std::strerror(error));
}

bool syncDirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fsync(fd);
  ::close(fd);
  return true;
}

// A new file beside target, to be renamed over it when complete.
int createTemporary(const std::string &target, std::string &tempPath) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = dir + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) +
               ".tmp";
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

} // namespace

void removeUnfinishedTextLog() {
  if (unfinishedPath[0] != '\0') ::unlink(unfinishedPath);
}

std::string helpText() {
  return "usage: kestra [LOGNAME] [-RK]\n"
         "\n"
         "Converts the logger's binary log LOGNAME.BIN (with the memos of LOGNAME.MEM\n"
         "and the operator names of vexa.op) into the text log LOGNAME.TXT in Shift-JIS.\n"
         "The own area number comes from the PROV line of vexa.cfg or is asked for.\n"
         "LOGNAME may carry an extension (LOG.BIN); file names match in any case.\n"
         "\n"
         "  -RK     write the received exchange of phone QSOs in katakana\n"
         "  --help  show this text\n"
         "\n"
         "Without a terminal (input from a script) each question reads one line from\n"
         "stdin; the overwrite question continues on a line starting with Y or y.\n"
         "\n"
         "Exit codes:\n"
         "  0  the text log is written\n"
         "  1  cancelled: ESC or end of input at a question, or overwrite refused\n"
         "  2  the log LOGNAME.BIN cannot be opened\n"
         "  3  read or write error; an existing text log is left as it was\n"
         "  4  the text log is written, but the log ended in a partial record,\n"
         "     which is left out\n";
}

int runKestra(const std::vector<std::string> &args, Console &con, const RunOptions &options) {
  for (const auto &arg : args) {
    if (arg == "--help") {
      con.write(helpText());
      con.flush();
      return kExitOk;
    }
  }

  // 1. Tables, command line, operator names.
  buildRomajiTable();
  std::optional<std::string> logName;
  std::string joined;
  for (const auto &arg : args) {
    if (arg.find('-') == std::string::npos) logName = arg;
    joined += ' ';
    joined += arg;
  }
  LineSettings settings;
  settings.kanaConversion = upperAscii(joined).find("-RK") != std::string::npos;
  const OperatorNames operators = readOperatorNames(joinPath(options.directory, "vexa.op"));
  settings.operators = &operators;

  // 2. Banner.
  con.clearScreen();
  con.colour(14);
  con.write(kRule);
  con.write("\n");
  con.colour(3);
  con.write("KESTRA.EXE  ");
  con.colour(14);
  con.write("for Vexa  ver TERVO 4.0 and later\n");
  con.colour(3);
  con.write("version 4.1\n");
  con.colour(14);
  con.write(kRule);
  con.write("\n");
  con.colour(7);
  con.write("\n\n");

  // 3. The log name.
  if (!logName) {
    con.write("バイナリファイル（ログファイル）の名前を入力して下さい。\n");
    con.write("拡張子は必要ありません。\n");
    PromptField field;
    field.maxLength = 8;
    auto typed = readPrompt(con, field);
    if (!typed) return kExitCancelled;
    logName = *typed;
    con.write("\n");
  }

  // 4. The own area number.
  settings.provText = readProvText(joinPath(options.directory, "vexa.cfg"));
  if (settings.provText.empty()) {
    con.write("あなたの都府県支庁ナンバーを入力して下さい。\n");
    con.write("例 101 宗谷  20 愛知県\n");
    PromptField field;
    field.maxLength = 6;
    field.letters = field.symbols = false;
    auto typed = readPrompt(con, field);
    if (!typed) return kExitCancelled;
    settings.provText = *typed;
  }

  // 5. The name without extension.
  const std::string name = baseLogName(*logName);
  const std::string shownName = printable(name);
  const std::string base = joinPath(options.directory, name);

  // 6. The log.
  const std::string binName = base + ".BIN";
  const std::string binPath = findFile(binName).value_or(binName);
  // Not blocking on the open: a FIFO of that name must not hang the run.
  int binFd = ::open(binPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  bool notAFile = false;
  if (binFd >= 0 && (::fstat(binFd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(binFd);
    binFd = -1;
    notAFile = true;
  }
  if (binFd >= 0) ::fcntl(binFd, F_SETFL, 0);
  if (binFd < 0) {
    const int error = errno;
    con.write("\n" + shownName + ".BIN がみつかりません\n");
    con.flush();
    if (notAFile)
      std::fprintf(options.errors, "kestra: %s: not a regular file\n", printable(binPath).c_str());
    else if (error != ENOENT)
      reportError(options, binPath, "cannot open", error);
    return kExitNoLog;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } binCloser{binFd};

  // 7. The overwrite question.
  const std::string txtName = base + ".TXT";
  const auto existing = findFile(txtName);
  if (existing) {
    con.write("\n" + shownName + ".TXT が存在します。上書きしてよろしいですか？ ");
    con.write("Hit Y or y to continue");
    con.flush();
    if (!answeredYes(con)) return kExitCancelled;
  }
  const std::string txtPath = existing.value_or(txtName);

  // 8. Memos.
  MemoReader memos;
  const std::string memName = base + ".MEM";
  memos.open(findFile(memName).value_or(memName));

  // 9. The text log, written beside its final name and renamed into place
  // when complete, so a failure never leaves half a log where the old one was.
  con.write("\ncreating ... " + shownName + ".TXT\n");
  con.flush();
  std::string tempPath;
  int txtFd = createTemporary(txtPath, tempPath);
  if (txtFd < 0) {
    reportError(options, txtPath, "cannot create", errno);
    return kExitIoError;
  }
  std::snprintf(unfinishedPath, sizeof unfinishedPath, "%s", tempPath.c_str());

  // 10. The records, a mark after every 10 (the console is flushed a few
  // times a second, not at every mark).
  auto lastFlush = std::chrono::steady_clock::now();
  const ConvertResult result = convertLog(binFd, memos, txtFd, settings, [&] {
    con.write("o");
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush > std::chrono::milliseconds(100)) {
      con.flush();
      lastFlush = now;
    }
  });

  int writeError = result.writeError;
  if (writeError == 0 && result.readError == 0 && ::fdatasync(txtFd) != 0) writeError = errno;
  if (::close(txtFd) != 0 && writeError == 0 && result.readError == 0) writeError = errno;
  if (result.readError != 0 || writeError != 0) {
    ::unlink(tempPath.c_str());
    unfinishedPath[0] = '\0';
    con.write("\n");
    con.flush();
    if (result.readError != 0)
      reportError(options, result.memoError ? memName : binPath, "read error", result.readError);
    else
      reportError(options, txtPath, "write error", writeError);
    return kExitIoError;
  }
  if (::rename(tempPath.c_str(), txtPath.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    unfinishedPath[0] = '\0';
    reportError(options, txtPath, "cannot replace", error);
    return kExitIoError;
  }
  unfinishedPath[0] = '\0';
  syncDirectoryOf(txtPath);

  // 11. Done.
  con.write("\ncompleted  :-)\n");
  con.flush();
  if (result.trailingBytes != 0) {
    std::fprintf(options.errors,
                 "kestra: %s: ends in a partial record of %u bytes (damaged log); it is left "
                 "out of the text log\n",
                 printable(binPath).c_str(), result.trailingBytes);
    return kExitPartialRecord;
  }
  return kExitOk;
}

} // namespace kestra
