#include "ui/start_file.h"

#include <algorithm>

#include "keys/cp866.h"

namespace setkohod {

void StartWithFile(Console& con, Machine& m, LoadedFile& file, const Grid& grid, const std::string& path, bool text) {
  m.Playfield = grid;
  file.TextFile = text;
  file.FileName = path;
  file.SavedGrid = grid;
  // The dialogs name files by their typed code page 866 bytes in UTF-8; a path that
  // does not come back the same way, or that line input could not hold, is not offered.
  std::string typed = Utf8ToCp866(path);
  bool typeable = std::all_of(typed.begin(), typed.end(), [](char ch) { return static_cast<uint8_t>(ch) >= 32; });
  if (!typeable || typed.size() > static_cast<std::size_t>(kLineMax) || Cp866ToUtf8(typed) != path) return;
  std::copy(typed.begin(), typed.end(), con.lineBuffer);
  con.lineStored = static_cast<int>(typed.size());
}

}  // namespace setkohod
