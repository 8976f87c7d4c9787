/*
 * Turns the arguments of the editor and the runner into option structs, and holds the help and
 * usage texts of both. Each parser walks its list once from left to right, writes into the
 * caller's struct as it goes and returns at the first error, so after a failure the struct may be
 * partly filled. Rules that depend on several arguments are checked after the walk, which keeps
 * them independent of the order of keys. The two parsers share the helpers that tell keys from
 * operands and accept the single file name.
 */
#include "app/command_line.h"

#include <limits>
#include <string_view>

namespace setkohod {

const char* const kEditorHelp =
    "Использование: setkohod [--debug] [--text] [--colours=terminal] [ФАЙЛ]\n"
    "Полноэкранный редактор и пошаговый интерпретатор Befunge.\n"
    "  ФАЙЛ       загрузить программу при запуске\n"
    "  --text     ФАЙЛ — обычный текст в UTF-8 (строки через LF или CR LF)\n"
    "  --colours=terminal\n"
    "             цвета темы терминала вместо палитры DOS\n"
    "  -d, --debug  режим отладки и всех дополнений: точки останова, шаги вперёд\n"
    "               и назад; в редакторе отмена, блоки, вставка, поиск\n"
    "  --help     эта справка\n"
    "  --version  версия\n"
    "  --         дальше не ключи, а имя файла\n"
    "Коды выхода: 0 выход из меню, 1 неверный вызов, 2 файл не прочитан,\n"
    "255 Ctrl-C.\n";

const char* const kEditorUsage =
    "Использование: setkohod [--debug] [--text] [--colours=terminal] [ФАЙЛ]; подробнее: setkohod --help\n";

const char* const kRunnerHelp =
    "Использование: setkohod-run [КЛЮЧИ] ФАЙЛ\n"
    "Выполняет программу на Befunge из файла СЕТКОХОДа до команды \"@\".\n"
    "ФАЙЛ \"-\" — программа из stdin (тогда ввод для \"&\" и \"~\" пуст).\n"
    "  --raw          выводить байты как есть, в кодировке 866 (иначе UTF-8)\n"
    "  --text         ФАЙЛ — обычный текст в UTF-8 (строки через LF или CR LF)\n"
    "  --max-steps N  остановиться после N выполненных ячеек (код выхода 4)\n"
    "  --stats        шаги, секунды и шаги в секунду на stderr\n"
    "  --trace        строка на каждую выполненную ячейку на stderr: шаг, столбец,\n"
    "                 строка, знак, глубина стека и его верхние значения\n"
    "  --trace-file F то же в файл F\n"
    "  --help         эта справка\n"
    "  --version      версия\n"
    "  --             дальше не ключи, а имя файла\n"
    "Ввод: \"&\" читает число из строки stdin, \"~\" читает один символ.\n"
    "Коды выхода: 0 \"@\", 1 неверный вызов, 2 файл не прочитан,\n"
    "3 ошибка выполнения, 4 достигнут предел шагов, 5 вывод не записан.\n";

const char* const kRunnerUsage = "Использование: setkohod-run [КЛЮЧИ] ФАЙЛ; подробнее: setkohod-run --help\n";

// Starts at 1 to leave out the program's name; an argc of 0 or 1 gives an empty list.
std::vector<std::string> ArgsOf(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Writes value only on success, so a rejected text leaves the caller's number as it was.
bool ParseStepCount(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    auto d = static_cast<uint64_t>(ch - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With v =
    // 1844674407370955161, a next digit 5 gives the bound 1844674407370955161 and passes, reaching
    // the maximum exactly; a 6 lowers the bound to 1844674407370955160 and is refused.
    if (v > (kMax - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

namespace {

// A lone "-" and an empty string count as operands, not keys.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

ParseError Unknown(const std::string& arg) { return {"неизвестный ключ " + arg}; }

// The one file operand; a second one is an error.
ParseError TakeFile(const std::string& arg, bool& has, std::string& file) {
  if (has) return {"нужен ровно один файл"};
  // The flag, not an empty name, records that a file was given, so an empty argument also uses up
  // the one place.
  has = true;
  file = arg;
  return {};
}

}  // namespace

ParseError ParseEditorArgs(const std::vector<std::string>& args, EditorOptions& options) {
  bool optionsEnd = false;
  for (const std::string& arg : args) {
    if (!optionsEnd && IsOption(arg)) {
      // Keys are compared whole here, so "--text=1" ends up as an unknown key.
      if (arg == "--") {
        optionsEnd = true;
      } else if (arg == "--help") {
        options.help = true;
      } else if (arg == "--version") {
        options.version = true;
      } else if (arg == "--text") {
        options.text = true;
      } else if (arg == "--debug" || arg == "-d") {
        options.debug = true;
      } else if (arg == "--colours=terminal") {
        options.terminalColours = true;
      } else {
        return Unknown(arg);
      }
    } else if (!optionsEnd && arg == "-") {
      // The full-screen program reads its keys from the terminal, so stdin cannot
      // also hold the program.
      return {"программу из stdin читает только setkohod-run"};
    } else {
      ParseError e = TakeFile(arg, options.hasFile, options.file);
      if (e.failed()) return e;
    }
  }
  // Waits for the end of the loop, since --text may stand before or after its file.
  if (options.text && !options.hasFile && !options.help && !options.version) return {"--text ждёт файл"};
  return {};
}

ParseError ParseRunnerArgs(const std::vector<std::string>& args, RunnerOptions& options) {
  // Both trace keys set options.trace, so traceToStderr remembers that the plain one was given,
  // for the check after the loop.
  bool optionsEnd = false, hasFile = false, traceToStderr = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnd && IsOption(arg)) {
      std::string_view name = arg;
      std::string value;
      bool hasValue = false;
      // Splits at the first "=" only: "--trace-file=a=b" gives the name "--trace-file" and the
      // value "a=b". Keys with a single dash stay whole.
      if (std::size_t eq = name.find('='); eq != std::string_view::npos && name.substr(0, 2) == "--") {
        value = arg.substr(eq + 1);
        name = name.substr(0, eq);
        hasValue = true;
      }
      // Without "=", takes the next argument whatever it looks like and moves the loop's own
      // index, so the value is not parsed again as a key or file. In "--max-steps --stats" the
      // value is "--stats", which ParseStepCount then rejects.
      auto takeValue = [&](const char* what) -> ParseError {
        if (hasValue) return {};
        if (i + 1 >= args.size()) return {std::string(name) + " ждёт " + what};
        value = args[++i];
        return {};
      };
      // Even "--raw=" is refused: hasValue records the "=", not the length of what follows.
      auto noValue = [&](bool& flag) -> ParseError {
        if (hasValue) return {"ключ " + std::string(name) + " без значения"};
        flag = true;
        return {};
      };
      ParseError e;
      if (name == "--") {
        if (hasValue) return Unknown(arg);
        optionsEnd = true;
      } else if (name == "--help") {
        e = noValue(options.help);
      } else if (name == "--version") {
        e = noValue(options.version);
      } else if (name == "--raw") {
        e = noValue(options.raw);
      } else if (name == "--stats") {
        e = noValue(options.stats);
      } else if (name == "--text") {
        e = noValue(options.text);
      } else if (name == "--trace") {
        e = noValue(traceToStderr);
        options.trace = true;
      } else if (name == "--trace-file") {
        e = takeValue("имя файла");
        // An empty name must stop here, because an empty traceFile means stderr and would also
        // slip past the conflict check below.
        if (!e.failed() && value.empty()) e = {"--trace-file ждёт имя файла"};
        options.trace = true;
        options.traceFile = value;
      } else if (name == "--max-steps") {
        e = takeValue("число шагов");
        if (!e.failed() && !ParseStepCount(value, options.maxSteps))
          e = {"--max-steps ждёт целое число шагов от 0 до 18446744073709551615, а не \"" + value + "\""};
        // Kept apart from the number because 0 is itself a valid limit.
        options.hasMaxSteps = true;
      } else {
        return Unknown(arg);
      }
      if (e.failed()) return e;
    } else {
      ParseError e = TakeFile(arg, hasFile, options.file);
      if (e.failed()) return e;
    }
  }
  // One trace, one place: taking either silently would hide that the other is ignored.
  if (traceToStderr && !options.traceFile.empty())
    return {"--trace и --trace-file вместе нельзя: трасса идёт либо на stderr, либо в файл"};
  // Help and version need no file, but a bad key beside them has already failed in the loop.
  if (!hasFile && !options.help && !options.version) return {"не указан файл программы"};
  return {};
}

}  // namespace setkohod
