#pragma once
// The command lines of both programs as plain data: arguments in, options or a usage
// error out, so that the entry points stay small and every case can be tested.
#include <cstdint>
#include <string>
#include <vector>

namespace setkohod {

// Exit statuses the entry points share.
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFile = 2;

struct EditorOptions {
  bool help = false;
  bool version = false;
  bool text = false;             // FILE is an ordinary UTF-8 text
  bool debug = false;            // --debug, -d: debugging mode
  bool terminalColours = false;  // --colours=terminal, for the terminal backend
  bool hasFile = false;
  std::string file;
};

struct RunnerOptions {
  bool help = false;
  bool version = false;
  bool raw = false;
  bool stats = false;
  bool text = false;
  bool trace = false;
  bool hasMaxSteps = false;
  uint64_t maxSteps = 0;
  std::string traceFile;  // empty: the trace goes to stderr
  std::string file;       // "-" is stdin
};

// What went wrong, in UTF-8, without the program's name; empty when nothing did.
struct ParseError {
  std::string message;
  bool failed() const { return !message.empty(); }
};

// args are the arguments after the program's name.
ParseError ParseEditorArgs(const std::vector<std::string>& args, EditorOptions& options);
ParseError ParseRunnerArgs(const std::vector<std::string>& args, RunnerOptions& options);

// A plain decimal number that fits 64 bits: digits only, no sign, no spaces.
bool ParseStepCount(const std::string& text, uint64_t& value);

// The full help (stdout) and the short usage line that follows a usage error (stderr).
extern const char* const kEditorHelp;
extern const char* const kEditorUsage;
extern const char* const kRunnerHelp;
extern const char* const kRunnerUsage;

std::vector<std::string> ArgsOf(int argc, char** argv);

}  // namespace setkohod
