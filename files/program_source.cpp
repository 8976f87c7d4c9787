#include "files/program_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/file_errors.h"
#include "files/program_file.h"
#include "files/text_program.h"
#include "keys/cp866.h"

namespace setkohod {

namespace {

// A text program is at most 25 lines of 80 characters of at most 4 bytes; this
// leaves ample room for empty lines after them and still ends a file that never does.
constexpr std::size_t kMaxSourceRead = 1u << 20;

constexpr const char* kTextHint =
    "в файле строки кончаются на LF, а CR нет ни одного: если это обычный текст, "
    "нужен ключ --text";

// Reads fd to its end, or up to limit bytes (more is set when there would be more).
int ReadAll(int fd, std::string& bytes, std::size_t limit, bool& more) {
  char buf[65536];
  more = false;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > limit) {
      bytes.resize(limit);
      more = true;
      return 0;
    }
  }
}

int ReadSource(const std::string& path, std::string& bytes, bool& more) {
  if (path == "-") return ReadAll(STDIN_FILENO, bytes, kMaxSourceRead, more);
  // A named file by the load dialog's rules: a pipe without a writer or a terminal
  // must not hold the start for ever.
  FileStatus status = ReadFileBytes(path, kMaxSourceRead, [&](std::string_view piece) {
    bytes.append(piece);
    if (bytes.size() > kMaxSourceRead) {
      bytes.resize(kMaxSourceRead);
      more = true;
      return true;
    }
    // Nothing after a Ctrl-Z counts, so a pipe need not end there.
    return piece.find('\x1A') != std::string_view::npos;
  });
  return status.error;
}

std::string Reason(int error) { return Cp866ToUtf8(FileErrorReason(error)); }

// Only a regular file is read a second time for the hint: a pipe or a device would
// lose what it gives.
bool RegularFileLooksLikeText(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string bytes;
  bool more = false;
  bool text = regular && ReadAll(fd, bytes, kMaxSourceRead, more) == 0 && LooksLikeText(bytes);
  close(fd);
  return text;
}

}  // namespace

bool LooksLikeText(std::string_view bytes) {
  return bytes.find('\n') != std::string_view::npos && bytes.find('\r') == std::string_view::npos;
}

SourceResult LoadProgramSource(Machine& m, const std::string& path, bool text) {
  SourceResult result;
  if (!text && path != "-") {
    // Program files go through the same loader as the load dialog, with its rules.
    FileStatus status = LoadProgram(m, path);
    if (!status.ok()) return {false, Reason(status.error), {}};
    if (RegularFileLooksLikeText(path)) result.hint = kTextHint;
    return result;
  }
  std::string bytes;
  bool more = false;
  if (int error = ReadSource(path, bytes, more); error != 0) {
    // A closed stdin, said as the runner says a closed stdout.
    return {false, path == "-" && error == EBADF ? "поток закрыт" : Reason(error), {}};
  }
  if (!text) {
    ProgramReader reader;
    reader.Feed(bytes);
    if (more && !reader.Done()) return {false, Reason(kErrorEndless), {}};
    m.Playfield = reader.grid();
    if (LooksLikeText(bytes)) result.hint = kTextHint;
    return result;
  }
  if (more && bytes.find('\x1A') == std::string::npos) return {false, "файл слишком велик для текста программы", {}};
  TextProgramError error = ParseTextProgram(bytes, m.Playfield);
  if (error.failed()) return {false, TextProgramMessage(error), {}};
  return result;
}

}  // namespace setkohod
