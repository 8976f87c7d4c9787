#include "app/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "console/console.h"
#include "files/file_errors.h"
#include "files/program_file.h"
#include "files/program_source.h"
#include "interpreter/run.h"
#include "interpreter/observed_run.h"
#include "keys/cp866.h"

#ifndef SETKOHOD_VERSION
#define SETKOHOD_VERSION "0"
#endif

namespace setkohod {

namespace {

constexpr int kExitRunFailed = 3;
constexpr int kExitStepLimit = 4;
constexpr int kExitWriteFailed = 5;

void Fail(const std::string& message) {
  std::string text = "setkohod-run: " + message + "\n";
  std::fputs(text.c_str(), stderr);
}

// A write that cannot be made ends the runner at once: a program that prints for ever
// would otherwise run for ever with nowhere to print.
[[noreturn]] void WriteFailed(const std::string& what, int error) {
  std::string reason = error == EBADF   ? std::string("поток закрыт")
                       : error == EPIPE ? std::string("канал закрыт")
                                        : Cp866ToUtf8(FileErrorReason(error));
  Fail("не удалось записать " + what + ": " + reason);
  std::fflush(stderr);
  std::_Exit(kExitWriteFailed);
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A buffered sink for stdout or the trace; a failed write ends the runner.
class Sink {
 public:
  Sink(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}
  ~Sink() { Flush(); }
  std::string& buffer() { return buf_; }
  void FlushIfFull() {
    if (buf_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    int error = 0;
    if (!buf_.empty() && !WriteAll(fd_, buf_, error)) WriteFailed(what_, error);
    buf_.clear();
  }

 private:
  int fd_;
  std::string what_;
  std::string buf_;
};

// Stdin with a look ahead of a few bytes, which UTF-8 decoding needs.
class Input {
 public:
  // The byte k places ahead, or -1 at the end of input.
  int Peek(std::size_t k) {
    while (pos_ + k >= len_ && !ended_) Fill();
    return pos_ + k < len_ ? static_cast<uint8_t>(buf_[pos_ + k]) : -1;
  }
  int Take() {
    int b = Peek(0);
    if (b >= 0) ++pos_;
    return b;
  }

 private:
  void Fill() {
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, len_ - pos_);
      len_ -= pos_;
      pos_ = 0;
    }
    ssize_t n = read(STDIN_FILENO, buf_ + len_, sizeof buf_ - len_);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      ended_ = true;
      return;
    }
    len_ += static_cast<std::size_t>(n);
  }

  char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// The length of the well-formed UTF-8 character that starts with b0, just taken, and
// goes on with the input's next bytes; 0 if they form none.
std::size_t Utf8Length(Input& in, int b0) {
  return WellFormedUtf8Length([&](std::size_t k) { return k == 0 ? b0 : in.Peek(k - 1); });
}

// One line per executed cell: step, column, row, glyph, stack depth and the values
// from the top down, tab-separated. The glyph is the screen's, in UTF-8 even with
// --raw, so that no cell's byte can break a line or a field.
class Tracer {
 public:
  static constexpr int kTopValues = 8;
  explicit Tracer(int fd) : sink_(fd, "трассу") {}

  void operator()(uint64_t step, const Machine& m, uint8_t c) {
    std::string& out = sink_.buffer();
    char head[64];
    int n = std::snprintf(head, sizeof head, "%llu\t%d\t%d\t", static_cast<unsigned long long>(step), m.IpX, m.IpY);
    out.append(head, static_cast<std::size_t>(n));
    AppendUtf8(out, kCp866ToUnicode[c]);
    int depth = m.Stack.Count();
    out += '\t';
    out += std::to_string(depth);
    out += '\t';
    for (int i = 1; i <= depth && i <= kTopValues; ++i) {
      if (i > 1) out += ' ';
      out += std::to_string(m.Stack.Slot(i));
    }
    out += '\n';
    sink_.FlushIfFull();
  }
  void Flush() { sink_.Flush(); }

