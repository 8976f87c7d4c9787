#pragma once
// The page of debugging mode's keys (F1 in its editor), in the help viewer's style.
#include <cstdint>

#include "console/console.h"
#include "ui/box.h"

namespace setkohod {

// Shows the page until Esc; top is where it was scrolled to, kept between visits.
void ShowDebugKeys(Console& con, int16_t& top, const WindowState& windows);

}  // namespace setkohod
