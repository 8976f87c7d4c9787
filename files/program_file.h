#pragma once
// Program files: 25 lines of 80 raw cell bytes, each ended by CR LF. Reading is
// lenient (CR, CR LF, Ctrl-Z, short and missing lines); errors come back as values.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "interpreter/machine.h"
#include "keys/signal_safe.h"

namespace setkohod {

// 0 on success, else an errno value or one of the codes below.
struct FileStatus {
  int error = 0;
  bool ok() const { return error == 0; }
};
// A pipe or device whose 25 lines do not end within this many bytes is refused rather
// than read for ever (a device that never ends a line, say). A regular file ends, so it
// is read up to its 25th line whatever its length.
inline constexpr std::size_t kMaxProgramFileRead = 16u << 20;
// How long a pipe or device may keep a load or save waiting, all in all.
inline constexpr int kSpecialFileWaitMs = 3000;

inline constexpr int kErrorEndless = -1;
// A pipe without a partner, or a device with nothing to give or take within the wait.
inline constexpr int kErrorNotReady = -2;
// A terminal: what it gives is the user's typing, and what it takes would land on the
// screen, so it is never a program file.
inline constexpr int kErrorTerminal = -3;
// Cannot hold a program: a socket, or a disk device that a save would overwrite.
inline constexpr int kErrorNotAFile = -4;
// A symbolic link in a sticky, world-writable folder that belongs neither to the user
// nor to the folder's owner: somebody else may have planted it to redirect the save.
inline constexpr int kErrorForeignLink = -5;

// Reads a grid from bytes, fed in pieces, by the loading rules.
class ProgramReader {
 public:
  // Takes bytes; returns true once the grid is complete and nothing more is needed.
  bool Feed(std::string_view bytes);
  bool Done() const { return done_; }
  const Grid& grid() const { return grid_; }

 private:
  Grid grid_{};
  int row_ = 0;
  int col_ = 0;
  bool afterCr_ = false;
  bool done_ = false;
};

Grid ParseProgram(std::string_view bytes);
// The bytes of a program file: 25 lines of 80 cells, each ended by CR LF.
inline constexpr std::size_t kProgramFileBytes = kFieldHeight * (kFieldWidth + 2);
std::string FormatProgram(const Grid& grid);
// The same bytes into out, which holds kProgramFileBytes: no allocation, for a signal
// handler.
void FormatProgramInto(const Grid& grid, char* out);

// path is the name the file system gets (UTF-8). A failed load leaves the grid as it was;
// a failed save leaves an existing file as it was and no temporary file behind. Neither
// waits for a pipe or device longer than kSpecialFileWaitMs.
FileStatus LoadProgram(Machine& m, const std::string& path);
// Reads the file at path by the same rules as LoadProgram (no waiting for ever, no
// terminal), handing its bytes to take until take returns true or the file ends. A pipe
// or device that gives endlessAfter bytes and is not done is kErrorEndless.
FileStatus ReadFileBytes(const std::string& path, std::size_t endlessAfter,
                         const std::function<bool(std::string_view)>& take);
FileStatus SaveProgram(const Machine& m, const std::string& path);
// Writes bytes to path as SaveProgram writes a program file, by the same rules.
FileStatus SaveFile(std::string_view bytes, const std::string& path);

// Removes the temporary file of a save that a signal has cut short. Async-signal-safe,
// for the terminate path of a signal handler; does nothing when no save is under way.
void RemoveUnfinishedSave();

}  // namespace setkohod