 private:
  Sink sink_;
};

class RunnerHost {
 public:
  RunnerHost(Machine& m, bool raw, Tracer* tracer) : m_(m), raw_(raw), tracer_(tracer) {}

  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m_.OutputLine); }
  // Out of line, like the input below: kept out of the run loop, which then has
  // fewer calls to keep its registers across.
  [[gnu::noinline]] void Printed(std::string_view bytes) {
    std::string& out = out_.buffer();
    if (raw_) {
      out.append(bytes);
    } else {
      for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 128)
          out += ch;
        else
          AppendUtf8(out, kCp866ToUnicode[b]);
      }
    }
    if (tracer_ != nullptr) {
      // The trace and the output keep their order where both go to one terminal.
      tracer_->Flush();
      out_.Flush();
    }
    out_.FlushIfFull();
  }

  // "&": the next line of stdin that holds a number.
  [[gnu::noinline]] std::optional<uint8_t> ReadNumber() {
    Flush();
    std::string line;
    while (ReadLine(line)) {
      bool blank = false;
      if (auto v = ParseIntegerLine(line, blank)) return static_cast<uint8_t>(static_cast<uint32_t>(*v) & 0xFF);
    }
    return std::nullopt;
  }

  // "~": one character of stdin; a line end reads as 13, as Enter does.
  [[gnu::noinline]] std::optional<uint8_t> ReadChar() {
    Flush();
    for (;;) {
      int c = in_.Take();
      if (c < 0) return std::nullopt;
      if (c == '\r') {
        if (in_.Peek(0) == '\n') in_.Take();
        return 13;
      }
      if (c == '\n') return 13;
      if (raw_ || c < 0x80) return static_cast<uint8_t>(c);
      std::size_t n = Utf8Length(in_, c);
      if (n == 0) continue;  // a byte that starts no character is skipped alone
      std::string seq(1, static_cast<char>(c));
      for (std::size_t k = 1; k < n; ++k) seq += static_cast<char>(in_.Take());
      std::size_t i = 0;
      if (auto b = UnicodeToCp866(DecodeUtf8(seq, i))) return *b;
      // A character code page 866 lacks is passed over.
    }
  }

  void Flush() {
    if (tracer_ != nullptr) tracer_->Flush();
    out_.Flush();
  }

 private:
  // A line of at most as many bytes as the console's line input takes; the rest of a
  // longer line is skipped, so an endless line costs no memory.
  bool ReadLine(std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = in_.Take()) >= 0 && c != '\n') {
      any = true;
      if (line.size() < static_cast<std::size_t>(kLineMax)) line += static_cast<char>(c);
    }
    return c >= 0 || any;
  }

  Machine& m_;
  bool raw_;
  Tracer* tracer_;
  Sink out_{STDOUT_FILENO, "вывод"};
  Input in_;
};

static_assert(RunHost<RunnerHost> && !InteractiveHost<RunnerHost>);

struct TraceFile {
  int fd = -1;
  int error = 0;           // errno or a program file code, when fd is -1
  bool isProgram = false;  // refused: it is the program file itself
};

// The trace file, open for writing and empty. It is emptied only once it is known not
// to be the program file (under any name), which the trace would otherwise replace. A
// pipe without a reader is waited for as the loader waits for one without a writer,
// kSpecialFileWaitMs at most; once open, writes to it block as to any file.
TraceFile OpenTraceFile(const std::string& path, const struct stat* program) {
  TraceFile t;
  const uint64_t deadline = MonotonicMs() + kSpecialFileWaitMs;
  for (;;) {
    t.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (t.fd >= 0) break;
    if (errno == EINTR) continue;
    t.error = errno;
    if (t.error != ENXIO) return t;  // ENXIO: a pipe nobody reads yet, or a socket
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      t.error = kErrorNotAFile;
      return t;
    }
    if (MonotonicMs() >= deadline) {
      t.error = kErrorNotReady;
      return t;
    }
    struct timespec pause {
      0, 10 * 1000 * 1000
    };
    nanosleep(&pause, nullptr);
  }
  struct stat st {};
  int flags = 0;
  if (fstat(t.fd, &st) != 0 || (flags = fcntl(t.fd, F_GETFL)) < 0 || fcntl(t.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    t.error = errno;
  } else if (program != nullptr && st.st_dev == program->st_dev && st.st_ino == program->st_ino) {
    t.isProgram = true;
  } else if (S_ISREG(st.st_mode) && ftruncate(t.fd, 0) != 0) {
    t.error = errno;
  } else {
    return t;
  }
  close(t.fd);
  t.fd = -1;
  return t;
}

