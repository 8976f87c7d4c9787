#pragma once
// The console realised in a real terminal through ncursesw.
#include <cstdint>
#include <optional>
#include <vector>

#include "console/backend.h"

namespace setkohod {

class TerminalBackend : public Backend {
 public:
  // Enters curses mode; on failure prints a Russian message and exits with status 1.
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Screen& screen) override;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override;
  uint64_t NowMs() override;
  [[noreturn]] void Exit(int code) override;

 private:
  void Repaint();
  void ShowSizeNotice();
  bool LargeEnough() const;

  Screen current_;   // what the program last presented
  Screen shown_;     // what the terminal shows of it
  bool shownValid_ = false;
  uint32_t bells_ = 0;
};

// What one curses input event is as DOS key codes: nothing, one character code,
// or 0 and a scan code. isKeyCode tells a curses KEY_ value from a character.
struct TranslatedKey {
  std::vector<uint8_t> codes;
  bool ctrlBreak = false;
};
TranslatedKey TranslateCursesInput(bool isKeyCode, uint32_t value);

// A DOS colour number as a curses colour: the colour and whether it needs bright (bold)
// on a terminal of only eight colours.
int DosToCursesColor(int dosColor);

}  // namespace setkohod
