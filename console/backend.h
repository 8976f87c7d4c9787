#pragma once
// The one seam to the host: it shows a Screen, delivers key codes, sleeps and tells the time.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/key.h"
#include "console/screen.h"

namespace setkohod {

// DOS key codes waiting to be read: one byte each, an extended key as 0 then its scan code.
using KeyQueue = std::deque<uint8_t>;

struct PollResult {
  bool ctrlBreak = false;  // Ctrl-C was pressed
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the screen as one frame and rings the bells rung since the last frame.
  virtual void Present(const Screen& screen) = 0;
  // Waits up to timeoutMs (0: just looks, -1: until something comes) and appends
  // whatever keys arrived to keys.
  virtual PollResult Poll(KeyQueue& keys, int timeoutMs) = 0;
  virtual uint64_t NowMs() = 0;
  // Debugging mode's editor, while it waits for keys: Ctrl and Shift with an arrow come
  // as keys of their own (kScanCtrlLeft, kScanShiftLeft, ...) and a text pasted into
  // the terminal as one kScanPaste, its text from TakePaste. Hosts that cannot tell
  // them keep giving plain keys.
  virtual void EditorKeys(bool /*on*/) {}
  // The oldest text pasted that no kScanPaste has taken yet (UTF-8); empty when none.
  virtual std::string TakePaste() { return {}; }
  // While the editor's keys are on, mouse reports come too, each as kScanMouse; its
  // event here, oldest first (none when none waits).
  virtual std::optional<MouseEvent> TakeMouse() { return std::nullopt; }
  // Ends the program: gives the host back and exits with code.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace setkohod
