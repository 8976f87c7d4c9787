#pragma once
#include "ui/app.h"

namespace setkohod {

// Moves the cursor over the grid, stores typed bytes, runs the program on F9 and
// returns to the menu on F8.
void EditField(App& app);

}  // namespace setkohod
