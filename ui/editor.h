#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "interpreter/machine.h"

namespace setkohod {

struct App;

// The editor's own state.
struct EditorState {
  uint8_t CursorX = 0;
  uint8_t CursorY = 0;
  // The last key code read, by the editor, the help viewer or a run.
  uint8_t LastKey = 0;
};

// The file the grid was last loaded from or saved to (UTF-8) and its grid, so that
// debugging mode's editor says whether the grid holds changes not saved and its quit
// asks; and its form: from a text file (--text FILE), a save writes text; a load from
// the dialog or a new program makes it a program file again.
struct LoadedFile {
  bool TextFile = false;
  std::string FileName;
  std::array<uint8_t, kFieldCells> SavedGrid{};
};

// Moves the cursor over the grid, stores typed bytes, runs the program on F9 and
// returns to the menu on F8.
void EditField(App& app);

}  // namespace setkohod
