#pragma once
#include <cstdint>

#include "ui/app.h"

namespace setkohod {

// Start-up and the main loop; ends the program through the menu's last item.
// fieldLoaded: the grid already holds a program, shown before the first menu.
[[noreturn]] void ProgramDriver(App& app, bool fieldLoaded = false);
// The start-up steps before the first menu.
void StartUp(App& app);
// The main menu's items, top to bottom.
enum class MenuItem : uint8_t {
  Work = 1,  // the editor
  Load,      // the load dialog
  Save,      // the save dialog
  New,       // an empty grid, then the editor
  Help,      // the help viewer
  Quit,      // the end of the program
};

// Draws the menu window and returns the item chosen with Enter.
// mouse (debugging mode): a click on an item chooses it.
MenuItem MainMenu(Console& con, const WindowState& windows, bool mouse = false);
// An empty grid, to be saved as a program file.
void NewProgram(Console& con, Machine& m, LoadedFile& file);
void DrawOutputFrame(Console& con);

}  // namespace setkohod
