#include "console/scripted_backend.h"

#include "keys/key_codes.h"

namespace setkohod {

void ScriptedBackend::Present(const Screen& screen) {
  ++frames;
  bellsRung = screen.bells;
  lastFrame = screen;
  if (keepFrames) shown.push_back(screen);
}

PollResult ScriptedBackend::Poll(KeyQueue& keys, int timeoutMs) {
  // A wait with a timeout lasts its whole time on the scripted clock, and at most one
  // scripted item comes in it: so a delay always ends, and keys do not pile up while
  // a slow run waits between its steps.
  if (timeoutMs > 0) now_ += static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (script_.empty()) {
      if (timeoutMs < 0 || (idleLimit != 0 && ++idlePolls_ > idleLimit)) throw ScriptEnded();
      return {};
    }
    Item& item = script_.front();
    switch (item.kind) {
      case Item::kIdle:
        if (timeoutMs != 0) {  // a wait lets the idle time pass
          script_.pop_front();
          if (timeoutMs > 0) return {};
          continue;
        }
        if (--item.value <= 0) script_.pop_front();
        return {};
      case Item::kBreak: script_.pop_front(); return {.ctrlBreak = true};
      case Item::kExtended:
        keys.push_back(0);
        keys.push_back(static_cast<uint8_t>(item.value));
        script_.pop_front();
        return {};
      case Item::kKey:
        keys.push_back(static_cast<uint8_t>(item.value));
        script_.pop_front();
        return {};
      case Item::kMouse:
        keys.push_back(0);
        keys.push_back(kScanMouse);
        mice_.push_back(item.mouse);
        script_.pop_front();
        return {};
      case Item::kPaste:
        keys.push_back(0);
        keys.push_back(kScanPaste);
        pastes_.push_back(std::move(item.text));
        script_.pop_front();
        return {};
    }
  }
}

std::optional<MouseEvent> ScriptedBackend::TakeMouse() {
  if (mice_.empty()) return std::nullopt;
  MouseEvent e = mice_.front();
  mice_.pop_front();
  return e;
}

std::string ScriptedBackend::TakePaste() {
  if (pastes_.empty()) return {};
  std::string text = std::move(pastes_.front());
  pastes_.pop_front();
  return text;
}

}  // namespace setkohod
