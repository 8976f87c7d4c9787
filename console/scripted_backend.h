#pragma once
// A backend for tests: a script of keys, a fake clock and the frames it was shown.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace setkohod {

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};
// Thrown where the program would end with an exit code.
struct ProgramExit {
  int code;
};

// The scripted clock moves only in waits: a wait with a timeout lasts all of it and
// takes in at most one item of the script.
class ScriptedBackend : public Backend {
 public:
  // One key: a character code, or an extended key (0 and its scan code).
  ScriptedBackend& Key(uint8_t code);
  ScriptedBackend& Extended(uint8_t scan);
  ScriptedBackend& Text(std::string_view bytes);
  // The next `polls` looks that do not wait find no key; a wait lets all of them pass.
  ScriptedBackend& Idle(int polls);
  ScriptedBackend& CtrlBreak();
  // A text pasted into the terminal: kScanPaste with the text behind it, as the
  // terminal's backend gives it while the debugging mode's editor waits.
  ScriptedBackend& Paste(std::string_view utf8);
  // A mouse report, as the terminal's backend gives it while the editor's keys are on.
  ScriptedBackend& Mouse(MouseEvent e);

  void Present(const Screen& screen) override;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override;
  uint64_t NowMs() override { return now_; }
  [[noreturn]] void Exit(int code) override { throw ProgramExit{code}; }
  void EditorKeys(bool on) override { editorKeys = on; }
  std::string TakePaste() override;
  std::optional<MouseEvent> TakeMouse() override;

  bool Done() const { return script_.empty(); }
  // Once the script is over, this many looks that do not wait end it as a wait would
  // (0: never); so a program that runs for ever without reading keys ends too.
  uint64_t idleLimit = 0;
  uint64_t frames = 0;
  uint32_t bellsRung = 0;
  Screen lastFrame;
  bool keepFrames = false;  // every frame in shown, for tests that follow a run
  std::vector<Screen> shown;
  bool editorKeys = false;  // what the program last asked

 private:
  struct Item {
    enum Kind { kKey, kExtended, kIdle, kBreak, kPaste, kMouse } kind;
    int value;
    std::string text = {};
    MouseEvent mouse = {};
  };
  std::deque<Item> script_;
  std::deque<std::string> pastes_;
  std::deque<MouseEvent> mice_;
  uint64_t now_ = 0;
  uint64_t idlePolls_ = 0;
};

inline ScriptedBackend& ScriptedBackend::Key(uint8_t code) {
  script_.push_back({Item::kKey, code});
  return *this;
}
inline ScriptedBackend& ScriptedBackend::Extended(uint8_t scan) {
  script_.push_back({Item::kExtended, scan});
  return *this;
}
inline ScriptedBackend& ScriptedBackend::Text(std::string_view bytes) {
  for (char ch : bytes) Key(static_cast<uint8_t>(ch));
  return *this;
}
inline ScriptedBackend& ScriptedBackend::Idle(int polls) {
  script_.push_back({Item::kIdle, polls});
  return *this;
}
inline ScriptedBackend& ScriptedBackend::Paste(std::string_view utf8) {
  script_.push_back({Item::kPaste, 0, std::string(utf8)});
  return *this;
}
inline ScriptedBackend& ScriptedBackend::Mouse(MouseEvent e) {
  script_.push_back({Item::kMouse, 0, {}, e});
  return *this;
}
inline ScriptedBackend& ScriptedBackend::CtrlBreak() {
  script_.push_back({Item::kBreak, 0});
  return *this;
}

}  // namespace setkohod
