#pragma once
// Where the program named on a command line comes from: a program file, an ordinary
// text file (--text) or, for the runner, stdin ("-").
#include <string>

#include "interpreter/machine.h"

namespace setkohod {

struct SourceResult {
  bool ok = true;
  std::string message;  // UTF-8, for stderr: why the program could not be read
  std::string hint;     // UTF-8, for stderr: a note that does not stop the load
};

// path "-" reads stdin to its end. On failure the grid is left as it was.
SourceResult LoadProgramSource(Machine& m, const std::string& path, bool text);

// Program files end their lines in CR; a file with LF bytes and not one CR is most
// likely an ordinary text file.
bool LooksLikeText(std::string_view bytes);

}  // namespace setkohod
