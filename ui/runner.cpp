/*
 * Runs a Befunge program from a file with no screen, on stdin and stdout. RunnerMain reads the
 * arguments, loads the machine and gives RunProgram a RunnerHost, which the interpreter calls for
 * input and output. The host gathers output in a buffer and flushes it before each read, when it
 * grows large and when it is destroyed. How the run ended then decides the message on stderr and
 * the exit code.
 */
#include "ui/runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/cp866.h"
#include "interpreter/program_file.h"
#include "interpreter/run.h"
#include "ui/dialogs.h"

namespace setkohod {

namespace {

constexpr const char* kUsage =
    "Использование: setkohod-run [--raw] [--max-steps N] [--stats] ФАЙЛ\n"
    "Выполняет программу на Befunge из файла СЕТКОХОДа до команды \"@\".\n"
    "  --raw          выводить байты как есть, в кодировке 866 (иначе UTF-8)\n"
    "  --max-steps N  остановиться после N выполненных ячеек (код выхода 4)\n"
    "  --stats        шаги, секунды и шаги в секунду на stderr\n"
    "  --help         эта справка\n"
    "  --version      версия\n"
    "Ввод: \"&\" читает число из строки stdin, \"~\" читает один символ.\n"
    "Коды выхода: 0 \"@\", 1 неверный вызов, 2 файл не прочитан,\n"
    "3 ошибка выполнения, 4 достигнут предел шагов.\n";

// The counterpart of the editor's ScreenHost: drawing and delays do nothing, and ReadKey reports
// 0.
class RunnerHost {
 public:
  static constexpr bool kInteractive = false;
  RunnerHost(Machine& m, bool raw) : m_(m), raw_(raw) {}
  // Writes out what is still in the buffer, so the host must be gone before anything is reported
  // about the run.
  ~RunnerHost() { Flush(); }

  uint8_t ReadKey() { return 0; }
  void Delay(uint16_t) {}
  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m_.OutputLine); }
  // Out of line, like the input below: kept out of the run loop, which then has
  // fewer calls to keep its registers across.
  [[gnu::noinline]] void Printed(std::string_view bytes) {
    if (raw_) {
      out_.append(bytes);
    } else {
      for (char ch : bytes) {
        // Made unsigned before the comparison and the table index, since a plain char may be
        // negative from 128 up. Byte 0x80, for example, goes out as the two UTF-8 bytes D0 90.
        auto b = static_cast<uint8_t>(ch);
        if (b < 128)
          out_ += ch;
        else
          AppendUtf8(out_, kCp866ToUnicode[b]);
      }
    }
    if (out_.size() >= (1u << 16)) Flush();
  }

  // "&": the next line of stdin that holds a number.
  [[gnu::noinline]] std::optional<uint8_t> ReadNumber() {
    // Shows a prompt printed so far before the program waits for its answer.
    Flush();
    std::string line;
    while (ReadLine(line)) {
      bool blank = false;
      // Only the low eight bits are kept: 300 gives 44 and -1 gives 255. A line that is no number
      // is skipped and the next one read.
      if (auto v = ParseIntegerLine(line, blank)) return static_cast<uint8_t>(static_cast<uint32_t>(*v) & 0xFF);
    }
    return std::nullopt;
  }

  // "~": one character of stdin; a line end reads as 13, as Enter does.
  [[gnu::noinline]] std::optional<uint8_t> ReadChar() {
    Flush();
    for (;;) {
      int c = std::getchar();
      if (c == EOF) return std::nullopt;
      if (c == '\r') {
        // CR LF counts as one line end. After a lone CR the byte read ahead is put back for the
        // next call.
        int next = std::getchar();
        if (next != '\n' && next != EOF) std::ungetc(next, stdin);
        return 13;
      }
      if (c == '\n') return 13;
      // ASCII is the same in both encodings, and in raw mode a byte is already in code page 866.
      if (raw_ || c < 0x80) return static_cast<uint8_t>(c);
      std::string seq(1, static_cast<char>(c));
      // The lead byte tells how many bytes follow: 0xD0 takes one more, 0xE2 two. The whole
      // character is read before decoding, so D0 90 gives the single byte 0x80.
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      for (int k = 0; k < extra; ++k) {
        int next = std::getchar();
        if (next == EOF) break;
        seq += static_cast<char>(next);
      }
      std::size_t i = 0;
      if (auto b = UnicodeToCp866(DecodeUtf8(seq, i))) return *b;
      // A character code page 866 lacks is passed over.
    }
  }

