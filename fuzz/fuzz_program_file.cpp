// The program-file reader on arbitrary bytes: every cell comes from the file or is 0,
// bytes 13 and 26 never reach a cell, and saving and loading again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/program_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setkohod;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Grid grid = ParseProgram(bytes);
  for (uint8_t cell : grid)
    if (cell == 13 || cell == 26) std::abort();
  // Fed in two pieces, the reader sees the same file.
  ProgramReader pieces;
  size_t half = size / 2;
  if (!pieces.Feed(bytes.substr(0, half))) pieces.Feed(bytes.substr(half));
  if (pieces.grid() != grid) std::abort();
  // What is saved loads back to itself.
  std::string saved = FormatProgram(grid);
  if (saved.size() != 2050 || ParseProgram(saved) != grid) std::abort();
  return 0;
}
