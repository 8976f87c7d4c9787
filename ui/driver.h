#pragma once
#include <cstdint>

#include "ui/app.h"

namespace setkohod {

// Start-up and the main loop; ends the program through the menu's last item.
// fieldLoaded: the grid already holds a program, shown before the first menu.
[[noreturn]] void ProgramDriver(App& app, bool fieldLoaded = false);
// The start-up steps before the first menu.
void StartUp(App& app);
// Draws the menu window and returns the item (1-6) chosen with Enter.
uint8_t MainMenu(App& app);
void NewProgram(App& app);
void DrawOutputFrame(App& app);

}  // namespace setkohod
