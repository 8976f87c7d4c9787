#pragma once
// Program files: 25 lines of 80 raw cell bytes, each ended by CR LF. Reading is
// lenient (CR, CR LF, Ctrl-Z, short and missing lines); errors come back as values.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/machine.h"

namespace setkohod {

using Grid = std::array<uint8_t, kFieldCells>;

// 0 on success, else an errno value or one of the codes below.
struct FileStatus {
  int error = 0;
  bool ok() const { return error == 0; }
};
// A file whose 25 lines do not end within this many bytes is refused rather than
// read for ever (a device that never ends a line, say).
inline constexpr std::size_t kMaxProgramFileRead = 16u << 20;
inline constexpr int kErrorEndless = -1;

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
std::string FormatProgram(const Grid& grid);

// path is the name the file system gets (UTF-8). A failed load leaves the grid as it was;
// a failed save leaves an existing file as it was and no temporary file behind.
FileStatus LoadProgram(Machine& m, const std::string& path);
FileStatus SaveProgram(const Machine& m, const std::string& path);

}  // namespace setkohod
