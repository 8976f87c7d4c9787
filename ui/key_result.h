#pragma once
// What a key handler did with a key, for the one loop that reads keys: each key is
// handled in one place, and the loop knows what is left to do.
#include <cstdint>

namespace setkohod {

enum class KeyResult : uint8_t {
  Handled,  // done, the screen as it should be
  Ignored,  // not this handler's key: the next one may take it
  Leave,    // the screen is left (the menu, the end of a run)
  Redraw,   // done, and the screen's own drawing is due again
};

}  // namespace setkohod
