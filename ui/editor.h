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
  // The grid came from a text file (--text FILE), so a save writes text; a load from the
  // dialog or a new program makes it a program file again.
  bool TextFile = false;
  // Debugging mode: where its page of keys was scrolled to.
  int16_t KeysTop = 0;
  // Debugging mode: the file last loaded or saved (UTF-8) and its grid, so that the
  // editor's status says whether the grid holds changes not saved; and the editor's
  // own modes.
  std::string FileName;
  std::array<uint8_t, kFieldCells> SavedGrid{};
  bool StatusShown = false;  // F12: the editor's status window in rows 29-50
  bool MovingBlock = false;  // Ctrl-D: the arrows move the selection
  // A debugged run has just ended: Space, the key that went on, types nothing until
  // another key has been pressed.
  bool RunJustEnded = false;
};

// Moves the cursor over the grid, stores typed bytes, runs the program on F9 and
// returns to the menu on F8.
void EditField(App& app);

}  // namespace setkohod
