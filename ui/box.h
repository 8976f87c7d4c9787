#pragma once
#include <string_view>

#include "ui/app.h"

namespace setkohod {

// A window: spaces on BoxColor framed by a double line, the title in the top edge and
// the button strip at its right end. Leaves white on BoxColor current.
void DrawBox(App& app, int x, int y, int w, int h, int titleOffset, std::string_view title);

}  // namespace setkohod
