#pragma once
// The console realised in a real terminal through ncursesw.
#include <cstdint>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/terminal_keys.h"
#include "console/terminal_palette.h"

namespace setkohod {

struct TerminalOptions {
  ColourChoice colours = ColourChoice::kDos;
};

class TerminalBackend : public Backend {
 public:
  // Enters curses mode; a terminal that cannot show the screen gets a Russian message
  // and the program ends with status 1 before anything is sent to it.
  explicit TerminalBackend(TerminalOptions options = {});
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Screen& screen) override;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override;
  uint64_t NowMs() override;
  [[noreturn]] void Exit(int code) override;
  void EditorKeys(bool on) override;
  std::string TakePaste() override { return decoder_.TakePaste(); }
  std::optional<MouseEvent> TakeMouse() override { return decoder_.TakeMouse(); }

 private:
  void Repaint();
  void ShowSizeNotice();
  bool LargeEnough() const;
  void FollowResize();
  bool ReadInput();  // false: Ctrl-C

  TerminalPlan plan_;
  Screen current_;  // what the program last presented
  Screen shown_;    // what the terminal shows of it
  bool shownValid_ = false;
  uint32_t bells_ = 0;
  KeyDecoder decoder_;
  std::vector<uint8_t> held_;  // keys typed while the size notice is up wait here
  uint64_t lastInputMs_ = 0;
  bool editorKeys_ = false;
  bool pasteRestored_ = false;  // the restore turns bracketed paste off again
};

// What the terminal's description says it can do; name nullptr reads TERM. Needs no
// terminal: the description alone.
TerminalCaps ReadTerminalCaps(const char* name);
// The sequences the description of terminal name gives DescribedKeys(), in their order,
// empty where it names none; none at all for an unknown terminal.
std::vector<std::string> ReadKeySequences(const char* name);

// Called on an abnormal end (a terminating signal, Ctrl-C, the terminal gone) once the
// terminal is restored, just before the program exits; at most once. It may run inside
// a signal handler, so it must be async-signal-safe.
using AbnormalExitHook = void (*)();
void SetAbnormalExitHook(AbnormalExitHook hook);

// A DOS colour number as one of the theme's sixteen colours.
inline int DosToCursesColor(int dosColor) { return TerminalColour(ColourMode::kSixteen, dosColor); }

}  // namespace setkohod