// Help and version go to stdout, which may fail too.
int PrintToStdout(const char* text) {
  int error = 0;
  if (!WriteAll(STDOUT_FILENO, text, error)) WriteFailed("вывод", error);
  return 0;
}

}  // namespace

int RunnerMain(int argc, char** argv) {
  RunnerOptions options;
  if (ParseError e = ParseRunnerArgs(ArgsOf(argc, argv), options); e.failed()) {
    Fail(e.message);
    std::fputs(kRunnerUsage, stderr);
    return kExitUsage;
  }
  if (options.help) return PrintToStdout(kRunnerHelp);
  if (options.version) return PrintToStdout("setkohod-run " SETKOHOD_VERSION "\n");

  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  const std::string& file = options.file;
  SourceResult source = LoadProgramSource(m, file, options.text);
  std::string shownName = file == "-" ? "stdin" : file;
  if (!source.ok) {
    Fail("не удалось прочитать " + shownName + ": " + source.message);
    return kExitFile;
  }
  if (!source.hint.empty()) Fail(shownName + ": " + source.hint);

  int traceFd = STDERR_FILENO;
  if (!options.traceFile.empty()) {
    // The program as it was read: only a regular file can be overwritten by the trace.
    struct stat programStat {};
    bool regular = (file == "-" ? fstat(STDIN_FILENO, &programStat) : stat(file.c_str(), &programStat)) == 0 &&
                   S_ISREG(programStat.st_mode);
    TraceFile trace = OpenTraceFile(options.traceFile, regular ? &programStat : nullptr);
    if (trace.isProgram) {
      Fail("файл трассы " + options.traceFile + " — это сам файл программы, трасса стёрла бы её");
      std::fputs(kRunnerUsage, stderr);
      return kExitUsage;
    }
    if (trace.fd < 0) {
      Fail("не удалось открыть файл трассы " + options.traceFile + ": " + Cp866ToUtf8(FileErrorReason(trace.error)));
      return kExitFile;
    }
    traceFd = trace.fd;
  }

  uint64_t maxSteps = options.hasMaxSteps ? options.maxSteps : kNoStepLimit;
  RunOutcome outcome;
  auto start = std::chrono::steady_clock::now();
  {
    std::optional<Tracer> tracer;
    if (options.trace) tracer.emplace(traceFd);
    RunnerHost host(m, options.raw, tracer ? &*tracer : nullptr);
    if (tracer)
      outcome = RunObserved(m, host, maxSteps, *tracer);
    else if (options.stats || options.hasMaxSteps)
      // Counting steps costs a little, so only a run that needs the count does it.
      outcome = RunProgram(m, host, maxSteps);
    else
      outcome = RunProgram(m, host);
    host.Flush();
  }
  if (traceFd != STDERR_FILENO && close(traceFd) != 0) WriteFailed("трассу", errno);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.stats) {
    std::fprintf(stderr, "шагов: %llu, секунд: %.3f, шагов в секунду: %.0f\n",
                 static_cast<unsigned long long>(outcome.steps), seconds,
                 seconds > 0 ? static_cast<double>(outcome.steps) / seconds : 0.0);
  }
  std::string cell = "в столбце " + std::to_string(m.IpX) + ", строке " + std::to_string(m.IpY);
  switch (outcome.end) {
    case RunEnd::Halted:
    case RunEnd::Stopped: return 0;
    case RunEnd::DivisionByZero: Fail("деление на ноль " + cell); return kExitRunFailed;
    case RunEnd::InputEnded: Fail("ввод кончился, а программа ждёт его " + cell); return kExitRunFailed;
    case RunEnd::StepLimit:
      Fail("достигнут предел шагов (" + std::to_string(outcome.steps) + ")");
      return kExitStepLimit;
  }
  return kExitRunFailed;
}

}  // namespace setkohod
