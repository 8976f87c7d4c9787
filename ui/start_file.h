#pragma once
// The program named on the command line, loaded before the first menu.
#include <string>

#include "console/console.h"
#include "files/program_file.h"
#include "interpreter/machine.h"
#include "ui/editor.h"

namespace setkohod {

// Puts grid into the machine and the path into the line input's memory, so that
// Ctrl-F in the load and save dialogs brings it back whole, as if it had been typed.
// text: the grid came from a text file (--text), which saves then write again.
void StartWithFile(Console& con, Machine& m, LoadedFile& file, const Grid& grid, const std::string& path, bool text);

}  // namespace setkohod
