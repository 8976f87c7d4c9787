#pragma once
// The recovery file: when Ctrl-C or a signal (a crash too) ends the program while the grid
// holds changes not yet saved, the grid is written as a program file first. The writing
// may happen in a signal handler, where only async-signal-safe calls are allowed, so
// everything it needs (the paths, the grid to compare with) is prepared here in advance.
#include <string>

#include "files/program_file.h"
#include "interpreter/machine.h"

namespace setkohod {

// Watches m, which must live until the program ends. Until a file is noted, the empty
// grid is what nothing lost looks like, and the recovery file is setkohod.save in the
// current folder, else in the home folder (HOME, else the account's).
void RecoveryWatch(const Machine& m);
// After a load or save of path (or a file loaded at start-up): the grid now matches
// that file, and the recovery file goes beside it (its name with ".save" added).
void RecoveryNoteFile(const std::string& path, const Grid& grid);

// While a run goes on, "p" may change the grid; the user's program is its backup then.
class RecoveryRun {
 public:
  RecoveryRun();
  ~RecoveryRun();
  RecoveryRun(const RecoveryRun&) = delete;
  RecoveryRun& operator=(const RecoveryRun&) = delete;
};
bool RecoveryRunUnderWay();

inline constexpr int kRecoveryWritten = 0;
inline constexpr int kRecoveryNothingLost = -1;
inline constexpr int kRecoveryFailed = -2;
// Writes the grid, when it holds changes not yet saved, to a new file in the first
// folder that can take one: NAME.save, or NAME.2.save ... NAME.99.save where earlier
// rescues are, so that none ever replaces another. Async-signal-safe.
int RecoveryWriteFile();
// The file the last RecoveryWriteFile wrote, empty if none; async-signal-safe.
const char* RecoveryWrittenPath();

// The abnormal end: removes a save's temporary file, writes the recovery file and says
// on stderr where it went. Async-signal-safe; the terminal must be restored already.
void RecoveryOnAbnormalExit();

}  // namespace setkohod