  [[gnu::noinline]] void Flush() {
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
    std::fflush(stdout);
  }

 private:
  static bool ReadLine(std::string& line) {
    line.clear();
    // An int, since EOF has to differ from all 256 byte values.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a line end still counts; false means the input ended with nothing read.
    return c != EOF || !line.empty();
  }

  Machine& m_;
  bool raw_;
  std::string out_;
};

void Fail(const std::string& message) {
  std::string text = "setkohod-run: " + message + "\n";
  std::fputs(text.c_str(), stderr);
}

std::string Utf8(std::string_view cp866) { return Cp866ToUtf8(cp866); }

}  // namespace

int RunnerMain(int argc, char** argv) {
  bool raw = false, stats = false;
  uint64_t maxSteps = kNoStepLimit;
  const char* file = nullptr;
  // Options may stand before or after the file. The first argument that is refused, or --help or
  // --version, ends the program at once.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("setkohod-run 1.0.1");
      return 0;
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg == "--stats") {
      stats = true;
    } else if (arg == "--max-steps") {
      char* end = nullptr;
      // strtoull would accept a minus sign and wrap the value round, so the sign is refused
      // beforehand. The comma sets maxSteps and end before *end is tested, which refuses "10x".
      if (i + 1 >= argc || argv[i + 1][0] == '-' || (maxSteps = std::strtoull(argv[i + 1], &end, 10), *end != '\0')) {
        Fail("--max-steps ждёт целое число шагов");
        return 1;
      }
      // Steps over the number, or it would be taken for the file.
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("неизвестный ключ " + std::string(arg) + "; см. --help");
      return 1;
    } else if (file == nullptr) {
      // A lone "-" also comes here, as a file name.
      file = argv[i];
    } else {
      Fail("нужен ровно один файл; см. --help");
      return 1;
    }
  }
  if (file == nullptr) {
    Fail("не указан файл программы; см. --help");
    return 1;
  }

  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  FileStatus status = LoadProgram(m, file);
  if (!status.ok()) {
    Fail("не удалось прочитать " + std::string(file) + ": " + Utf8(FileErrorReason(status.error)));
    return 2;
  }

  RunOutcome outcome;
  // A steady clock, so setting the system time during a run does not spoil the measure.
  auto start = std::chrono::steady_clock::now();
  {
    // The block ends the host's life, and with it the last flush, before the time is taken and any
    // message is written.
    RunnerHost host(m, raw);
    // Counting steps costs a little, so only a run that needs the count does it.
    outcome = stats || maxSteps != kNoStepLimit ? RunProgram(m, host, maxSteps) : RunProgram(m, host);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (stats) {
    // A run too short for the clock gives 0 seconds, and the speed is then shown as 0 instead of
    // being divided.
    std::fprintf(stderr, "шагов: %llu, секунд: %.3f, шагов в секунду: %.0f\n",
                 static_cast<unsigned long long>(outcome.steps), seconds,
                 seconds > 0 ? static_cast<double>(outcome.steps) / seconds : 0.0);
  }
  // The pointer's place where the run ended, counted from 1 as in the editor.
  std::string cell = "в столбце " + std::to_string(m.IpX) + ", строке " + std::to_string(m.IpY);
  switch (outcome.end) {
    case RunEnd::Halted:
    case RunEnd::Stopped:
      return 0;
    case RunEnd::DivisionByZero:
      Fail("деление на ноль " + cell);
      return 3;
    case RunEnd::InputEnded:
      Fail("ввод кончился, а программа ждёт его " + cell);
      return 3;
    case RunEnd::StepLimit:
      Fail("достигнут предел шагов (" + std::to_string(outcome.steps) + ")");
      return 4;
  }
  // An end not listed above counts as an error of the run.
  return 3;
}

}  // namespace setkohod
