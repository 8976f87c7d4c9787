#pragma once
#include <cstdint>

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
};

// Moves the cursor over the grid, stores typed bytes, runs the program on F9 and
// returns to the menu on F8.
void EditField(App& app);

}  // namespace setkohod
